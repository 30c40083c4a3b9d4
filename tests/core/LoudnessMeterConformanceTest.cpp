// The meter against the EBU's synthetic test signals and against libebur128.

#include "core/LoudnessMeter.h"

#include "core/GatingHistogram.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

namespace
{
    // Feeds LoudnessMeter programmes made of level segments, each a level in dB and a duration,
    // which a SegmentSchedule turns into one gain per sample. SineProgramme writes a 1 kHz sine at
    // those gains for the nine EBU Tech 3341 and 3342 cases, run at three sample rates and four
    // call sizes, and checks the meter's readings against each case's value and tolerance.
    // PinkNoiseProgramme writes seeded stereo pink noise for a 180.3 s programme that both the
    // meter and libebur128 measure. Their integrated, range, momentary and short-term readings
    // must agree, and a whole-programme GatingHistogram must repeat the meter's integrated
    // reading.
    struct Segment
    {
        double levelDb;
        double seconds;
    };

    /** The level steps of a programme: the gain of each sample in turn. */
    class SegmentSchedule
    {
    public:
        // Each duration is rounded to whole samples, so 20.1 s at 44100 Hz becomes 886410 samples;
        // the first segment starts at once.
        SegmentSchedule (double sampleRate, std::vector<Segment> segmentList)
            : segments (std::move (segmentList))
        {
            for (const auto& s : segments)
                segmentSamples.push_back ((std::int64_t) std::llround (s.seconds * sampleRate));
            startSegment (0);
        }

        std::int64_t totalSamples() const
        {
            return std::accumulate (segmentSamples.begin(), segmentSamples.end(), std::int64_t { 0 });
        }

        /** The gain of the next sample; false once every segment has played. */
        bool next (double& gainOut)
        {
            // Skips every finished segment, including any of zero samples, so a zero-length
            // segment plays nothing.
            while (segment < segments.size() && remaining == 0)
                startSegment (segment + 1);

            // Past the last segment the index stays at segments.size(), so this call and every
            // later one return false.
            if (segment >= segments.size())
                return false;

            gainOut = gain;
            --remaining;
            return true;
        }

    private:
        void startSegment (size_t index)
        {
            segment = index;
            if (segment < segments.size())
            {
                // Converts a peak level in dB to amplitude, so -23 dB gives 10^(-23/20) ≈ 0.0708.
                gain = std::pow (10.0, segments[segment].levelDb / 20.0);
                remaining = segmentSamples[segment];
            }
        }

        std::vector<Segment> segments;
        std::vector<std::int64_t> segmentSamples;
        size_t segment = 0;
        std::int64_t remaining = 0;
        double gain = 0.0;
    };

    /** A 1 kHz sine, the same in both channels, whose peak level steps through segments.
        One exact period of the sine is tabulated, so that hours of signal cost a table
        look-up per sample. */
    class SineProgramme
    {
    public:
        SineProgramme (double sampleRate, std::vector<Segment> segmentList)
            : schedule (sampleRate, std::move (segmentList))
        {
            // The rate is truncated to a whole number of samples per second before the period is
            // found.
            const auto rate = (long) sampleRate;
            // The table is one whole period: the rate divided by its gcd with 1000. 44100 Hz gives
            // 441 samples holding ten cycles, 48000 Hz gives 48 samples holding one cycle, and
            // 96000 Hz gives 96 samples.
            const auto period = rate / std::gcd (rate, 1000L);
            table.resize ((size_t) period);
            for (size_t i = 0; i < table.size(); ++i)
                table[i] = std::sin (2.0 * 3.14159265358979323846 * 1000.0 * (double) i / sampleRate);
        }

        std::int64_t totalSamples() const { return schedule.totalSamples(); }

        /** Writes up to n samples; returns how many (0 at the end). */
        int fill (float* destination, int n)
        {
            int written = 0;
            double gain = 0.0;
            while (written < n && schedule.next (gain))
            {
                destination[written++] = (float) (gain * table[tableIndex]);
                // Wraps the table index back to 0 after the last entry, so the phase runs on
                // unbroken across calls and segments.
                tableIndex = tableIndex + 1 == table.size() ? 0 : tableIndex + 1;
            }
            return written;
        }

    private:
        SegmentSchedule schedule;
        std::vector<double> table;
        size_t tableIndex = 0;
    };

    //==============================================================================
    enum Reading { momentary, shortTerm, integrated, loudnessRange };

    struct Expectation
    {
        Reading reading;
        float value;
        float tolerance;
    };

    struct ConformanceCase
    {
        const char* name;
        std::vector<Segment> segments;
        std::vector<Expectation> expectations;
    };

