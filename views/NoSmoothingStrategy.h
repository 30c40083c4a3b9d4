/*
 * A final ISmoothingStrategy that overrides computeRanges and apply; SpectrumEngine starts with it
 * and switches back to it whenever smoothing mode 0 is selected.
 */
#pragma once

#include "views/ISmoothingStrategy.h"

/** Leaves the curve as it is. */
class NoSmoothingStrategy final : public ISmoothingStrategy
{
public:
    void computeRanges (int numBins, double sampleRate, int fftSize,
                        std::vector<SmoothingRange>& ranges) const override;
    void apply (std::vector<float>& curve, const std::vector<SmoothingRange>& ranges,
                std::vector<float>& prefix, std::vector<float>& scratch) const noexcept override;
};
