#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

/** Spectral centroid of a 2048-sample Hann-windowed frame, mapped to a hue for the
    oscilloscope's spectral colouring: 20 Hz is red (0), 20 kHz violet (0.83), log-spaced. */
class SpectralCentroidAnalyzer
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int frameSize = 1 << fftOrder;

    SpectralCentroidAnalyzer();

    /** Hue of the frame values[centre - 1024 .. centre + 1023]; values outside 0..count-1 count as 0. */
    float centroidHue (const float* values, int count, int centre, double sampleRate);

    /** Centroid in Hz of the magnitudes already in the work buffer; 20 for a silent frame. */
    float centroidHz (double sampleRate) const;

    /** The hue of a centroid, clamped to 20 Hz .. 20 kHz first. */
    static float hueForCentroid (float hz) noexcept;

    float* workBuffer() noexcept { return work.data(); }

private:
    juce::dsp::FFT fft { fftOrder };
    std::vector<float> window;
    std::vector<float> work;
};
