#pragma once

#include <algorithm>
#include <cmath>

/** Samples a view's queue keeps at a given rate: at least `minimum`, and a tenth of a second,
    so a timer tick that comes late loses nothing. */
inline int fifoCapacityFor (double sampleRate, int minimum) noexcept
{
    return std::max (minimum, (int) std::ceil (0.1 * std::max (0.0, sampleRate)));
}
