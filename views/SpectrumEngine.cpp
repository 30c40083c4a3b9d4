/*
 * Turns a stereo history into two dB spectra. setup() fixes the transform size and rebuilds the
 * window, the buffers, the tilt gains and the smoothing ranges; setSampleRate() and
 * setSmoothingMode() refresh whatever depends on them. process() then runs one frame through
 * splitAndWindow, the real FFT, toMagnitudes, the tilt gains, the optional tonal/transient split,
 * toDecibels with ballistics and the smoothing strategy. The caller's previous outputs serve as
 * the ballistics state.
 */
#include "views/SpectrumEngine.h"

#include "core/ChannelMode.h"
#include "views/NoSmoothingStrategy.h"
#include "views/OctaveSmoothingStrategy.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // 20 log10 (v) as a natural logarithm, which the C library computes about twice as fast.
    constexpr float decibelsPerNeper = 8.685889638f;
}

// The strategy must exist before setup(), because setup() ends in setSmoothingMode, which calls
// through smoothing even for a mode it does not recognise.
SpectrumEngine::SpectrumEngine()
    : smoothing (std::make_unique<NoSmoothingStrategy>())
{
    setup (FftOrder::defaultOrder, -90.0f);
}

void SpectrumEngine::setup (int newOrder, float newFloorDb)
{
    order = FftOrder::clamp (newOrder);
    fftSize = 1 << order;
    // Order 12 gives 4096 points and 2049 bins.
    numBins = fftSize / 2 + 1;
    floorDb = newFloorDb;

    fft = std::make_unique<juce::dsp::FFT> (order);

    // Periodic 4-term Blackman-Harris, single precision.
    window.resize ((size_t) fftSize);
    const auto a = juce::MathConstants<float>::twoPi / (float) fftSize;
    for (int i = 0; i < fftSize; ++i)
    {
        const auto x = a * (float) i;
        window[(size_t) i] = 0.35875f - 0.48829f * std::cos (x) + 0.14128f * std::cos (2.0f * x) - 0.01168f * std::cos (3.0f * x);
    }

    const auto bins = (size_t) numBins;
    // The real-only transform works in place in an array of 2 × fftSize values.
    bufferA.assign (2 * (size_t) fftSize, 0.0f);
    bufferB.assign (2 * (size_t) fftSize, 0.0f);
    smoothingRanges.assign (bins, {});
    smoothingScratch.assign (bins, 0.0f);
    // The smoothing apply() needs a prefix one longer than the curve and a scratch of exactly
    // numBins, or it leaves the curve untouched.
    smoothingPrefix.assign (bins + 1, 0.0f);
    // Zeroing the envelope makes tonal/transient separation start over at the new size.
    tonalEnvelope.assign (bins, 0.0f);

    updateTiltTable();
    setSmoothingMode (smoothingMode);
}

void SpectrumEngine::setSampleRate (double rate)
{
    // The negated test also rejects NaN, which fails every comparison.
    if (! (rate > 0.0) || ! std::isfinite (rate))
        return;

    sampleRate = rate;
    smoothing->computeRanges (numBins, sampleRate, fftSize, smoothingRanges);
    updateTiltTable();
}

void SpectrumEngine::setSmoothingMode (int mode)
{
    // Half the band width in octaves: 1/3, 1/6 and 1/12 of an octave in total.
    static constexpr double halfWidths[] = { 1.0 / 6.0, 1.0 / 12.0, 1.0 / 24.0 };

    // Any other mode keeps the current strategy, but its ranges are still rebuilt for the current
    // size and rate.
    if (mode == 0)
        smoothing = std::make_unique<NoSmoothingStrategy>();
    else if (mode >= 1 && mode <= 3)
        smoothing = std::make_unique<OctaveSmoothingStrategy> ((float) std::pow (2.0, halfWidths[mode - 1]));

    smoothingMode = mode;
    smoothing->computeRanges (numBins, sampleRate, fftSize, smoothingRanges);
}

void SpectrumEngine::updateTiltTable()
{
    // Bin 0 keeps gain 1, since log2 (0) has no value.
    tiltGains.assign ((size_t) numBins, 1.0f);

    // A near-zero slope leaves every gain at 1, and process() then skips the tilt altogether.
    if (std::abs (slopeDbPerOctave) < 0.001f)
        return;

    const auto binKhz = (float) sampleRate / (float) fftSize / 1000.0f;
    for (int i = 1; i < numBins; ++i)
    {
        // At 3 dB/oct, 48 kHz and 4096 points, bin 100 (1.172 kHz) gets 3 × 0.229 ≈ +0.69 dB and
        // bin 1 (11.7 Hz) about -19.2 dB.
        const auto x = slopeDbPerOctave * std::log2 ((float) i * binKhz);
        tiltGains[(size_t) i] = juce::Decibels::decibelsToGain (x, -100.0f);
    }
}

