/*
 * Holds per-bin maximums for the live and reference curves. reset sets all four to the floor, and
 * each accumulate call raises its own pair and tells the caller whether the peak paths need
 * rebuilding.
 */
#include "views/spectrum/PeakHold.h"

#include <algorithm>

namespace
{
    bool raise (std::vector<float>& peaks, const std::vector<float>& values, int n) noexcept
    {
        // Only bins within n and both vectors are compared, and a negative n compares none. A NaN
        // value never raises a peak, because the comparison is false.
        const auto count = (size_t) std::max (0, std::min ({ n, (int) peaks.size(), (int) values.size() }));
        bool rose = false;

        for (size_t i = 0; i < count; ++i)
        {
            if (values[i] > peaks[i])
            {
                peaks[i] = values[i];
                rose = true;
            }
        }

        return rose;
    }
}

void PeakHold::reset (int n, float floorDb)
{
    const auto size = (size_t) std::max (0, n);
    peakPrimary.assign (size, floorDb);
    peakSecondary.assign (size, floorDb);
    ghostPeakPrimary.assign (size, floorDb);
    ghostPeakSecondary.assign (size, floorDb);
}

bool PeakHold::accumulate (const std::vector<float>& primary, const std::vector<float>& secondary, int n) noexcept
{
    // Both channels are raised before combining. A short-circuit raise(...) || raise(...) would
    // skip the secondary whenever the primary rose.
    const auto a = raise (peakPrimary, primary, n);
    const auto b = raise (peakSecondary, secondary, n);
    return a || b;
}

bool PeakHold::accumulateGhost (const std::vector<float>& primary, const std::vector<float>& secondary, int n) noexcept
{
    const auto a = raise (ghostPeakPrimary, primary, n);
    const auto b = raise (ghostPeakSecondary, secondary, n);
    return a || b;
}
