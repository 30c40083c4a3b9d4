/*
 * Runs a fourth-order audition filter as two second-order sections that get identical band-pass or
 * notch coefficients. The message thread posts controls through setControls. Once per block,
 * process reads them on the audio thread, clamps them, and redesigns the coefficients in place
 * only when frequency, Q or type moved. prepare and reset clear the filter state and the last
 * design, so the next enabled block always redesigns.
 */
#include "core/BandFilterStage.h"

#include <cmath>

namespace
{
    juce::dsp::IIR::Coefficients<float>::Ptr makeSilentSecondOrder()
    {
        // Arguments are b0, b1, b2, a0, a1, a2; with every b at zero the section outputs silence
        // until design overwrites the stored values.
        return new juce::dsp::IIR::Coefficients<float> (0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    }
}

BandFilterStage::BandFilterStage()
    : stage1 (makeSilentSecondOrder()),
      stage2 (makeSilentSecondOrder())
{
}

void BandFilterStage::setControls (bool shouldBeEnabled, float frequencyHz, float quality, bool isNotch) noexcept
{
    frequency.store (frequencyHz, std::memory_order_relaxed);
    q.store (quality, std::memory_order_relaxed);
    notch.store (isNotch, std::memory_order_relaxed);
    // Enabled goes last with release, so an acquire load that sees it also sees the three values
    // stored before it.
    enabled.store (shouldBeEnabled, std::memory_order_release);
}

void BandFilterStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    stage1.prepare (spec);
    stage2.prepare (spec);
    clearDesign();
}

void BandFilterStage::reset()
{
    clearDesign();
}

void BandFilterStage::clearDesign()
{
    stage1.reset();
    stage2.reset();
    // Minus one never matches a clamped frequency (at least 10 Hz) or Q (at least 0.1), so the
    // next enabled block redesigns.
    lastFrequency = -1.0f;
    lastQ = -1.0f;
}

void BandFilterStage::design (float f, float quality, bool isNotch) noexcept
{
    const float fs = (float) sampleRate;
    // The warped frequency n = 1 / tan(pi f / fs). Example: at 48 kHz, f = 12 kHz and Q = 1, n = 1
    // and c1 = 1/3; the band-pass gives b0 = 1/3, b2 = -1/3, a1 = 0, a2 = 1/3.
    const float n = 1.0f / std::tan (juce::MathConstants<float>::pi * f / fs);
    const float nSquared = n * n;
    const float c1 = 1.0f / (1.0f + n / quality + nSquared);

    float b0, b1, b2;
    if (isNotch)
    {
        b0 = b2 = c1 * (1.0f + nSquared);
        b1 = 2.0f * c1 * (1.0f - nSquared);
    }
    else
    {
        b0 = c1 * n / quality;
        b1 = 0.0f;
        b2 = -c1 * n / quality;
    }

    const float a1 = 2.0f * c1 * (1.0f - nSquared);
    const float a2 = c1 * (1.0f - n / quality + nSquared);

    // Written into the existing storage: nothing is allocated on the audio thread.
    for (auto* section : { &stage1, &stage2 })
    {
        // The five raw values are b0, b1, b2, a1, a2, with a0 taken as 1.
        auto* c = section->state->getRawCoefficients();
        c[0] = b0;
        c[1] = b1;
        c[2] = b2;
        c[3] = a1;
        c[4] = a2;
    }

    lastFrequency = f;
    lastQ = quality;
    lastNotch = isNotch;
}

void BandFilterStage::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    if (! enabled.load (std::memory_order_acquire))
    {
        // Disabled blocks pass through untouched. The design is cleared once here, and
        // lastFrequency then stays at minus one, so later disabled blocks skip this.
        if (lastFrequency > 0.0f)
            clearDesign();
        return;
    }

    const float requestedFrequency = frequency.load (std::memory_order_relaxed);
    const float requestedQ = q.load (std::memory_order_relaxed);
    const bool requestedNotch = notch.load (std::memory_order_relaxed);

    // Clamping to 10 Hz through 0.49 × fs keeps the tangent finite and positive; at 48 kHz the top
    // is 23520 Hz.
    const float f = requestedFrequency < 10.0f ? 10.0f
                                               : std::min (requestedFrequency, 0.49f * (float) sampleRate);
    const float quality = requestedQ < 0.1f ? 0.1f : std::min (requestedQ, 30.0f);

    // Moves of 0.01 or less in frequency or Q leave the current coefficients in place.
    if (std::abs (f - lastFrequency) > 0.01f || std::abs (quality - lastQ) > 0.01f || requestedNotch != lastNotch)
        design (f, quality, requestedNotch);

    stage1.process (context);
    stage2.process (context);
}
