/*
 * Runs TessaronDSP end to end through a small Engine wrapper and checks both the audio that
 * process writes back and the readings the engine publishes: mid and side peaks, DC offset,
 * loudness and filter records. Each test builds a prepared engine at testRate with 480-sample
 * blocks, calls setters, then feeds sine, constant or extreme buffers through process. Setters are
 * called before a block, and the assertions read what that or a later block picked up. The tests
 * cover calls before prepare, bypass, the gain ramp, dry/wet, channel-mode hand-over, the
 * transient coefficient across rates, loudness across re-prepare, oversized buffers,
 * allocation-free processing and finite output for huge finite input.
 */
#include "core/LRStereoStrategy.h"
#include "core/MidSideStrategy.h"
#include "core/TessaronDSP.h"
#include "core/TonalTransientStrategy.h"
#include "support/AllocationCounter.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using TestAudio::testRate;
    // The ramp test's 2400-step count and the ten-second settle loop both take testRate as 48 kHz,
    // which makes one block 10 ms.
    constexpr int dspBlock = 480;

    // Writes the same sine to every channel. Passing the running sample count as offset (b *
    // dspBlock) keeps the phase continuous across blocks. Channel c gets an extra 0.3 * c radians,
    // so left and right differ and the side signal is not zero.
    void fillSine (juce::AudioBuffer<float>& buffer, double frequency, float amplitude, int offset = 0)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency
                                                                      * (double) (offset + i) / testRate + 0.3 * c));
    }

    // Gives each test an engine already prepared for a stereo layout by default, so process works
    // from the first call.
    struct Engine
    {
        TessaronDSP dsp;
        explicit Engine (double sampleRate = testRate, int channels = 2)
        {
            dsp.setGainDb (0.0f); // the processor pushes its parameters before the first prepare
            dsp.prepare ({ sampleRate, (juce::uint32) dspBlock, (juce::uint32) channels });
        }
    };
}

TEST (TessaronDSP, DoesNothingBeforePrepare)
{
    TessaronDSP dsp;
    juce::AudioBuffer<float> buffer (2, 64);
    fillSine (buffer, 440.0, 0.5f);
    juce::AudioBuffer<float> original (buffer);
    // At -20 dB any processing would scale the samples, so exact equality below shows that process
    // touched nothing.
    dsp.setGainDb (-20.0f);
    dsp.reset();
    dsp.process (buffer);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (buffer.getSample (0, i), original.getSample (0, i));
    // -100 dB is the floor reading for a peak that has never been measured.
    EXPECT_EQ (dsp.getMidPeakDb(), -100.0f);
}

TEST (TessaronDSP, BypassLeavesAudioBitIdenticalAndFreezesReadings)
{
    Engine e;
    e.dsp.setGainDb (-6.0f);
    juce::AudioBuffer<float> buffer (2, dspBlock);
    for (int b = 0; b < 20; ++b)
    {
        fillSine (buffer, 1000.0, 0.5f, b * dspBlock);
        e.dsp.process (buffer);
    }
    // These readings come from 20 blocks (200 ms) of a 1 kHz tone at -6 dB, and bypass must hold
    // them unchanged.
    const float mid = e.dsp.getMidPeakDb(), side = e.dsp.getSidePeakDb(), dc = e.dsp.dcOffsetDb.load();
    const float momentary = e.dsp.meter.momentaryLufs.load();

    e.dsp.setBypass (true);
    // A different tone plus a full-scale spike would move every meter if bypass still measured.
    fillSine (buffer, 200.0, 0.9f);
    buffer.setSample (0, 3, 1.0f);
    juce::AudioBuffer<float> original (buffer);
    for (int b = 0; b < 5; ++b)
        e.dsp.process (buffer);

    // Exact comparison: bypass must be bit-identical, not merely close.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < dspBlock; ++i)
            ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i));
    EXPECT_EQ (e.dsp.getMidPeakDb(), mid);
    EXPECT_EQ (e.dsp.getSidePeakDb(), side);
    EXPECT_EQ (e.dsp.dcOffsetDb.load(), dc);
    EXPECT_EQ (e.dsp.meter.momentaryLufs.load(), momentary);
}

