/*
 * Finds where each FFT bin's energy really lies in frequency and draws it there. setup() builds a
 * 4-term Blackman-Harris window, its derivative and every work buffer for one order.
 * analyseFrame() transforms a frame with both windows and turns each bin into a magnitude and a
 * reassigned frequency. renderRow() unrolls the circular history into one frame, analyses it and
 * keeps, per pixel column, the loudest bin that lands there. setup() must run first, because
 * analyseFrame() does nothing without the FFT object.
 */
#include "views/ReassignmentAnalyzer.h"

#include "core/ChannelMode.h"
#include "views/FftOrder.h"

#include <cmath>

namespace
{
    // 2 / coherent gain of the window, as in the spectrum engine.
    constexpr float magnitudeScale = 5.5749f;
}

void ReassignmentAnalyzer::setup (int newOrder, double newSampleRate, float newFloorDb)
{
    order = FftOrder::clamp (newOrder);
    fftSize = 1 << order;
    // Order 12 gives 4096 points and 2049 bins, DC through Nyquist.
    numBins = fftSize / 2 + 1;
    sampleRate = newSampleRate;
    floorDb = newFloorDb;

    fft = std::make_unique<juce::dsp::FFT> (order);

    const auto n = (size_t) fftSize;
    window.resize (n);
    windowSlope.resize (n);

    const auto step = juce::MathConstants<float>::twoPi / (float) fftSize;
    for (size_t i = 0; i < n; ++i)
    {
        const auto a = step * (float) i;
        window[i] = 0.35875f - 0.48829f * std::cos (a) + 0.14128f * std::cos (2.0f * a) - 0.01168f * std::cos (3.0f * a);
        // Derivative with respect to the sample index.
        windowSlope[i] = (0.48829f * std::sin (a) - 0.28256f * std::sin (2.0f * a) + 0.03504f * std::sin (3.0f * a)) * step;
    }

    // A full complex transform of fftSize points is used, so these buffers are fftSize long even
    // though only numBins outputs are read.
    spectrumIn.assign (n, {});
    spectrumOut.assign (n, {});
    slopeIn.assign (n, {});
    slopeOut.assign (n, {});
    input.assign (n, 0.0f);
    binFrequency.assign ((size_t) numBins, 0.0f);
    binMagnitude.assign ((size_t) numBins, 0.0f);
}

void ReassignmentAnalyzer::analyseFrame (const float* frame) noexcept
{
    if (fft == nullptr || frame == nullptr)
        return;

    for (int i = 0; i < fftSize; ++i)
    {
        spectrumIn[(size_t) i] = { frame[i] * window[(size_t) i], 0.0f };
        slopeIn[(size_t) i] = { frame[i] * windowSlope[(size_t) i], 0.0f };
    }

    fft->perform (spectrumIn.data(), spectrumOut.data(), false);
    fft->perform (slopeIn.data(), slopeOut.data(), false);

    const auto hzPerBin = (float) sampleRate / (float) fftSize;
    const auto hzPerRadian = (float) sampleRate / juce::MathConstants<float>::twoPi;

    for (int k = 0; k < numBins; ++k)
    {
        const auto x = spectrumOut[(size_t) k];
        const auto d = slopeOut[(size_t) k];
        const auto re = x.real(), im = x.imag();
        const auto power = re * re + im * im;

        binMagnitude[(size_t) k] = std::hypot (re, im);

        auto f = (float) k * hzPerBin;
        if (power > 1.0e-20f)
            f -= (re * d.imag() - d.real() * im) / power * hzPerRadian;

        binFrequency[(size_t) k] = f;
    }
}

void ReassignmentAnalyzer::renderRow (const std::vector<float>& historyLeft, const std::vector<float>& historyRight,
                                      int start, int channelMode, int width, const FrequencyAxis& axis,
                                      std::vector<float>& row)
{
    // Every column starts at floorDb, so the early return and columns that receive no bin both
    // read as the floor.
    row.assign ((size_t) std::max (width, 0), floorDb);

    if (width <= 0 || fftSize <= 0
        || historyLeft.size() < (size_t) fftSize || historyRight.size() < (size_t) fftSize)
        return;

    // A negative start is brought into range: -1 % 4096 is -1, which becomes 4095.
    start %= fftSize;
    if (start < 0)
        start += fftSize;

    // Left/right mode analyses the left channel alone; every other mode analyses the mid, (L + R)
    // / 2.
    const bool leftOnly = toChannelMode (channelMode) == ChannelMode::leftRight;
    for (int i = 0; i < fftSize; ++i)
    {
        const auto h = (size_t) ((start + i) % fftSize);
        input[(size_t) i] = leftOnly ? historyLeft[h] : (historyLeft[h] + historyRight[h]) * 0.5f;
    }

    analyseFrame (input.data());

    // Only bins at least 12 dB above the floor are placed.
    const auto threshold = juce::Decibels::decibelsToGain (floorDb + 12.0f, -100.0f);
    // The threshold is converted back to a raw FFT magnitude. A floor of -100 dB gives -88 dB,
    // about 3.98e-5, and with 4096 points 4096 × 3.98e-5 / 5.5749 ≈ 0.029.
    const auto minMagnitude = (float) fftSize * threshold / magnitudeScale;

    columnMagnitude.assign ((size_t) width, 0.0f);

    // Starts at 1, so the DC bin is never placed.
    for (int k = 1; k < numBins; ++k)
    {
        const auto magnitude = binMagnitude[(size_t) k];
        const auto f = binFrequency[(size_t) k];

        // The negated range test also rejects a NaN frequency.
        if (magnitude < minMagnitude || ! (f >= axis.minFreq && f <= axis.maxFreq))
            continue;

        const auto c = std::lround (axis.frequencyToX (f, (float) width));
        if (c >= 0 && c < width)
            columnMagnitude[(size_t) c] = std::max (columnMagnitude[(size_t) c], magnitude);
    }

    for (size_t c = 0; c < (size_t) width; ++c)
        if (columnMagnitude[c] > 0.0f)
            row[c] = std::max (floorDb, 20.0f * std::log10 (columnMagnitude[c] * magnitudeScale / (float) fftSize));
}