    const std::vector<ConformanceCase>& conformanceCases()
    {
        static const std::vector<ConformanceCase> cases {
            { "Tech3341Case1", { { -23.0, 20.0 } },
              { { momentary, -23.0f, 0.1f }, { shortTerm, -23.0f, 0.1f }, { integrated, -23.0f, 0.1f } } },
            { "Tech3341Case2", { { -33.0, 20.0 } },
              { { momentary, -33.0f, 0.1f }, { shortTerm, -33.0f, 0.1f }, { integrated, -33.0f, 0.1f } } },
            { "Tech3341Case3", { { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 } },
              { { integrated, -23.0f, 0.1f } } },
            { "Tech3341Case4", { { -72.0, 10.0 }, { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 }, { -72.0, 10.0 } },
              { { integrated, -23.0f, 0.1f } } },
            { "Tech3341Case5", { { -26.0, 20.0 }, { -20.0, 20.1 }, { -26.0, 20.0 } },
              { { integrated, -23.0f, 0.1f } } },
            { "Tech3342Case1", { { -20.0, 20.0 }, { -30.0, 20.0 } },
              { { loudnessRange, 10.0f, 1.0f } } },
            { "Tech3342Case2", { { -20.0, 20.0 }, { -15.0, 20.0 } },
              { { loudnessRange, 5.0f, 1.0f } } },
            { "Tech3342Case3", { { -40.0, 20.0 }, { -20.0, 20.0 } },
              { { loudnessRange, 20.0f, 1.0f } } },
            { "Tech3342Case4", { { -50.0, 20.0 }, { -35.0, 20.0 }, { -20.0, 20.0 }, { -35.0, 20.0 }, { -50.0, 20.0 } },
              { { loudnessRange, 15.0f, 1.0f } } },
        };
        return cases;
    }

    // Each reading is read from its atomic once the last call has returned.
    float readingOf (const LoudnessMeter& meter, Reading reading)
    {
        switch (reading)
        {
            case momentary:     return meter.momentaryLufs.load();
            case shortTerm:     return meter.shortTermLufs.load();
            case integrated:    return meter.integratedLufs.load();
            case loudnessRange: return meter.loudnessRangeLu.load();
        }
        return 0.0f;
    }

    const char* nameOf (Reading reading)
    {
        switch (reading)
        {
            case momentary:     return "momentary";
            case shortTerm:     return "short-term";
            case integrated:    return "integrated";
            case loudnessRange: return "loudness range";
        }
        return "";
    }

    using ConformanceParam = std::tuple<size_t, double, int>; // case index, sample rate, call size

    class LoudnessMeterConformance : public testing::TestWithParam<ConformanceParam> {};

    TEST_P (LoudnessMeterConformance, ReadsTheReferenceLevels)
    {
        const auto& [caseIndex, sampleRate, callSize] = GetParam();
        const auto& testCase = conformanceCases()[caseIndex];

        SineProgramme programme (sampleRate, testCase.segments);
        LoudnessMeter meter;
        meter.prepare (sampleRate);

        // A call size of 1 drives the meter one sample per call, and 4096 in long runs; the sine
        // signal is the same at every size.
        std::vector<float> buffer ((size_t) callSize);
        for (;;)
        {
            const int n = programme.fill (buffer.data(), callSize);
            if (n == 0)
                break;
            // The same samples are passed as both left and right, since the sine is identical in
            // both channels.
            meter.process (buffer.data(), buffer.data(), n);
        }

        for (const auto& e : testCase.expectations)
            EXPECT_NEAR (readingOf (meter, e.reading), e.value, e.tolerance) << nameOf (e.reading);
    }

    // 9 cases × 3 rates × 4 call sizes give 108 tests, each named like
    // Tech3341Case1_44100Hz_Calls64.
    INSTANTIATE_TEST_SUITE_P (EbuTestSignals, LoudnessMeterConformance,
                              testing::Combine (testing::Range<size_t> (0, 9),
                                                testing::Values (44100.0, 48000.0, 96000.0),
                                                testing::Values (1, 64, 480, 4096)),
                              [] (const testing::TestParamInfo<ConformanceParam>& paramInfo)
                              {
                                  return std::string (conformanceCases()[std::get<0> (paramInfo.param)].name)
                                         + "_" + std::to_string ((int) std::get<1> (paramInfo.param)) + "Hz"
                                         + "_Calls" + std::to_string (std::get<2> (paramInfo.param));
                              });

    //==============================================================================
    /** Seeded stereo pink noise (independent channels) with a level per segment. */
    class PinkNoiseProgramme
    {
    public:
        PinkNoiseProgramme (double sampleRate, std::vector<Segment> segmentList, std::uint64_t seed)
            : schedule (sampleRate, std::move (segmentList)), state (seed)
        {
        }

        int fill (float* left, float* right, int n)
        {
            int written = 0;
            double gain = 0.0;
            while (written < n && schedule.next (gain))
            {
                left[written] = (float) (gain * filters[0].next (white()));
                right[written] = (float) (gain * filters[1].next (white()));
                ++written;
            }
            return written;
        }

    private:
        // Six one-pole sections plus a one-sample-delayed term, summed and scaled by 0.11, shape
        // white noise towards a pink spectrum of -3 dB per octave.
        struct PinkFilter
        {
            // Each channel has its own filter state, and each sample of each channel takes a fresh
            // white value, so left and right are independent.
            double b[7] {};

