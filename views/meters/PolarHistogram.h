#pragma once

#include "views/meters/StereoHistory.h"

#include <juce_core/juce_core.h>

#include <array>

/** The polar goniometer's histogram: the energy of the newest samples by direction, folded
    onto the upper half-plane, in 121 bins: anti-phase (0), right channel (30), mono (60),
    left channel (90), anti-phase (120). Normalised so that its peak is 1. */
namespace PolarHistogram
{
    constexpr int numBins = 121;
    using Bins = std::array<float, numBins>;

    /** The normalised histogram of the newest m samples (all zeros for silence). */
    Bins analyse (const StereoHistory& history, int m) noexcept;

    /** Moves the shown bins toward a new histogram with a 0.12 s time constant. */
    void smooth (Bins& shown, const Bins& current, float dt) noexcept;
}
