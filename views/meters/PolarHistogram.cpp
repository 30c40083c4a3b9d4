/*
 * Bins each of the newest samples by its stereo direction, weighted by mid/side energy, then
 * scales the totals so the fullest bin is 1; smooth eases the shown bins toward that result.
 */
#include "views/meters/PolarHistogram.h"

#include <algorithm>
#include <cmath>

namespace PolarHistogram
{
    Bins analyse (const StereoHistory& history, int m) noexcept
    {
        std::array<double, numBins> totals {};
        double peak = 0.0;
        const auto start = history.startOfNewest (m);

        for (int j = 0; j < m; ++j)
        {
            const double l = history.leftAt (start + j);
            const double r = history.rightAt (start + j);
            auto mid = (l + r) * 0.5;
            auto side = (l - r) * 0.5;
            const auto e = side * side + mid * mid;

            if (! (e > 0.0) || ! std::isfinite (e))
                continue;

            // Negating both makes mid non-negative, so opposite-polarity copies of a direction
            // share a bin; l = r lands at angle 0, bin 60.
            if (mid < 0.0)
            {
                mid = -mid;
                side = -side;
            }

            const auto angle = std::atan2 (side, mid);
            const auto bin = std::clamp ((int) std::nearbyint ((angle + juce::MathConstants<double>::halfPi)
                                                                   / juce::MathConstants<double>::pi * 120.0),
                                         0, numBins - 1);
            totals[(size_t) bin] += e;
            peak = std::max (peak, totals[(size_t) bin]);
        }

        Bins bins {};

        // Square root of the energy ratio: a bin with a quarter of the peak energy shows 0.5;
        // silence leaves all zeros.
        if (peak > 0.0)
            for (size_t i = 0; i < bins.size(); ++i)
                bins[i] = (float) std::sqrt (totals[i] / peak);

        return bins;
    }

    void smooth (Bins& shown, const Bins& current, float dt) noexcept
    {
        const auto a = 1.0f - std::exp (-std::max (dt, 0.0f) / 0.12f);

        for (size_t i = 0; i < shown.size(); ++i)
            shown[i] += (current[i] - shown[i]) * a;
    }
}
