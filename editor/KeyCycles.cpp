/*
 * Steps a pill's selection one place forward with wraparound, for the keyboard's cycle actions.
 */
#include "editor/KeyCycles.h"

#include "ui/DropdownPill.h"

int nextCycleIndex (int index, int count) noexcept
{
    if (count <= 0 || index < 0)
        return 0;

    return (index + 1) % count;
}

int stepPill (DropdownPill& pill, int count)
{
    // A negative selection starts the cycle at 0.
    const auto next = nextCycleIndex (pill.getSelectedIndex(), count);
    pill.setSelectedIndex (next);
    return next;
}
