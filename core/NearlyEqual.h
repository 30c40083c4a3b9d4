#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>

/** True when a and b differ by no more than eps of the larger magnitude (FLT_MIN near zero).
    The framework's approximatelyEqual scales its tolerance by max (a, b), which makes it an
    exact comparison for the negative decibel and LUFS values this program compares. */
inline bool nearlyEqual (float a, float b, float eps = FLT_EPSILON) noexcept
{
    return std::abs (a - b) <= std::max (FLT_MIN, eps * std::max (std::abs (a), std::abs (b)));
}

inline bool nearlyEqual (double a, double b, double eps = DBL_EPSILON) noexcept
{
    return std::abs (a - b) <= std::max ((double) FLT_MIN, eps * std::max (std::abs (a), std::abs (b)));
}
