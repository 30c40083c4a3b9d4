#pragma once

#include "views/ISmoothingStrategy.h"

/** Fractional-octave smoothing: each bin becomes the plain average (in dB) of the bins
    between bin / factor and bin × factor. */
class OctaveSmoothingStrategy final : public ISmoothingStrategy
{
public:
    explicit OctaveSmoothingStrategy (float bandFactor) noexcept : factor (bandFactor) {}

    void computeRanges (int numBins, double sampleRate, int fftSize,
                        std::vector<SmoothingRange>& ranges) const override;
    void apply (std::vector<float>& curve, const std::vector<SmoothingRange>& ranges,
                std::vector<float>& prefix, std::vector<float>& scratch) const noexcept override;

    float getFactor() const noexcept { return factor; }

private:
    float factor;
};
