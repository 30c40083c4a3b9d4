/*
 * Checks one band filter stage through small driver helpers: its band-pass and notch responses are
 * measured from steady-state sine peaks, and its clamping of frequency and Q, its redesign
 * thresholds and its reset on bypass are read back through the stage's getters after a run.
 */
#include "core/BandFilterStage.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using TestAudio::testRate;

    // Prepared at testRate with blocks of up to 4096 samples; run filters a buffer in place.
    struct Stage
    {
        BandFilterStage stage;
        Stage (int channels = 2) { stage.prepare ({ testRate, 4096, (juce::uint32) channels }); }

        void run (juce::AudioBuffer<float>& buffer)
        {
            juce::dsp::AudioBlock<float> block (buffer);
            stage.process (juce::dsp::ProcessContextReplacing<float> (block));
        }

        // Steady-state gain in dB of a sine at the given frequency.
        double gainDbAt (double frequency)
        {
            juce::AudioBuffer<float> buffer (1, 4096);
            double inPeak = 0.0, outPeak = 0.0;
            // Six passes of 4096 samples keep the sine's phase continuous through pass * 4096 + i,
            // so the filter state carries over; only the last two passes are measured, which
            // leaves the first 16384 samples for the filter to settle.
            for (int pass = 0; pass < 6; ++pass)
            {
                for (int i = 0; i < 4096; ++i)
                    buffer.setSample (0, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency
                                                              * (double) (pass * 4096 + i) / testRate));
                run (buffer);
                if (pass >= 4)
                    for (int i = 0; i < 4096; ++i)
                    {
                        outPeak = std::max (outPeak, (double) std::abs (buffer.getSample (0, i)));
                        // The input sine has unit amplitude, so the gain is the output peak alone:
                        // a peak of 0.1 gives -20 dB.
                        inPeak = 1.0;
                    }
            }
            return 20.0 * std::log10 (outPeak / inPeak);
        }
    };
}

TEST (BandFilterStage, BandPassIsUnityAtItsCentreAndAttenuatesAway)
{
    Stage s (1);
    s.stage.setControls (true, 1000.0f, 2.0f, false);
    EXPECT_NEAR (s.gainDbAt (1000.0), 0.0, 0.05);
    // 4000 Hz and 250 Hz lie two octaves above and below the centre.
    EXPECT_LT (s.gainDbAt (4000.0), -20.0);
    EXPECT_LT (s.gainDbAt (250.0), -20.0);
}

TEST (BandFilterStage, NotchNullsItsCentre)
{
    Stage s (1);
    s.stage.setControls (true, 1000.0f, 2.0f, true);
    EXPECT_LT (s.gainDbAt (1000.0), -60.0);
    EXPECT_NEAR (s.gainDbAt (8000.0), 0.0, 1.0);
}

TEST (BandFilterStage, ClampsFrequencyAndQ)
{
    struct Case { float frequency, q, expectedFrequency, expectedQ; };
    // Each case runs one silent block before reading back, so the values checked are those the
    // stage actually used: 5 Hz rises to 10, 30000 Hz falls to 23520, and Q is held between 0.1
    // and 30.
    for (const auto c : { Case { 5.0f, 1.0f, 10.0f, 1.0f },
                          Case { 30000.0f, 1.0f, 23520.0f, 1.0f },
                          Case { 1000.0f, 0.0f, 1000.0f, 0.1f },
                          Case { 1000.0f, 100.0f, 1000.0f, 30.0f } })
    {
        Stage s (1);
        juce::AudioBuffer<float> buffer (1, 16);
        buffer.clear();
        s.stage.setControls (true, c.frequency, c.q, false);
        s.run (buffer);
        EXPECT_FLOAT_EQ (s.stage.getLastFrequency(), c.expectedFrequency);
        EXPECT_FLOAT_EQ (s.stage.getLastQ(), c.expectedQ);
    }
}

TEST (BandFilterStage, RedesignsOnlyBeyondTheThresholdsOrOnANotchChange)
{
    Stage s (1);
    juce::AudioBuffer<float> buffer (1, 16);
    buffer.clear();

    s.stage.setControls (true, 1000.0f, 1.0f, false);
    s.run (buffer);
    const float b0 = s.stage.getCoefficients().coefficients[0];

    s.stage.setControls (true, 1000.005f, 1.0f, false);
    s.run (buffer);
    // A 0.005 Hz change keeps the old design while 0.02 Hz makes a new one, so the redesign
    // threshold lies between the two.
    EXPECT_FLOAT_EQ (s.stage.getLastFrequency(), 1000.0f) << "0.005 Hz keeps the old design";

    s.stage.setControls (true, 1000.02f, 1.0f, false);
    s.run (buffer);
    EXPECT_FLOAT_EQ (s.stage.getLastFrequency(), 1000.02f);

    // Only the notch flag changes here, yet the coefficients must differ from the first band-pass
    // design.
    s.stage.setControls (true, 1000.02f, 1.0f, true);
    s.run (buffer);
    EXPECT_TRUE (s.stage.getLastNotch());
    EXPECT_NE (s.stage.getCoefficients().coefficients[0], b0);
}

TEST (BandFilterStage, DisabledPassesUnchangedAndClearsForAFreshStart)
{
    Stage s (2);
    juce::AudioBuffer<float> buffer (2, 256);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, std::sin (0.1f * (float) i));

    // The untouched copy lets the disabled pass be compared sample for sample.
    juce::AudioBuffer<float> original (buffer);
    s.run (buffer);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i));

    s.stage.setControls (true, 500.0f, 1.0f, false);
    s.run (buffer);
    juce::AudioBuffer<float> firstEnabledRun (buffer);

    s.stage.setControls (false, 500.0f, 1.0f, false);
    buffer.makeCopyOf (original);
    s.run (buffer);
    EXPECT_EQ (s.stage.getLastFrequency(), -1.0f);

    // Re-enabled with the same controls it starts from silence again: same output as the first run.
    s.stage.setControls (true, 500.0f, 1.0f, false);
    buffer.makeCopyOf (original);
    s.run (buffer);
    // Matching the first enabled run on channel 0 shows that disabling cleared the filter's state.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ (buffer.getSample (0, i), firstEnabledRun.getSample (0, i));
}
