/*
 * Builds test signals in place of the input, one sample at a time: a sine or a linear sweep
 * through a running phase, or white or pink noise from a 48-bit linear congruential generator. The
 * second channel either follows the first channel or runs its own phase or noise state, depending
 * on the stereo mode. The configuration fields may hold anything: each one is clamped or replaced
 * by its default on every block. prepare must set the rate before generate, and reset starts the
 * phase and sweep over.
 */
#include "core/TestSignalGenerator.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    // fmod rather than one subtraction: a step above 2 pi (a high frequency at a low
    // rate) must still leave the phase bounded.
    inline void advancePhase (double& phase, double step) noexcept
    {
        phase += step;
        if (phase >= twoPi)
            phase = std::fmod (phase, twoPi);
    }
}

uint32_t TestSignalGenerator::nextRandom (uint64_t& state) noexcept
{
    // The mask keeps the state to 48 bits; the returned value is bits 16 to 47.
    state = (state * 0x5DEECE66Dull + 11u) & ((uint64_t (1) << 48) - 1u);
    return (uint32_t) (state >> 16);
}

float TestSignalGenerator::whiteSample (uint64_t& state) noexcept
{
    const float u = (float) nextRandom (state) * (1.0f / 4294967296.0f);
    // u lies in [0, 1); the clamp keeps the output strictly below 1, so samples stay in [-1, 1).
    return 2.0f * std::min (u, 0.9999999f) - 1.0f;
}

void TestSignalGenerator::prepare (double newSampleRate)
{
    // A rate of zero or less falls back to 44100, so the phase step never divides by zero.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    reset();
}

void TestSignalGenerator::reset()
{
    phase = 0.0;
    // The second phase starts at a random angle drawn from phaseSeed, which moves on at each
    // reset, so the decorrelated sine does not begin in step with the first.
    secondPhase = (double) nextRandom (phaseSeed) / 4294967296.0 * twoPi;
    // Each sweep begins again at the bottom of the range.
    sweepFrequency = 20.0;
    pinkFilter.reset();
    secondPinkFilter.reset();
}

void TestSignalGenerator::generate (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (! active || numSamples <= 0 || numChannels <= 0)
        return;

    // Whatever the fields hold, what is not a finite number counts as its default and the
    // running state starts over, so one bad value never leaves the output NaN for good.
    const auto finiteOr = [] (float value, float fallback) { return std::isfinite (value) ? value : fallback; };
    if (! std::isfinite (phase))           phase = 0.0;
    if (! std::isfinite (secondPhase))     secondPhase = 0.0;
    if (! std::isfinite (sweepFrequency))  sweepFrequency = 20.0;

    const float gain = juce::Decibels::decibelsToGain (finiteOr (levelDb, -18.0f), -100.0f);
    float dc = std::clamp (finiteOr (dcOffsetPercent, 0.0f) * 0.01f, -1.0f, 1.0f);
    if (std::abs (dc) < 1.0e-6f)
        dc = 0.0f;

    // For example, 1000 Hz at 48000 Hz is a step of about 0.131 radians per sample.
    const double sineStep = twoPi * (double) std::clamp (finiteOr (frequencyHz, 1000.0f), 20.0f, 20000.0f) / sampleRate;
    // The frequency rises by 19980 / (3 * rate) Hz per second: at rate 10 that is 666 Hz per
    // second, so one pass from 20 Hz to 20000 Hz takes 30 seconds.
    const double sweepIncrement = 19980.0 / (3.0 * (double) std::clamp (finiteOr (sweepRate, 10.0f), 1.0f, 60.0f) * sampleRate);

    float* left = buffer.getWritePointer (0);
    float* right = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;
    const bool needsSecond = stereoMode == decorrelated || stereoMode == quadrature;

    for (int i = 0; i < numSamples; ++i)
    {
        float a = 0.0f, b = 0.0f;

        switch (signalType)
        {
            case sine:
            case sweep:
            {
                double step = sineStep;
                if (signalType == sweep)
                {
                    sweepFrequency += sweepIncrement;
                    while (sweepFrequency > 20000.0) sweepFrequency -= 19980.0;
                    while (sweepFrequency < 20.0) sweepFrequency += 19980.0;
                    step = twoPi * sweepFrequency / sampleRate;
                }

                advancePhase (phase, step);
                a = (float) std::sin (phase);

                if (stereoMode == quadrature)
                {
                    // A quarter turn behind the first channel: the second channel is the negated
                    // cosine.
                    b = (float) std::sin (phase - juce::MathConstants<double>::halfPi);
                }
                else if (stereoMode == decorrelated)
                {
                    advancePhase (secondPhase, step);
                    b = (float) std::sin (secondPhase);
                }
                break;
            }

            case whiteNoise:
                a = whiteSample (noiseState);
                if (needsSecond)
                    b = whiteSample (secondNoiseState);
                break;

            case pinkNoise:
                a = pinkFilter.process (whiteSample (noiseState));
                if (needsSecond)
                    b = secondPinkFilter.process (whiteSample (secondNoiseState));
                break;

            default:
                break;
        }

        float l = 0.0f, r = 0.0f;
        // An unknown stereo mode leaves both outputs at zero; the silence type still carries the
        // DC offset, because l is then just dc.
        if (stereoMode >= mono && stereoMode <= quadrature)
        {
            l = a * gain + dc;
            switch (stereoMode)
            {
                case mono:         r = l; break;
                case antiPhase:    r = -l; break;
                case leftOnly:     r = 0.0f; break;
                // Only the right channel carries the signal; the left is cleared after r has taken
                // its value.
                case rightOnly:    r = l; l = 0.0f; break;
                // Decorrelated and quadrature modes use the second source, with the same gain and
                // DC offset.
                default:           r = b * gain + dc; break;
            }
        }

        left[i] = l;
        if (right != nullptr)
            right[i] = r;
    }

    // Channels past the first two are silenced, so no input leaks through beside the test signal.
    for (int channel = 2; channel < numChannels; ++channel)
        buffer.clear (channel, 0, numSamples);
}
