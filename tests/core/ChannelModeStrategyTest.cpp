/*
 * Checks the channel-mode strategies by feeding each one a known buffer and comparing the result
 * with expected per-sample formulas. StrategyRun owns the buffer, the two gain ramps and the two
 * envelope values that a strategy's process call reads and updates. Each test builds one, may
 * overwrite its samples, then calls run. The parameterised table covers mode numbers, switch
 * combinations and channel counts with ramps already settled, so no fading occurs. The remaining
 * tests drive the tonal/transient strategy over time to check its envelope split, its switch ramp
 * and its handling of non-finite envelope state.
 */
#include "core/LRStereoStrategy.h"
#include "core/MidSideStrategy.h"
#include "core/MonoSumStrategy.h"
#include "core/TessaronDSP.h"
#include "core/TonalTransientStrategy.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using Ramp = IChannelModeStrategy::Ramp;

    // Holds all the state a strategy's process call reads or writes, so a test can inspect the
    // buffer, ramps and envelopes afterwards.
    struct StrategyRun
    {
        juce::AudioBuffer<float> buffer;
        Ramp primaryRamp, secondaryRamp;
        // Passed by reference into process, which updates them; they start at zero unless a test
        // overwrites them first.
        float fastEnvelope = 0.0f, slowEnvelope = 0.0f;

        StrategyRun (int channels, int samples, bool primaryOn, bool secondaryOn) : buffer (channels, samples)
        {
            // Each channel gets a distinct rising pattern, so swapped or mixed channels show up in
            // the comparison. For example, channel 0 sample 0 is 0.25 and channel 1 sample 3 is
            // 0.53.
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < samples; ++i)
                    buffer.setSample (c, i, 0.25f * (float) (c + 1) + 0.01f * (float) i);

            // Current and target are set equal, so the ramps start settled at the switch state. A
            // process call with matching flags then applies a constant gain, while a mismatched
            // flag starts a 480-step fade.
            primaryRamp.reset (480);
            primaryRamp.setCurrentAndTargetValue (primaryOn ? 1.0f : 0.0f);
            secondaryRamp.reset (480);
            secondaryRamp.setCurrentAndTargetValue (secondaryOn ? 1.0f : 0.0f);
        }

        // Processes the whole buffer in place; fast defaults to 0.02, while the slow coefficient
        // is fixed at 0.0003.
        void run (IChannelModeStrategy& strategy, bool primaryOn, bool secondaryOn, float fast = 0.02f)
        {
            juce::dsp::AudioBlock<float> block (buffer);
            strategy.process (juce::dsp::ProcessContextReplacing<float> (block), primaryOn, secondaryOn,
                              primaryRamp, secondaryRamp, fast, 0.0003f, fastEnvelope, slowEnvelope);
        }
    };

    // One table row: mode number, switch states, channel count and the expected formulas for the
    // first two channels.
    struct StrategyCase
    {
        int mode;
        bool primary, secondary;
        int channels;
        // Expected output from input (l, r); channels beyond 1 are expected to be untouched unless 'silenceAll'.
        float (*left) (float l, float r);
        float (*right) (float l, float r);
        bool silenceAll;
    };

    // Expected-output formulas. With l at 0.25 and r at 0.5, mid gives 0.375, side gives -0.125
    // and negSide gives 0.125.
    float keepL (float l, float) { return l; }
    float keepR (float, float r) { return r; }
    float zero (float, float) { return 0.0f; }
    float mid (float l, float r) { return (l + r) * 0.5f; }
    float side (float l, float r) { return (l - r) * 0.5f; }
    float negSide (float l, float r) { return -(l - r) * 0.5f; }
    // Encoding to mid and side and decoding again should return l and r, within rounding.
    float msRebuildL (float l, float r) { return (l + r) * 0.5f + (l - r) * 0.5f; }
    float msRebuildR (float l, float r) { return (l + r) * 0.5f - (l - r) * 0.5f; }

    // Gives gtest a readable name for each table row in failure messages.
    void PrintTo (const StrategyCase& c, std::ostream* os)
    {
        *os << "mode " << c.mode << (c.primary ? " primary" : "") << (c.secondary ? " secondary" : "")
            << ", " << c.channels << " channels";
    }

    class StrategyTable : public testing::TestWithParam<StrategyCase> {};
}

TEST_P (StrategyTable, ProducesTheModesOutputs)
{
    const auto c = GetParam();
    StrategyRun run (c.channels, 64, c.primary, c.secondary);
    // Copy of the input taken before processing, since the strategy overwrites run.buffer.
    juce::AudioBuffer<float> input (run.buffer);

    auto strategy = TessaronDSP::createStrategy (c.mode);
    run.run (*strategy, c.primary, c.secondary);

    for (int i = 0; i < 64; ++i)
    {
        const float l = input.getSample (0, i);
        const float r = c.channels > 1 ? input.getSample (1, i) : 0.0f;

        // Checked before the mono case, so a one-channel row with silenceAll expects silence
        // rather than pass-through.
        if (c.silenceAll)
        {
            for (int ch = 0; ch < c.channels; ++ch)
                EXPECT_EQ (run.buffer.getSample (ch, i), 0.0f);
            continue;
        }

        // One-channel rows only assert pass-through, so their left and right formulas are never
        // called.
        if (c.channels < 2)
        {
            EXPECT_EQ (run.buffer.getSample (0, i), l) << "a mono block passes unchanged";
            continue;
        }

        EXPECT_NEAR (run.buffer.getSample (0, i), c.left (l, r), 1e-6f) << "sample " << i;
        EXPECT_NEAR (run.buffer.getSample (1, i), c.right (l, r), 1e-6f) << "sample " << i;
        // Only rows with more than two channels and no silenceAll reach this loop with work to do,
        // such as mode 1 with four channels.
        for (int ch = 2; ch < c.channels; ++ch)
            EXPECT_EQ (run.buffer.getSample (ch, i), input.getSample (ch, i)) << "further channels are untouched";
    }
}