TEST (TessaronDSP, GainRampsLinearlyOverFiftyMilliseconds)
{
    Engine e;
    e.dsp.setChannelMode (1); // Left/Right passes both channels through
    e.dsp.setGainDb (-100.0f); // from the default 0 dB to a factor of exactly 0
    EXPECT_EQ (e.dsp.getGainTarget(), 0.0f);

    juce::AudioBuffer<float> buffer (2, dspBlock);
    std::vector<float> gains;
    for (int b = 0; b < 6; ++b)
    {
        // With all-ones input, each output sample equals the gain factor applied to it.
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, dspBlock);
        e.dsp.process (buffer);
        for (int i = 0; i < dspBlock; ++i)
            gains.push_back (buffer.getSample (0, i));
    }

    const int steps = 2400; // floor (0.05 x 48000)
    for (int n = 0; n < steps; n += 100)
        EXPECT_NEAR (gains[(size_t) n], 1.0f - (float) (n + 1) / (float) steps, 1e-4f) << "sample " << n;
    EXPECT_EQ (gains[(size_t) steps - 1], 0.0f);
    // Past the end of the ramp the factor holds at 0.
    EXPECT_EQ (gains[(size_t) steps + 10], 0.0f);
}

TEST (TessaronDSP, DryWetZeroPassesTheInputWhateverTheGain)
{
    Engine e;
    e.dsp.setChannelMode (1);
    e.dsp.setGainDb (-40.0f);
    e.dsp.setDryWet (0.0f);
    juce::AudioBuffer<float> buffer (2, dspBlock);

    for (int b = 0; b < 20; ++b) // let the mixer's and gain's 50 ms ramps settle
    {
        fillSine (buffer, 300.0, 0.5f, b * dspBlock);
        e.dsp.process (buffer);
    }

    // Starting 99 blocks in just picks a new phase; the check only needs the output to match this
    // same input within 1e-6.
    fillSine (buffer, 300.0, 0.5f, 99 * dspBlock);
    juce::AudioBuffer<float> original (buffer);
    e.dsp.process (buffer);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < dspBlock; ++i)
            ASSERT_NEAR (buffer.getSample (c, i), original.getSample (c, i), 1e-6f);
}

TEST (TessaronDSP, MeasuresMidSidePeaksAndDcOffset)
{
    Engine e;
    juce::AudioBuffer<float> buffer (2, dspBlock);
    // Left is a constant 0.25 and right alternates 0.75 / 0.25, so the channels carry DC of 0.25
    // and 0.5.
    for (int b = 0; b < 1000; ++b) // ten seconds: the cascaded DC followers settle
    {
        for (int i = 0; i < dspBlock; ++i)
        {
            buffer.setSample (0, i, 0.25f);
            buffer.setSample (1, i, (i % 2) == 0 ? 0.75f : 0.25f);
        }
        e.dsp.process (buffer);
    }
    // Taking mid as the half-sum and side as the half-difference, the samples alternate between
    // mid 0.5 / side -0.25 and mid 0.25 / side 0. That gives peaks of 0.5 (about -6.02 dB) and
    // 0.25 (about -12.04 dB).
    EXPECT_NEAR (e.dsp.getMidPeakDb(), 20.0f * std::log10 (0.5f), 1e-3f);
    EXPECT_NEAR (e.dsp.getSidePeakDb(), 20.0f * std::log10 (0.25f), 1e-3f);
    // Right's DC of 0.5 is the larger, so the reading is about -6.02 dB.
    EXPECT_NEAR (e.dsp.dcOffsetDb.load(), 20.0f * std::log10 (0.5f), 0.1f) << "the larger of the two channels' DC";

    // A mono buffer keeps the peaks.
    juce::AudioBuffer<float> mono (1, dspBlock);
    mono.clear();
    e.dsp.process (mono);
    EXPECT_NEAR (e.dsp.getMidPeakDb(), 20.0f * std::log10 (0.5f), 1e-3f);
}

TEST (TessaronDSP, DcFollowerRecoversFromNonFiniteInput)
{
    Engine e;
    juce::AudioBuffer<float> buffer (2, dspBlock);
    buffer.clear();
    // One infinite sample in an otherwise silent block.
    buffer.setSample (0, 5, std::numeric_limits<float>::infinity());
    e.dsp.process (buffer);
    // The DC reading falls back to the floor on the bad block and again on the next clean one, so
    // the follower's state was not left non-finite.
    EXPECT_EQ (e.dsp.dcOffsetDb.load(), -100.0f);
    buffer.clear();
    e.dsp.process (buffer);
    EXPECT_EQ (e.dsp.dcOffsetDb.load(), -100.0f);
}

