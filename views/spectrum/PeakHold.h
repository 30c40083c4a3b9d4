#pragma once

#include <vector>

/** Infinite peak hold of the live and the reference curves (dB per bin). The peaks never
    fall by themselves; only reset clears them. */
struct PeakHold
{
    bool enabled = false;
    std::vector<float> peakPrimary, peakSecondary, ghostPeakPrimary, ghostPeakSecondary;

    void reset (int n, float floorDb);
    /** Raises the live peaks; true when at least one rose. */
    bool accumulate (const std::vector<float>& primary, const std::vector<float>& secondary, int n) noexcept;
    bool accumulateGhost (const std::vector<float>& primary, const std::vector<float>& secondary, int n) noexcept;
};
