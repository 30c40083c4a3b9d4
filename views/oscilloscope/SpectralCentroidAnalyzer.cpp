/*
 * Builds a Hann window once in the constructor; each centroidHue call then copies a
 * frameSize-sample frame centred on an index into the first half of the work buffer, zeroes the
 * second half and runs JUCE's magnitude-only FFT in place. centroidHz reads whatever magnitudes
 * the buffer holds, so it depends on that transform having run first. hueForCentroid maps the
 * magnitude-weighted mean frequency onto a log scale.
 */
#include "views/oscilloscope/SpectralCentroidAnalyzer.h"

#include <algorithm>
#include <cmath>

SpectralCentroidAnalyzer::SpectralCentroidAnalyzer()
    : window ((size_t) frameSize, 0.0f),
      work ((size_t) frameSize * 2, 0.0f)
{
    juce::dsp::WindowingFunction<float>::fillWindowingTables (window.data(), (size_t) frameSize,
                                                              juce::dsp::WindowingFunction<float>::hann, true);
}

float SpectralCentroidAnalyzer::centroidHue (const float* values, int count, int centre, double sampleRate)
{
    // With centre 100, start is -924, so the first 924 window slots read as zeros.
    const auto start = centre - frameSize / 2;

    for (int i = 0; i < frameSize; ++i)
    {
        const auto index = start + i;
        const auto x = (values != nullptr && index >= 0 && index < count) ? values[index] : 0.0f;
        // A NaN or infinite sample becomes 0, so one bad value cannot spread through the whole
        // spectrum.
        work[(size_t) i] = std::isfinite (x) ? x * window[(size_t) i] : 0.0f;
    }

    // The transform needs a buffer of twice frameSize. The upper half still holds the previous
    // call's output, so it must be cleared first.
    std::fill (work.begin() + frameSize, work.end(), 0.0f);
    fft.performFrequencyOnlyForwardTransform (work.data());
    return hueForCentroid (centroidHz (sampleRate));
}

float SpectralCentroidAnalyzer::centroidHz (double sampleRate) const
{
    double weighted = 0.0, total = 0.0;

    // Bin j sits at j * sampleRate / 2048 Hz, which is 23.4 Hz for bin 1 and 24 kHz for bin 1024
    // at 48 kHz. Starting at 1 skips the DC bin, so an offset does not drag the centroid down.
    for (int j = 1; j <= frameSize / 2; ++j)
    {
        const auto m = (double) work[(size_t) j];
        weighted += (double) j * sampleRate / frameSize * m;
        total += m;
    }

    if (total < 1.0e-10)
        return 20.0f;

    return (float) (weighted / total);
}

float SpectralCentroidAnalyzer::hueForCentroid (float hz) noexcept
{
    const auto f = std::isfinite (hz) ? juce::jlimit (20.0f, 20000.0f, hz) : 20.0f;
    // Log-spaced: the geometric midpoint, about 632 Hz, gives 0.5 * 0.83, which is about 0.415.
    return (std::log2 (f) - std::log2 (20.0f)) / (std::log2 (20000.0f) - std::log2 (20.0f)) * 0.83f;
}
