#pragma once

#include <cmath>

/** Loudness of a mean K-weighted power, and back: the -0.691 calibrates a 1 kHz sine. */
inline double loudnessOfPower (double power) noexcept
{
    return -0.691 + 10.0 * std::log10 (power);
}

inline double powerFromLufs (double lufs) noexcept
{
    return std::pow (10.0, (lufs + 0.691) / 10.0);
}
