#pragma once

#include <vector>

/** Inclusive range of bin indices that one output bin averages. */
struct SmoothingRange
{
    int lo = 0;
    int hi = 0;
};

/** Smoothing of a dB spectrum, swapped by the spectrum engine when the user picks another
    smoothing mode. The engine owns the ranges, the prefix sums and the scratch curve. */
struct ISmoothingStrategy
{
    virtual ~ISmoothingStrategy() = default;

    virtual void computeRanges (int numBins, double sampleRate, int fftSize,
                                std::vector<SmoothingRange>& ranges) const = 0;

    /** Smooths `curve` in place as seen by the caller; may exchange the storage of `curve`
        and `scratch`. Must not allocate. */
    virtual void apply (std::vector<float>& curve, const std::vector<SmoothingRange>& ranges,
                        std::vector<float>& prefix, std::vector<float>& scratch) const noexcept = 0;
};