            double next (double w)
            {
                b[0] = 0.99886 * b[0] + w * 0.0555179;
                b[1] = 0.99332 * b[1] + w * 0.0750759;
                b[2] = 0.96900 * b[2] + w * 0.1538520;
                b[3] = 0.86650 * b[3] + w * 0.3104856;
                b[4] = 0.55000 * b[4] + w * 0.5329522;
                b[5] = -0.7616 * b[5] - w * 0.0168980;
                const double pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362;
                b[6] = w * 0.115926;
                return pink * 0.11;
            }
        };

        double white()
        {
            // xorshift64*: fast, and the same on every machine.
            state ^= state >> 12;
            state ^= state << 25;
            state ^= state >> 27;
            // The shift keeps the top 53 bits of the scrambled state; scaling by 2 / 2^53 and
            // subtracting 1 gives a double in the range -1 up to, but not including, 1.
            const auto bits = (state * 0x2545F4914F6CDD1DULL) >> 11;
            return (double) bits * (2.0 / 9007199254740992.0) - 1.0;
        }

        SegmentSchedule schedule;
        PinkFilter filters[2];
        std::uint64_t state;
    };

    class LoudnessMeterAgreement : public testing::TestWithParam<double> {};

    TEST_P (LoudnessMeterAgreement, MatchesLibebur128OnPinkNoiseProgramme)
    {
        const double sampleRate = GetParam();

        // 180.3 s: the last block is the tenth gating push, so the final integrated
        // reading covers the whole programme, as the reference's does. The reference
        // takes a short-term value per second for the range, this meter ten, so the
        // loudest and the quietest gated segments are long enough for both range
        // percentiles to fall inside them rather than on a level change.
        const std::vector<Segment> segments {
            { -20.0, 20.0 }, { -14.0, 15.0 }, { -31.0, 30.0 }, { -24.0, 20.0 }, { -90.0, 10.0 },
            { -12.0, 30.0 }, { -45.0, 15.0 }, { -18.0, 20.0 }, { -27.0, 20.3 },
        };

        // A fixed seed, so every run and every machine measures the same noise.
        PinkNoiseProgramme programme (sampleRate, segments, 0x5eed1234abcdULL);
        LoudnessMeter meter;
        meter.prepare (sampleRate);
        GatingHistogram wholeProgramme;
        meter.setProgrammeHistogram (&wholeProgramme);

        // The reference measures two channels at the same rate, with momentary, short-term,
        // integrated and range modes switched on.
        auto* reference = ebur128_init (2, (unsigned long) sampleRate, EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA);
        ASSERT_NE (reference, nullptr);

        constexpr int chunk = 4096;
        std::vector<float> left (chunk), right (chunk), interleaved (2 * chunk);
        for (;;)
        {
            const int n = programme.fill (left.data(), right.data(), chunk);
            if (n == 0)
                break;

            meter.process (left.data(), right.data(), n);

            // libebur128 takes interleaved frames, so each chunk is copied as left, right, left,
            // right.
            for (int i = 0; i < n; ++i)
            {
                interleaved[(size_t) (2 * i)] = left[(size_t) i];
                interleaved[(size_t) (2 * i + 1)] = right[(size_t) i];
            }
            ASSERT_EQ (ebur128_add_frames_float (reference, interleaved.data(), (size_t) n), EBUR128_SUCCESS);
        }

        double referenceIntegrated = 0.0, referenceRange = 0.0, referenceMomentary = 0.0, referenceShortTerm = 0.0;
        ASSERT_EQ (ebur128_loudness_global (reference, &referenceIntegrated), EBUR128_SUCCESS);
        ASSERT_EQ (ebur128_loudness_range (reference, &referenceRange), EBUR128_SUCCESS);
        ASSERT_EQ (ebur128_loudness_momentary (reference, &referenceMomentary), EBUR128_SUCCESS);
        ASSERT_EQ (ebur128_loudness_shortterm (reference, &referenceShortTerm), EBUR128_SUCCESS);
        ebur128_destroy (&reference);

        // The integrated reading has to match to 0.05 LU and the range to 0.5 LU, the looser
        // tolerance because the two take different numbers of short-term values per second.
        EXPECT_NEAR (meter.integratedLufs.load(), referenceIntegrated, 0.05);
        // Under an hour the whole-programme histogram gives the meter's own reading.
        EXPECT_NEAR (wholeProgramme.integratedLufs(), meter.integratedLufs.load(), 1.0e-3);
        EXPECT_NEAR (meter.loudnessRangeLu.load(), referenceRange, 0.5);
        // The programme ends on a block boundary, so the windows cover the same samples.
        EXPECT_NEAR (meter.momentaryLufs.load(), referenceMomentary, 0.05);
        EXPECT_NEAR (meter.shortTermLufs.load(), referenceShortTerm, 0.05);
    }

    INSTANTIATE_TEST_SUITE_P (SampleRates, LoudnessMeterAgreement, testing::Values (44100.0, 48000.0, 96000.0),
                              [] (const testing::TestParamInfo<double>& paramInfo)
                              { return std::to_string ((int) paramInfo.param) + "Hz"; });
}