TEST (TessaronDSP, ChannelModeHandOver)
{
    Engine e;
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();

    // A mode value of 7 is stored and reported as given, yet the audio thread runs the mid/side
    // strategy for it.
    e.dsp.setChannelMode (7);
    EXPECT_EQ (e.dsp.getChannelMode(), 7);
    e.dsp.process (buffer);
    EXPECT_NE (dynamic_cast<const MidSideStrategy*> (e.dsp.getCurrentStrategy()), nullptr);

    // Two changes between blocks: only the last reaches the audio thread.
    e.dsp.setChannelMode (1);
    e.dsp.setChannelMode (2);
    e.dsp.process (buffer);
    EXPECT_NE (dynamic_cast<const TonalTransientStrategy*> (e.dsp.getCurrentStrategy()), nullptr);

    // prepare applies a pending mode at once, with no process call in between.
    e.dsp.setChannelMode (7);
    e.dsp.prepare ({ testRate, dspBlock, 2 });
    EXPECT_NE (dynamic_cast<const MidSideStrategy*> (e.dsp.getCurrentStrategy()), nullptr);
}

TEST (TessaronDSP, TransientLengthIsHonouredWhenSetBeforePrepareAndAcrossRates)
{
    TessaronDSP dsp;
    // A length set before the first prepare must still be used when prepare computes the
    // coefficient.
    dsp.setTransientLengthMs (5.0f);
    dsp.prepare ({ 48000.0, dspBlock, 2 });
    EXPECT_FLOAT_EQ (dsp.getFastCoefficient(), TessaronDSP::coefficientForTransientLength (48000.0, 5.0f));

    // Re-preparing at a new rate recomputes the coefficient for the same 5 ms.
    dsp.prepare ({ 96000.0, dspBlock, 2 });
    EXPECT_FLOAT_EQ (dsp.getFastCoefficient(), TessaronDSP::coefficientForTransientLength (96000.0, 5.0f));

    // A change after prepare takes effect at the next process call.
    dsp.setTransientLengthMs (2.0f);
    juce::AudioBuffer<float> buffer (2, 32);
    buffer.clear();
    dsp.process (buffer);
    EXPECT_FLOAT_EQ (dsp.getFastCoefficient(), TessaronDSP::coefficientForTransientLength (96000.0, 2.0f));
}

TEST (TessaronDSP, LoudnessSurvivesRePrepareAtTheSameRate)
{
    Engine e;
    juce::AudioBuffer<float> buffer (2, dspBlock);
    // 400 blocks of a 1 kHz tone, four seconds, gives the meter an integrated value and some
    // history.
    for (int b = 0; b < 400; ++b)
    {
        fillSine (buffer, 1000.0, 0.5f, b * dspBlock);
        e.dsp.process (buffer);
    }
    const float integrated = e.dsp.meter.integratedLufs.load();
    const int history = e.dsp.meter.historyCount.load();

    e.dsp.prepare ({ testRate, 1024, 2 }); // a new block size, as hosts do at transport start
    EXPECT_EQ (e.dsp.meter.integratedLufs.load(), integrated);
    EXPECT_EQ (e.dsp.meter.historyCount.load(), history);

    // A different sample rate makes the meter adopt the new rate and resets integrated loudness to
    // the -100 floor.
    e.dsp.prepare ({ 44100.0, 1024, 2 });
    EXPECT_EQ (e.dsp.meter.getSampleRate(), 44100.0);
    EXPECT_EQ (e.dsp.meter.integratedLufs.load(), -100.0f);
}

TEST (TessaronDSP, BandFilterRecordsReachTheAudioThread)
{
    Engine e;
    e.dsp.setChannelMode (1);
    juce::AudioBuffer<float> buffer (2, dspBlock);

    // The last argument turns filter B into a notch, here centred on the test tone.
    e.dsp.setFilterB (true, 1000.0f, 4.0f, true);
    double energy = 0.0;
    for (int b = 0; b < 40; ++b)
    {
        fillSine (buffer, 1000.0, 0.5f, b * dspBlock);
        e.dsp.process (buffer);
        if (b > 20)
            energy += buffer.getRMSLevel (0, 0, dspBlock);
    }
    // The average of the 19 block RMS values from blocks 21 to 39 must stay below 1% of the
    // unfiltered tone's RMS (0.5 x 0.707).
    EXPECT_LT (energy / 19.0, 0.5 * 0.707 * 0.01) << "the notch removes the tone";
    // Configuring filter B leaves filter A's notch flag alone, and the three-argument setFilterA
    // keeps it false.
    EXPECT_FALSE (e.dsp.filterA.notch.load());
    e.dsp.setFilterA (true, 500.0f, 1.0f);
    EXPECT_FALSE (e.dsp.filterA.notch.load());
}

