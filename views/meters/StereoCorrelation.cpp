/*
 * Computes the whole-history correlation as the normalised sum of channel products, and smooths it
 * per tick with a fixed 0.15 weight.
 */
#include "views/meters/StereoCorrelation.h"

#include <algorithm>
#include <cmath>

float stereoCorrelation (const StereoHistory& history) noexcept
{
    double sLL = 0.0, sRR = 0.0, sLR = 0.0;

    for (int i = 0; i < history.length; ++i)
    {
        const double l = history.leftAt (i);
        const double r = history.rightAt (i);
        sLL += l * l;
        sRR += r * r;
        sLR += l * r;
    }

    const auto d = std::sqrt (sLL * sRR);

    // The negated test also catches NaN, so silence or overflow reads 0.
    if (! (d >= 1e-10) || ! std::isfinite (d))
        return 0.0f;

    const auto c = std::clamp (sLR / d, -1.0, 1.0);
    return std::isfinite (c) ? (float) c : 0.0f;
}

float smoothCorrelation (float previous, float current) noexcept
{
    const auto p = std::isfinite (previous) ? previous : 0.0f;
    const auto c = std::isfinite (current) ? current : 0.0f;
    // From 0 toward 1: 0.15, then 0.2775.
    return 0.85f * p + 0.15f * c;
}