void SpectrumEngine::splitAndWindow (const float* left, const float* right, int start, int historyLength) noexcept
{
    auto* a = bufferA.data();
    auto* b = bufferB.data();
    const auto* w = window.data();
    const auto mode = toChannelMode (channelMode);

    // Two runs: from the oldest sample to the end of the history, then from its start.
    for (int run = 0, i = 0; run < 2; ++run)
    {
        // With a history of 8192, fftSize 4096 and start 6000, run 0 copies samples 6000..8191
        // (2192 values) and run 1 copies 0..1903. When the history is exactly fftSize long and
        // start is 0, run 1 copies nothing.
        const auto from = run == 0 ? start : 0;
        const auto to = run == 0 ? std::min (start + fftSize, historyLength) : fftSize - i;

        for (int h = from; h < to; ++h, ++i)
        {
            const auto l = left[h];
            const auto r = right[h];

            // Left/right puts L in A and R in B; tonal/transient and mono feed the mid to both;
            // mid/side and any other value give mid in A and side in B.
            if (mode == ChannelMode::leftRight)
            {
                a[i] = l * w[i];
                b[i] = r * w[i];
            }
            else if (mode == ChannelMode::tonalTransient || mode == ChannelMode::mono)
            {
                const auto m = (l + r) * 0.5f;
                a[i] = m * w[i];
                b[i] = m * w[i];
            }
            else
            {
                a[i] = (l + r) * 0.5f * w[i];
                b[i] = (l - r) * 0.5f * w[i];
            }
        }
    }

    // The upper half still holds the previous transform's output; zeroing it leaves only this
    // frame's windowed samples in the array.
    std::fill (bufferA.begin() + fftSize, bufferA.end(), 0.0f);
    std::fill (bufferB.begin() + fftSize, bufferB.end(), 0.0f);
}

void SpectrumEngine::toMagnitudes (float* spectrum) const noexcept
{
    // In place: bin k overwrites entry k after entries 2k and 2k + 1 were read. The square
    // root of the power is what the framework's frequency-only transform computes, at half the
    // cost of its hypot. A non-finite input sample would otherwise stick in the curves and the
    // tonal envelope; such a bin counts as silent.
    constexpr auto largest = std::numeric_limits<float>::max();

    for (int k = 0; k < numBins; ++k)
    {
        const auto re = spectrum[2 * k];
        const auto im = spectrum[2 * k + 1];
        const auto magnitude = std::sqrt (re * re + im * im);
        // The comparison is false for both infinity and NaN, so either one becomes 0.
        spectrum[k] = magnitude <= largest ? magnitude : 0.0f;
    }
}

void SpectrumEngine::toDecibels (const float* magnitudes, std::vector<float>& out) const noexcept
{
    const auto scale = magnitudeScale / (float) fftSize;
    const auto blend = 1.0f - decay;

    for (int i = 0; i < numBins; ++i)
    {
        const auto v = scale * magnitudes[i];
        // Natural log times 8.686 equals 20 log10. Zero and negative values, including bins zeroed
        // above, go straight to the floor.
        const auto db = v > 0.0f ? std::max (decibelsPerNeper * std::log (v), floorDb) : floorDb;
        auto& o = out[(size_t) i];

        // A rise of more than 0.5 dB is shown at once; everything else follows the decay.
        o = db - o > 0.5f ? db : blend * db + decay * o;
    }
}

void SpectrumEngine::process (const std::vector<float>& historyLeft, const std::vector<float>& historyRight,
                              int start, std::vector<float>& outA, std::vector<float>& outB) noexcept
{
    process (historyLeft, historyRight, fftSize, start, outA, outB);
}

void SpectrumEngine::process (const std::vector<float>& historyLeft, const std::vector<float>& historyRight,
                              int historyLength, int start, std::vector<float>& outA, std::vector<float>& outB) noexcept
{
    const auto bins = (size_t) numBins;

    // A short history or outputs of the wrong size return before anything is written, so outA and
    // outB keep the previous frame.
    if (fft == nullptr || historyLength < fftSize || historyLeft.size() < (size_t) historyLength
        || historyRight.size() < (size_t) historyLength || outA.size() != bins || outB.size() != bins)
        return;

    start %= historyLength;
    if (start < 0)
        start += historyLength;

    splitAndWindow (historyLeft.data(), historyRight.data(), start, historyLength);

    // true asks only for the non-negative frequencies, which come back as interleaved re/im pairs
    // for bins 0..numBins - 1.
    fft->performRealOnlyForwardTransform (bufferA.data(), true);
    fft->performRealOnlyForwardTransform (bufferB.data(), true);

    auto* a = bufferA.data();
    auto* b = bufferB.data();
    toMagnitudes (a);
    toMagnitudes (b);

    if (std::abs (slopeDbPerOctave) > 0.001f && numBins > 1)
    {
        // Bin 0 is never tilted.
        for (size_t i = 1; i < bins; ++i)
        {
            a[i] *= tiltGains[i];
            b[i] *= tiltGains[i];
        }
    }

    if (toChannelMode (channelMode) == ChannelMode::tonalTransient)
    {
        for (size_t i = 0; i < bins; ++i)
        {
            // A one-pole average of A's magnitude: with an envelope of 1.0 and a new value of 2.0,
            // tonal becomes 1.15 and the transient 0.85. The tilted magnitude is what it follows.
            const auto tonal = 0.85f * tonalEnvelope[i] + 0.15f * a[i];
            tonalEnvelope[i] = tonal;
            a[i] = std::max (a[i] - tonal, 0.0f);
            b[i] = tonal;
        }
    }

    toDecibels (a, outA);
    toDecibels (b, outB);

    // Both calls share the scratch and prefix buffers. A swap inside the first call only exchanges
    // equal-sized vectors, so the second call still passes the size check.
    smoothing->apply (outA, smoothingRanges, smoothingPrefix, smoothingScratch);
    smoothing->apply (outB, smoothingRanges, smoothingPrefix, smoothingScratch);
}
