/*
 * Averages a dB curve over fractional-octave bands. computeRanges turns the band factor into one
 * inclusive bin range per bin, and apply reads those ranges through a prefix sum, so each bin
 * costs two lookups whatever the band width. The ranges must be computed for the same number of
 * bins as the curve, or apply leaves the curve alone.
 */
#include "views/OctaveSmoothingStrategy.h"

#include <algorithm>
#include <utility>

void OctaveSmoothingStrategy::computeRanges (int numBins, double sampleRate, int fftSize,
                                             std::vector<SmoothingRange>& ranges) const
{
    ranges.resize ((size_t) std::max (numBins, 1));
    ranges[0] = { 0, 0 };

    if (numBins < 2 || fftSize <= 0 || ! (sampleRate > 0.0) || ! (factor > 0.0f))
        return;

    const auto binHz = (float) sampleRate / (float) fftSize;
    const auto last = numBins - 1;

    for (int i = 1; i <= last; ++i)
    {
        const auto fc = (float) i * binHz;
        // Bin 0 never enters another bin's band.
        const auto lo = std::max ((int) (fc / factor / binHz), 1);
        const auto hi = std::min ((int) (factor * fc / binHz), last);
        ranges[(size_t) i] = { lo, hi };
    }
}

void OctaveSmoothingStrategy::apply (std::vector<float>& curve, const std::vector<SmoothingRange>& ranges,
                                     std::vector<float>& prefix, std::vector<float>& scratch) const noexcept
{
    const auto n = curve.size();

    // Mismatched buffers mean the caller is between two sizes: leave the curve alone
    // rather than read or write past an end.
    if (n == 0 || ranges.size() != n || prefix.size() < n + 1 || scratch.size() != n || &curve == &scratch)
        return;

    prefix[0] = 0.0f;
    for (size_t i = 0; i < n; ++i)
        prefix[i + 1] = prefix[i] + curve[i];

    scratch[0] = curve[0];

    for (size_t i = 1; i < n; ++i)
    {
        const auto lo = std::clamp (ranges[i].lo, 0, (int) n - 1);
        const auto hi = std::clamp (ranges[i].hi, lo, (int) n - 1);
        scratch[i] = (prefix[(size_t) hi + 1] - prefix[(size_t) lo]) / (float) (hi - lo + 1);
    }

    // The swap hands the result to the caller's vector and leaves scratch holding the old curve,
    // still n long for the next call.
    std::swap (curve, scratch);
}
