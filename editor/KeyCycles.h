#pragma once

#include <array>
#include <cstddef>

class DropdownPill;

/** The keyboard's cycle actions step a pill from its shown index, not from the analyser's
    value, and wrap at the end of their table. */

/** (index + 1) mod count: the last entry wraps to 0, and an index past the cycle (the
    channel pill's "L+R") continues by the same rule. A negative index or an empty cycle
    gives 0. */
int nextCycleIndex (int index, int count) noexcept;

/** The channel-mode key cycles "M/S", "L/R" and "TRN" only; "L+R" is reached through the
    pill's menu, and the key moves on from it to "L/R". */
constexpr int channelModeCycleLength = 3;

/** Moves the pill to its next index in a cycle of `count` entries and repaints it, without
    calling its onChange; returns the new index. */
int stepPill (DropdownPill& pill, int count);

/** The same over a table of values: returns the value at the new index. */
template <typename Value, std::size_t size>
Value stepPill (DropdownPill& pill, const std::array<Value, size>& values)
{
    return values[static_cast<std::size_t> (stepPill (pill, static_cast<int> (size)))];
}