TEST (TessaronDSP, LargerBuffersThanPreparedAreProcessedInPieces)
{
    Engine e;
    e.dsp.setChannelMode (1);
    e.dsp.setGainDb (-6.0f);
    // 3 x 480 + 7 = 1447 samples on three channels: more samples and one more channel than prepare
    // was given.
    juce::AudioBuffer<float> buffer (3, dspBlock * 3 + 7);
    for (int b = 0; b < 10; ++b)
    {
        fillSine (buffer, 500.0, 0.5f);
        e.dsp.process (buffer);
    }
    // -6 dB is a factor of about 0.501, so a 0.5 sine peaks near 0.25. The ten buffers (14470
    // samples) run well past the 2400-sample ramp.
    EXPECT_NEAR (buffer.getMagnitude (0, 0, buffer.getNumSamples()), 0.5f * 0.501f, 0.01f);
    EXPECT_NEAR (buffer.getMagnitude (2, 0, buffer.getNumSamples()), 0.5f, 0.01f) << "an unprepared channel passes";
}

TEST (TessaronDSP, ProcessAllocatesNothing)
{
    if (! tessaron::test::AllocationCounter::available())
        GTEST_SKIP() << "allocation counting is off under sanitizers";

    for (int mode = 0; mode < 4; ++mode)
    {
        Engine e;
        e.dsp.setChannelMode (mode);
        e.dsp.setFilterA (true, 800.0f, 2.0f);
        e.dsp.setFilterB (true, 3000.0f, 1.0f, true);
        juce::AudioBuffer<float> buffer (2, dspBlock);

        // The scope opens after the engine and buffer exist, so the count covers only the setters
        // and process calls below, including the parameter changes at block 20.
        tessaron::test::AllocationCounter::Scope scope;
        for (int b = 0; b < 50; ++b)
        {
            if (b == 20)
            {
                e.dsp.setGainDb (-3.0f);
                e.dsp.setDryWet (0.5f);
                e.dsp.setTransientLengthMs (3.0f);
                e.dsp.setOutputSecondaryEnabled (false);
            }
            fillSine (buffer, 1000.0, 0.5f, b * dspBlock);
            e.dsp.process (buffer);
        }
        EXPECT_EQ (scope.allocations(), 0) << "mode " << mode;
        EXPECT_EQ (scope.frees(), 0) << "mode " << mode;
    }
}

TEST (TessaronDSP, FiniteInputFarAboveFullScaleStaysFiniteInEveryMode)
{
    // Pairs whose sum or difference lies beyond the float range.
    const float big = 3.0e38f, top = std::numeric_limits<float>::max();
    // The last pair is an ordinary in-range control.
    const std::pair<float, float> pairs[] = { { big, -big }, { -big, big }, { big, big }, { -big, -big },
                                              { top, -top }, { top, top }, { top, 1.0e30f }, { 0.25f, -0.5f } };
    const int n = (int) std::size (pairs);

    for (int mode = 0; mode < 4; ++mode)
        for (int outputs = 0; outputs < 4; ++outputs)
        {
            // Bit 0 switches the primary output and bit 1 the secondary, so values 0 to 3 cover
            // all four combinations.
            const bool primary = (outputs & 1) != 0, secondary = (outputs & 2) != 0;
            Engine e;
            e.dsp.setChannelMode (mode);
            e.dsp.setOutputPrimaryEnabled (primary);
            e.dsp.setOutputSecondaryEnabled (secondary);

            // Each pair fills four consecutive samples (n x 4 = 32 per channel).
            juce::AudioBuffer<float> buffer (2, n * 4);
            // Three blocks, so state carried over from an overflowing block is checked as well.
            for (int block = 0; block < 3; ++block)
            {
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    buffer.setSample (0, i, pairs[i % n].first);
                    buffer.setSample (1, i, pairs[i % n].second);
                }
                e.dsp.process (buffer);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)))
                            << "mode " << mode << ", primary " << primary << ", secondary " << secondary
                            << ", block " << block << ", channel " << c << ", input " << pairs[i % n].first
                            << " / " << pairs[i % n].second << " gave " << buffer.getSample (c, i);
            }
            EXPECT_TRUE (std::isfinite (e.dsp.getMidPeakDb())) << "mode " << mode;
            EXPECT_TRUE (std::isfinite (e.dsp.getSidePeakDb())) << "mode " << mode;

            // In mode 0 with both outputs on, the output must equal the input exactly, even where
            // the mid or side sum alone overflowed.
            if (mode == 0 && primary && secondary)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    EXPECT_EQ (buffer.getSample (0, i), pairs[i % n].first) << "mid and side rebuild the input";
                    EXPECT_EQ (buffer.getSample (1, i), pairs[i % n].second) << "mid and side rebuild the input";
                }
        }
}
