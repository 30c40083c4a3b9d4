/*
 * Clamps each end to its own bounds, then rejects pairs that do not reach minimumSpan. For the
 * level limits, (0, -30) clamps to (-12, -24), which is rejected.
 */
#include "ui/RangeLimits.h"

#include <algorithm>

std::optional<std::pair<float, float>> RangeLimits::limit (float min, float max) const noexcept
{
    min = std::clamp (min, lowestMin, highestMin);
    max = std::clamp (max, lowestMax, highestMax);

    if (! (max > min) || max - min < minimumSpan)
        return std::nullopt;

    return std::pair { min, max };
}