// Mode 7 is expected to behave exactly like mode 0 with both switches off.
INSTANTIATE_TEST_SUITE_P (ModesSwitchesAndWidths, StrategyTable, testing::Values (
    // Mid/Side
    StrategyCase { 0, true,  true,  2, msRebuildL, msRebuildR, false },
    StrategyCase { 0, true,  false, 2, mid,        mid,        false },
    StrategyCase { 0, false, true,  2, side,       negSide,    false },
    StrategyCase { 0, false, false, 2, zero,       zero,       false },
    StrategyCase { 0, false, false, 1, keepL,      keepR,      false },
    StrategyCase { 7, false, false, 2, zero,       zero,       false }, // unknown modes are Mid/Side
    // Left/Right
    StrategyCase { 1, true,  true,  2, keepL,      keepR,      false },
    StrategyCase { 1, true,  false, 2, keepL,      zero,       false },
    StrategyCase { 1, false, true,  2, zero,       keepR,      false },
    StrategyCase { 1, false, false, 4, zero,       zero,       false },
    StrategyCase { 1, false, false, 1, keepL,      keepR,      false },
    // Tonal/Transient with both outputs on passes everything
    StrategyCase { 2, true,  true,  2, keepL,      keepR,      false },
    StrategyCase { 2, false, false, 1, keepL,      keepR,      false },
    // Mono: primary passes every channel, off silences every channel; secondary is ignored
    StrategyCase { 3, true,  false, 4, keepL,      keepR,      false },
    StrategyCase { 3, false, true,  4, zero,       zero,       true  },
    StrategyCase { 3, false, true,  1, zero,       zero,       true  }));

TEST (TonalTransientStrategy, SplitsOnsetFromSustain)
{
    // A constant input after silence: the transient share starts near 1 and decays as the
    // slow follower catches up, so primary-only fades and secondary-only rises.
    const int n = 20000;
    // Each call builds a fresh strategy and a fresh StrategyRun, so both runs start from zero
    // envelopes and identical input.
    auto runWith = [n] (bool primary, bool secondary)
    {
        StrategyRun run (2, n, primary, secondary);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (run.buffer.getWritePointer (c), 0.5f, n);
        TonalTransientStrategy strategy;
        run.run (strategy, primary, secondary, TessaronDSP::coefficientForTransientLength (48000.0, 1.0f));
        // Copies the buffer out because run is local to the lambda.
        return juce::AudioBuffer<float> (run.buffer);
    };

    const auto transientOnly = runWith (true, false);
    const auto tonalOnly = runWith (false, true);

    // Sample 200 falls early in the onset, while the last sample comes long after the slow
    // follower has caught up.
    EXPECT_GT (transientOnly.getSample (0, 200), 0.4f);
    EXPECT_LT (transientOnly.getSample (0, n - 1), 0.05f);
    EXPECT_LT (tonalOnly.getSample (0, 200), 0.1f);
    EXPECT_GT (tonalOnly.getSample (0, n - 1), 0.45f);

    for (int i = 0; i < n; i += 97)
    {
        EXPECT_EQ (transientOnly.getSample (0, i), transientOnly.getSample (1, i)) << "same gain on both channels";
        // For every checked sample, the transient and tonal outputs must add up to the 0.5 input.
        EXPECT_NEAR (transientOnly.getSample (0, i) + tonalOnly.getSample (0, i), 0.5f, 1e-5f) << "the two parts are complements";
    }
}

TEST (TonalTransientStrategy, SwitchRampsOverTenMillisecondsAndGuardsEnvelopes)
{
    StrategyRun run (2, 960, true, true);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (run.buffer.getWritePointer (c), 0.0f, 960);
    // Non-finite envelope state is expected to be reset to zero by process instead of persisting.
    run.fastEnvelope = std::numeric_limits<float>::quiet_NaN();
    run.slowEnvelope = std::numeric_limits<float>::infinity();

    TonalTransientStrategy strategy;
    // 960 samples is twice the 480-step ramp length, so the fade must finish inside this call.
    run.run (strategy, true, false); // secondary off: ramp 480 steps down

    EXPECT_EQ (run.fastEnvelope, 0.0f);
    EXPECT_EQ (run.slowEnvelope, 0.0f);
    EXPECT_FLOAT_EQ (run.secondaryRamp.getCurrentValue(), 0.0f);
    EXPECT_FALSE (run.secondaryRamp.isSmoothing());

    // Half-way through a second ramp the tonal gain is about one half.
    StrategyRun half (2, 240, true, true);
    // Reuses the same strategy object with a new StrategyRun whose ramps start settled at 1. At
    // 240 samples, half of the 480-step ramp, a linear fade should sit near 0.5.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (half.buffer.getWritePointer (c), 0.0f, 240);
    half.run (strategy, true, false);
    EXPECT_NEAR (half.secondaryRamp.getCurrentValue(), 0.5f, 0.01f);
}
