#pragma once

#include "views/meters/StereoHistory.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdlib>
#include <memory>

/** Correlation of the two channels in ten octave bands (31.5 Hz to 16 kHz), from one
    Hann-windowed 8192-point transform of each channel. Buffers are allocated once. */
class OctaveCorrelation
{
public:
    static constexpr int fftOrder = 13;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBands = 10;
    static constexpr std::array<float, numBands> centres { 31.5f, 63.0f, 125.0f, 250.0f, 500.0f,
                                                           1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f };
    static const std::array<const char*, numBands> labels;

    struct BinRange
    {
        int lo, hi; // inclusive; empty when hi < lo
    };

    OctaveCorrelation();

    /** Bins of band b at a sample rate: from fc / √2 to fc · √2, at least bin 1, at most Nyquist. */
    static BinRange bandBins (int band, double sampleRate) noexcept;

    /** Seconds a band's reading takes to settle: 6 periods of its centre, 0.05..0.3. */
    static float timeConstant (int band) noexcept;

    /** Correlation per band of the history (which must hold fftSize samples), -1..1. */
    void analyse (const StereoHistory& history, double sampleRate, std::array<float, numBands>& out) noexcept;

    /** Moves the smoothed bands toward new values over dt seconds; non-finite values count as 0. */
    static void smooth (std::array<float, numBands>& bands, const std::array<float, numBands>& current, float dt) noexcept;

    double getWindowPower() const noexcept { return windowPower; }
    const float* getWindow() const noexcept { return window.get(); }

private:
    struct AlignedFree
    {
        void operator() (float* p) const noexcept { std::free (p); }
    };
    using AlignedFloats = std::unique_ptr<float[], AlignedFree>;
    static AlignedFloats allocate (size_t count);

    juce::dsp::FFT fft { fftOrder };
    AlignedFloats window, spectrumLeft, spectrumRight;
    double windowPower = 0.0;

    JUCE_DECLARE_NON_COPYABLE (OctaveCorrelation)
};
