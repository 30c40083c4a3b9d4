/*
 * Measures how alike the two channels are in each octave band: analyse windows the history,
 * transforms both channels and normalises their cross-spectrum band by band, and smooth eases
 * displayed values toward each result. Buffers are allocated once in the constructor.
 */
#include "views/meters/OctaveCorrelation.h"

#include <algorithm>
#include <cmath>

const std::array<const char*, OctaveCorrelation::numBands> OctaveCorrelation::labels {
    "31", "63", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"
};

OctaveCorrelation::AlignedFloats OctaveCorrelation::allocate (size_t count)
{
    // 32-byte aligned and zeroed; failure throws instead of returning null.
    auto* p = static_cast<float*> (std::aligned_alloc (32, count * sizeof (float)));

    if (p == nullptr)
        throw std::bad_alloc();

    std::fill (p, p + count, 0.0f);
    return AlignedFloats (p);
}

OctaveCorrelation::OctaveCorrelation()
    : window (allocate (fftSize)),
      spectrumLeft (allocate (2 * fftSize)),
      spectrumRight (allocate (2 * fftSize))
{
    // Hann, scaled so that its values sum to the transform size.
    juce::dsp::WindowingFunction<float>::fillWindowingTables (window.get(), (size_t) fftSize,
                                                              juce::dsp::WindowingFunction<float>::hann, true);
    for (int i = 0; i < fftSize; ++i)
        windowPower += (double) window[(size_t) i] * (double) window[(size_t) i];
}

OctaveCorrelation::BinRange OctaveCorrelation::bandBins (int band, double sampleRate) noexcept
{
    const auto binHz = (float) sampleRate / (float) fftSize;
    const auto fc = centres[(size_t) band];
    // At 48 kHz a bin is 5.86 Hz, so the 31.5 Hz band spans bins 4..8; at 44.1 kHz the 16 kHz
    // band's top, bin 4203, is capped at 4096.
    return { std::max ((int) std::nearbyint (fc * 0.70710677f / binHz), 1),
             std::min ((int) std::nearbyint (fc * 1.4142135f / binHz), fftSize / 2) };
}

float OctaveCorrelation::timeConstant (int band) noexcept
{
    // 31.5 Hz gives 0.19 s; from 125 Hz up the 0.05 s floor applies.
    return std::clamp (6.0f / centres[(size_t) band], 0.05f, 0.3f);
}

void OctaveCorrelation::analyse (const StereoHistory& history, double sampleRate, std::array<float, numBands>& out) noexcept
{
    auto* l = spectrumLeft.get();
    auto* r = spectrumRight.get();

    for (int i = 0; i < fftSize; ++i)
    {
        // Starting at writePos reads the history oldest to newest, wrapped by leftAt.
        const auto index = history.writePos + i;
        l[i] = window[(size_t) i] * history.leftAt (index);
        r[i] = window[(size_t) i] * history.rightAt (index);
    }

    std::fill (l + fftSize, l + 2 * fftSize, 0.0f);
    std::fill (r + fftSize, r + 2 * fftSize, 0.0f);
    fft.performRealOnlyForwardTransform (l, true);
    fft.performRealOnlyForwardTransform (r, true);

    const auto g = 2.0 / (windowPower * (double) fftSize);

    for (int b = 0; b < numBands; ++b)
    {
        const auto bins = bandBins (b, sampleRate);
        double eL = 0.0, eR = 0.0, x = 0.0;

        for (int j = bins.lo; j <= bins.hi; ++j)
        {
            const double reL = l[2 * j], imL = l[2 * j + 1];
            const double reR = r[2 * j], imR = r[2 * j + 1];
            eL += reL * reL + imL * imL;
            eR += reR * reR + imR * imR;
            x += reL * reR + imL * imR;
        }

        auto c = 0.0;

        // A band where either channel's scaled energy is at most 1e-9 stays 0 instead of dividing
        // by a near-zero product.
        if (eL * g > 1e-9 && eR * g > 1e-9)
            c = std::clamp (x / std::sqrt (eL * eR), -1.0, 1.0);

        out[(size_t) b] = std::isfinite (c) ? (float) c : 0.0f;
    }
}

void OctaveCorrelation::smooth (std::array<float, numBands>& bands, const std::array<float, numBands>& current, float dt) noexcept
{
    for (size_t b = 0; b < bands.size(); ++b)
    {
        const auto previous = std::isfinite (bands[b]) ? bands[b] : 0.0f;
        const auto c = std::isfinite (current[b]) ? current[b] : 0.0f;
        // With a 16 ms step the 31.5 Hz band moves 8% of the way and a 0.05 s band 27%; negative
        // dt changes nothing.
        const auto a = 1.0f - std::exp (-std::max (dt, 0.0f) / timeConstant ((int) b));
        bands[b] = previous + (c - previous) * a;
    }
}
