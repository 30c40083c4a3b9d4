/*
 * Exercises LoudnessMeter by feeding it generated sines and silence through prepare and process,
 * then reading its outputs with load() or through a Readings snapshot. The calibration cases
 * compare the momentary value with libebur128 on the same left-only signal at three rates. The
 * other cases pin the 100 ms block timing, the once-per-second refresh of integrated and range,
 * and what reset and a new prepare clear. They also cover the five-minute short-term history, the
 * hour and half-hour windows, invalid samples and allocation-free processing. Throughout, -100
 * marks a level with no reading and 0 a ratio with none.
 */
#include "core/LoudnessMeter.h"

#include "core/GatingHistogram.h"

#include "support/AllocationCounter.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    /** A sine of the given peak level in dBFS, continuing its phase across calls. */
    struct Sine
    {
        // Phase is in radians and wrapped to [0, 2π) after each sample, so long runs keep the sin
        // argument small.
        double sampleRate, frequency, phase = 0.0;

        std::vector<float> next (double levelDb, double seconds)
        {
            // The length rounds to the nearest sample, so 0.1 s at 44100 Hz gives 4410 samples.
            std::vector<float> out ((size_t) std::llround (seconds * sampleRate));
            // This converts dBFS to a linear peak: -20 dB gives 0.1 and -12 dB gives about 0.251.
            const double gain = std::pow (10.0, levelDb / 20.0);
            // This is the phase advance per sample; 1000 Hz at 8000 Hz is π/4, eight samples to a
            // cycle.
            const double step = 2.0 * pi * frequency / sampleRate;
            for (auto& sample : out)
            {
                sample = (float) (gain * std::sin (phase));
                phase = std::fmod (phase + step, 2.0 * pi);
            }
            return out;
        }
    };

    // Sends one buffer as both left and right in calls of at most callSize, the last call taking
    // the rest, so 1000 samples give calls of 480, 480 and 40.
    void feedStereo (LoudnessMeter& meter, const std::vector<float>& signal, int callSize = 480)
    {
        for (size_t start = 0; start < signal.size(); start += (size_t) callSize)
        {
            const int n = (int) std::min ((size_t) callSize, signal.size() - start);
            meter.process (signal.data() + start, signal.data() + start, n);
        }
    }

    struct Readings
    {
        float momentary, shortTerm, integrated, peak, psr, crest, range, maxMomentary, maxShortTerm, maxPeak, plr;
        int history;

        // Reads every output once, so later comparisons all use values from the same point in the
        // test.
        explicit Readings (const LoudnessMeter& m)
            : momentary (m.momentaryLufs), shortTerm (m.shortTermLufs), integrated (m.integratedLufs),
              peak (m.peakDb), psr (m.psrDb), crest (m.crestDb), range (m.loudnessRangeLu),
              maxMomentary (m.maxMomentaryLufs), maxShortTerm (m.maxShortTermLufs), maxPeak (m.maxPeakDb),
              plr (m.plrDb), history (m.historyCount)
        {
        }
    };

    // A meter with no readings shows every level at -100, the PSR, crest and PLR ratios at 0 and
    // an empty history.
    void expectNoReadings (const LoudnessMeter& meter)
    {
        const Readings r (meter);
        for (float reading : { r.momentary, r.shortTerm, r.integrated, r.peak, r.range, r.maxMomentary, r.maxShortTerm, r.maxPeak })
            EXPECT_EQ (reading, -100.0f);
        for (float ratio : { r.psr, r.crest, r.plr })
            EXPECT_EQ (ratio, 0.0f);
        EXPECT_EQ (r.history, 0);
    }

    //==============================================================================
    class LoudnessMeterCalibration : public testing::TestWithParam<double> {};

    TEST_P (LoudnessMeterCalibration, FullScaleSineReadsThePublishedLevels)
    {
        const double rate = GetParam();
        Sine sine { rate, 997.0 };
        const auto signal = sine.next (0.0, 1.0);
        // Silence on the right makes this the left-only signal fed to the meter.
        const std::vector<float> silence (signal.size(), 0.0f);

        LoudnessMeter leftOnly;
        leftOnly.prepare (rate);
        leftOnly.process (signal.data(), silence.data(), (int) signal.size());

        // The filter design moves the 1 kHz gain slightly with the rate, so away from
        // 48 kHz the independent implementation gives the expected reading.
        auto* reference = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_M);
        ASSERT_NE (reference, nullptr);
        // libebur128 takes interleaved frames, so the left samples go to even indices and the
        // right stays zero.
        std::vector<float> interleaved (2 * signal.size(), 0.0f);
        for (size_t i = 0; i < signal.size(); ++i)
            interleaved[2 * i] = signal[i];
        ebur128_add_frames_float (reference, interleaved.data(), signal.size());
        double referenceMomentary = 0.0;
        ebur128_loudness_momentary (reference, &referenceMomentary);
        ebur128_destroy (&reference);

        // A filter gain off by a few hundredths of a dB shows here.
        EXPECT_NEAR (leftOnly.momentaryLufs.load(), referenceMomentary, 0.005);
        // The absolute value is pinned only at 48 kHz.
        if (rate == 48000.0)
        {
            EXPECT_NEAR (leftOnly.momentaryLufs.load(), -3.01f, 0.005f);
        }

        LoudnessMeter both;
        both.prepare (rate);
        both.process (signal.data(), signal.data(), (int) signal.size());
        EXPECT_NEAR (both.momentaryLufs.load() - leftOnly.momentaryLufs.load(), 3.0103f, 0.001f);
        EXPECT_NEAR (both.momentaryLufs.load(), 0.0f, 0.03f);
        EXPECT_NEAR (both.shortTermLufs.load(), 0.0f, 0.03f);
        EXPECT_NEAR (both.peakDb.load(), 0.0f, 0.01f);
        // Crest is peak over RMS; a sine's peak is √2 times its RMS, which is 3.01 dB.
        EXPECT_NEAR (both.crestDb.load(), 3.01f, 0.02f);
        // PSR is peak minus short-term here, so a 0 dB peak over about 0 LUFS gives about 0.
        EXPECT_NEAR (both.psrDb.load(), 0.0f, 0.03f);
    }

    // Names each instance by its rate, for example "44100Hz".
    INSTANTIATE_TEST_SUITE_P (SampleRates, LoudnessMeterCalibration, testing::Values (44100.0, 48000.0, 96000.0),
                              [] (const testing::TestParamInfo<double>& paramInfo)
                              { return std::to_string ((int) paramInfo.param) + "Hz"; });

    //==============================================================================
    TEST (LoudnessMeter, SilenceGivesNoReadings)
    {
        LoudnessMeter meter;
        meter.prepare (48000.0);
        const std::vector<float> silence (48000 * 8, 0.0f);
        feedStereo (meter, silence);
        // A mono call with a null right pointer must leave silence unread as well.
        meter.process (silence.data(), nullptr, 48000);

        expectNoReadings (meter);
        float history[8];
        // After eight seconds of silence the history count is still 0, so there is nothing to
        // copy.
        EXPECT_EQ (meter.copyShortTermHistory (history, 8), 0);
    }

    TEST (LoudnessMeter, MonoCallMeasuresTheLeftChannelOnBothSides)
    {
        Sine sine { 48000.0, 440.0 };
        const auto signal = sine.next (-12.0, 2.0);
        const std::vector<float> silence (signal.size(), 0.0f);

        LoudnessMeter mono, stereo, leftOnly;
        for (auto* m : { &mono, &stereo, &leftOnly })
            m->prepare (48000.0);

        // A null right pointer measures the left signal on both sides, so the mono and stereo
        // readings must match exactly and sit 3.0103 dB above left-only.
        mono.process (signal.data(), nullptr, (int) signal.size());
        stereo.process (signal.data(), signal.data(), (int) signal.size());
        leftOnly.process (signal.data(), silence.data(), (int) signal.size());

        const Readings m (mono), s (stereo);
        EXPECT_EQ (m.momentary, s.momentary);
        EXPECT_EQ (m.shortTerm, s.shortTerm);
        EXPECT_EQ (m.integrated, s.integrated);
        EXPECT_EQ (m.peak, s.peak);
        EXPECT_EQ (m.crest, s.crest);
        EXPECT_NEAR (m.momentary - leftOnly.momentaryLufs.load(), 3.0103f, 0.001f);
    }

    TEST (LoudnessMeter, BlocksLastATenthOfASecondAtAnyRate)
    {
        LoudnessMeter meter;
        const auto signal = Sine { 44100.0, 997.0 }.next (-10.0, 0.1);

        meter.prepare (44100.0);
        // 0.1 s at 44100 Hz is 4410 samples, so 4409 leave the first block open and one more
        // sample closes it.
        meter.process (signal.data(), signal.data(), 4409);
        EXPECT_EQ (meter.historyCount.load(), 0);
        EXPECT_EQ (meter.momentaryLufs.load(), -100.0f);
        meter.process (signal.data(), signal.data(), 1);
        EXPECT_EQ (meter.historyCount.load(), 1);
        EXPECT_GT (meter.momentaryLufs.load(), -100.0f);

        // At 10 Hz every sample is a block of its own.
        meter.prepare (10.0);
        // prepare at a new rate clears every reading, and at 10 Hz a tenth of a second is one
        // sample, so three samples close three blocks.
        EXPECT_EQ (meter.getSampleRate(), 10.0);
        expectNoReadings (meter);
        meter.process (signal.data() + 1, signal.data() + 1, 3);
        EXPECT_EQ (meter.historyCount.load(), 3);
    }

    TEST (LoudnessMeter, UnpreparedMeterIgnoresSamples)
    {
        LoudnessMeter meter;
        const std::vector<float> signal (48000, 0.5f);
        // Without prepare, process must leave every output at its empty value.
        meter.process (signal.data(), signal.data(), (int) signal.size());
        expectNoReadings (meter);
        float history[4];
        EXPECT_EQ (meter.copyShortTermHistory (history, 4), 0);
    }

    TEST (LoudnessMeter, LongTermReadingsRefreshOncePerSecond)
    {
        LoudnessMeter meter;
        meter.prepare (48000.0);
        Sine sine { 48000.0, 1000.0 };

        // Twelve blocks give no integrated value and the thirteenth does. That is the tenth block
        // counted from the fourth, the first with a full 400 ms window.
        feedStereo (meter, sine.next (-20.0, 1.2));
        EXPECT_EQ (meter.integratedLufs.load(), -100.0f);
        feedStereo (meter, sine.next (-20.0, 0.1));
        const float first = meter.integratedLufs;
        EXPECT_NEAR (first, -20.0f, 0.1f);

        // Louder material shows in the integrated reading only on the next tenth block.
        feedStereo (meter, sine.next (-10.0, 0.9));
        // Blocks 14 to 22 leave the value unchanged, and block 23 refreshes it.
        EXPECT_EQ (meter.integratedLufs.load(), first);
        feedStereo (meter, sine.next (-10.0, 0.1));
        EXPECT_GT (meter.integratedLufs.load(), first + 1.0f);

        // The range needs thirty short-term values: the first is at block 30, so block 59.
        feedStereo (meter, sine.next (-10.0, 5.8 - 2.3));
        EXPECT_EQ (meter.loudnessRangeLu.load(), -100.0f);
        feedStereo (meter, sine.next (-10.0, 0.1));
        EXPECT_GE (meter.loudnessRangeLu.load(), 0.0f);
        // PLR is the maximum peak minus the integrated level.
        EXPECT_NEAR (meter.plrDb.load(), meter.maxPeakDb.load() - meter.integratedLufs.load(), 1.0e-4f);
    }

    TEST (LoudnessMeter, ResetRestartsTheLongTermMeasurementButKeepsTheShortWindows)
    {
        LoudnessMeter reset, untouched;
        Sine sine { 48000.0, 1000.0 };
        const auto loud = sine.next (-10.0, 5.0);
        const auto quiet = sine.next (-30.0, 0.1);
        GatingHistogram wholeProgramme;
        // Only the reset meter has the external histogram attached, and at the end its integrated
        // value must match that meter's.
        reset.setProgrammeHistogram (&wholeProgramme);

        for (auto* m : { &reset, &untouched })
        {
            m->prepare (48000.0);
            feedStereo (*m, loud);
        }

        reset.requestReset();
        reset.process (nullptr, nullptr, 0); // an empty call honours the request too
        EXPECT_EQ (reset.integratedLufs.load(), -100.0f);
        EXPECT_EQ (reset.historyCount.load(), 0);
        // The short windows survive the reset, so momentary still equals the untouched meter's
        // value.
        EXPECT_EQ (reset.momentaryLufs.load(), untouched.momentaryLufs.load());

        for (auto* m : { &reset, &untouched })
            feedStereo (*m, quiet);

        const Readings r (reset), u (untouched);
        EXPECT_EQ (r.momentary, u.momentary);
        EXPECT_EQ (r.shortTerm, u.shortTerm);
        EXPECT_EQ (r.peak, u.peak);
        EXPECT_EQ (r.crest, u.crest);
        EXPECT_EQ (r.psr, u.psr);

        // The maxima restart with the reset. After one quiet block they equal the current readings
        // and the peak maximum is -30 dB, while the untouched meter keeps its loud -10.
        EXPECT_EQ (r.maxMomentary, r.momentary);
        EXPECT_EQ (r.maxShortTerm, r.shortTerm);
        EXPECT_NEAR (r.maxPeak, -30.0f, 0.01f);
        EXPECT_NEAR (u.maxMomentary, -10.0f, 0.1f);
        EXPECT_EQ (r.integrated, -100.0f);
        EXPECT_EQ (r.range, -100.0f);
        EXPECT_EQ (r.plr, 0.0f);
        // One block has passed since the reset; the untouched meter has 50 loud blocks plus 1
        // quiet one.
        EXPECT_EQ (r.history, 1);
        EXPECT_EQ (u.history, 51);

        // The windows are full, so gating resumes with the first block: the tenth gives a value.
        feedStereo (reset, sine.next (-30.0, 0.8));
        // 0.1 s plus 0.8 s is nine blocks since the reset, and the tenth follows.
        EXPECT_EQ (reset.integratedLufs.load(), -100.0f);
        feedStereo (reset, sine.next (-30.0, 0.1));
        EXPECT_GT (reset.integratedLufs.load(), -100.0f);

        // The whole-programme histogram starts over with the reset as well.
        EXPECT_NEAR (wholeProgramme.integratedLufs(), reset.integratedLufs.load(), 1.0e-3f);
    }

    TEST (LoudnessMeter, MaximaTakeOnlyFullWindows)
    {
        LoudnessMeter meter;
        meter.prepare (48000.0);
        Sine sine { 48000.0, 1000.0 };

        // A 100 ms burst straight after prepare: the first readings average only it.
        feedStereo (meter, sine.next (-10.0, 0.1));
        // The momentary reading averages only the samples seen so far, so a lone burst reads its
        // own level.
        EXPECT_NEAR (meter.momentaryLufs.load(), -10.0f, 0.1f);
        EXPECT_EQ (meter.maxMomentaryLufs.load(), -100.0f);
        EXPECT_EQ (meter.maxShortTermLufs.load(), -100.0f);

        feedStereo (meter, std::vector<float> (48000 * 4, 0.0f));
        // Over full windows the burst is a quarter and a thirtieth of the energy.
        EXPECT_NEAR (meter.maxMomentaryLufs.load(), -10.0f - 6.02f, 0.1f);
        EXPECT_NEAR (meter.maxShortTermLufs.load(), -10.0f - 14.77f, 0.1f);
        // The peak maximum keeps the burst's -10 dBFS peak.
        EXPECT_NEAR (meter.maxPeakDb.load(), -10.0f, 0.01f);
    }

    TEST (LoudnessMeter, HistoryKeepsTheNewestFiveMinutes)
    {
        constexpr double rate = 8000.0;
        // At 8 kHz, 800 samples is exactly one 100 ms block, so each call adds one short-term
        // value.
        constexpr int blockSize = 800;
        LoudnessMeter meter;
        meter.prepare (rate);
        Sine sine { rate, 1000.0 };

        // Ten minutes, the level changing every block, the reading noted after each block.
        std::vector<float> seen;
        for (int block = 0; block < 6000; ++block)
        {
            // The level cycles through 37 steps, so neighbouring values differ and a shifted copy
            // would show.
            const auto signal = sine.next (-20.0 - 0.5 * (block % 37), blockSize / rate);
            meter.process (signal.data(), signal.data(), blockSize);
            seen.push_back (meter.shortTermLufs);
        }

        EXPECT_EQ (meter.historyCount.load(), 6000);
        std::vector<float> history (10000, 1.0f);
        // Only the newest 3000 blocks, five minutes, are kept, oldest first, so history[i] is the
        // reading after block 3000 + i.
        ASSERT_EQ (meter.copyShortTermHistory (history.data(), 10000), 3000);
        for (int i = 0; i < 3000; ++i)
            ASSERT_EQ (history[(size_t) i], seen[(size_t) (3000 + i)]) << i;

        // A short buffer takes the newest values; five gives blocks 5995 to 5999.
        ASSERT_EQ (meter.copyShortTermHistory (history.data(), 5), 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (history[(size_t) i], seen[(size_t) (5995 + i)]);

        // A null buffer and a zero or negative count each copy nothing.
        EXPECT_EQ (meter.copyShortTermHistory (nullptr, 10), 0);
        EXPECT_EQ (meter.copyShortTermHistory (history.data(), 0), 0);
        EXPECT_EQ (meter.copyShortTermHistory (history.data(), -3), 0);
    }

    TEST (LoudnessMeter, IntegratedCoversTheLastHourAndRangeTheLastHalfHour)
    {
        constexpr double rate = 8000.0;
        LoudnessMeter meter;
        meter.prepare (rate);
        Sine sine { rate, 1000.0 };

        // Ten minutes of wide, loud material, then 61 minutes of a steady tone.
        for (int i = 0; i < 30; ++i)
        {
            // Calls of 4096 samples don't line up with the 800-sample blocks, so blocks close
            // partway through calls.
            feedStereo (meter, sine.next (-10.0, 10.0), 4096);
            feedStereo (meter, sine.next (-25.0, 10.0), 4096);
        }
        EXPECT_GT (meter.loudnessRangeLu.load(), 10.0f);

        // After 61 minutes the loud material has left both the last hour and the last half hour.
        // The integrated level then equals the steady tone and the range falls to 0.
        for (int minute = 0; minute < 61; ++minute)
            feedStereo (meter, sine.next (-30.0, 60.0), 4096);

        EXPECT_NEAR (meter.integratedLufs.load(), meter.momentaryLufs.load(), 0.01f);
        EXPECT_NEAR (meter.loudnessRangeLu.load(), 0.0f, 0.01f);
    }

    TEST (LoudnessMeter, InvalidSamplesCostOnlyTheBlockTheyFallIn)
    {
        Sine sine { 48000.0, 1000.0 };
        const auto clean = sine.next (-20.0, 10.0);
        auto broken = clean;
        // A NaN falls in the second second and an infinity in the sixth.
        broken[48000 + 10] = std::numeric_limits<float>::quiet_NaN();
        broken[5 * 48000 + 123] = std::numeric_limits<float>::infinity();

        LoudnessMeter reference, meter;
        reference.prepare (48000.0);
        meter.prepare (48000.0);
        reference.process (clean.data(), clean.data(), (int) clean.size());
        // One call for the whole signal, as a file loader makes it.
        meter.process (broken.data(), broken.data(), (int) broken.size());

        // The short windows cover the last 3 s, clear of both bad samples, so they match closely.
        // The integrated level loses two blocks, hence the 0.2 tolerance.
        EXPECT_NEAR (meter.momentaryLufs.load(), reference.momentaryLufs.load(), 0.01f);
        EXPECT_NEAR (meter.shortTermLufs.load(), reference.shortTermLufs.load(), 0.01f);
        EXPECT_NEAR (meter.integratedLufs.load(), reference.integratedLufs.load(), 0.2f);
        EXPECT_NEAR (meter.peakDb.load(), reference.peakDb.load(), 0.01f);
        EXPECT_NEAR (meter.maxPeakDb.load(), reference.maxPeakDb.load(), 0.01f);
        EXPECT_NEAR (meter.crestDb.load(), reference.crestDb.load(), 0.01f);
    }

    TEST (LoudnessMeter, PrepareStartsTheMeasurementOver)
    {
        LoudnessMeter meter;
        meter.prepare (48000.0);
        Sine sine { 48000.0, 1000.0 };
        feedStereo (meter, sine.next (-20.0, 8.0));
        // 8 s passes block 59, so a range value exists before the new prepare.
        ASSERT_GT (meter.loudnessRangeLu.load(), -100.0f);

        meter.prepare (44100.0);
        EXPECT_EQ (meter.getSampleRate(), 44100.0);
        expectNoReadings (meter);
    }

    TEST (LoudnessMeter, ProcessAllocatesNothing)
    {
        // The test is skipped where allocations can't be counted.
        if (! tessaron::test::AllocationCounter::available())
            GTEST_SKIP();

        LoudnessMeter meter;
        meter.prepare (48000.0);
        Sine sine { 48000.0, 1000.0 };
        const auto signal = sine.next (-20.0, 10.0);

        // Allocations and frees are counted from here on, covering block processing, a reset
        // honoured by a mono call, and a history copy.
        tessaron::test::AllocationCounter::Scope scope;
        // Long enough for the integrated and range evaluations, with a reset and a mono call.
        for (size_t start = 0; start + 512 <= signal.size(); start += 512)
            meter.process (signal.data() + start, signal.data() + start, 512);
        meter.requestReset();
        meter.process (signal.data(), nullptr, (int) signal.size());
        float history[16];
        meter.copyShortTermHistory (history, 16);

        EXPECT_EQ (scope.allocations(), 0);
        EXPECT_EQ (scope.frees(), 0);
    }
}
