#include "reference/ReferenceTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// MP3 files joined byte-wise from parts of other rates and channel counts, as podcasts and
// radio edits are made: read whole, at the highest rate and with the most channels among the
// parts, each part converted to that (a mono part on both sides).
namespace joinedmp3
{
    struct Part
    {
        double rate;
        int channels;
        double seconds;
        float level;
        const char* bitRate;
    };

    struct JoinCase
    {
        const char* name;
        std::vector<Part> parts;
    };

    void PrintTo (const JoinCase& c, std::ostream* out) { *out << c.name; }

    std::string joinName (const testing::TestParamInfo<JoinCase>& info) { return info.param.name; }

    /** The samples of each part's stereo frames the ffmpeg program's converter may make
        otherwise: it restarts at each change of rate or channels, drops the tail it holds, and
        takes the first frame after a change of rate at the rate before it (its decoder labels
        that frame so). A part's first frame and the converter's reach, in the part's samples. */
    constexpr int convertersTailInPart = 64;
    constexpr int firstFrameInPart = 1152;

    class ReferenceJoinedMp3 : public testing::TestWithParam<JoinCase>
    {
    protected:
        /** Each part encoded by the ffmpeg program, with its own ID3 tag and Info header, and
            the parts joined byte-wise. */
        void SetUp() override
        {
            std::vector<juce::File> mp3s;
            juce::int64 bytes = 0;
            const auto& parts = GetParam().parts;

            for (size_t i = 0; i < parts.size(); ++i)
            {
                const auto& part = parts[i];
                const auto name = "part" + juce::String ((int) i);
                auto audio = reftest::bursts (part.channels, (int) (part.seconds * part.rate), part.rate, (unsigned) i + 1);
                audio.applyGain (part.level);
                const auto wav = files.write (name + "-source", reftest::Kind::wav16, part.rate, audio);
                mp3s.push_back (files.convert (wav, name + ".mp3", { "-c:a", "libmp3lame", "-b:a", part.bitRate }));
                ASSERT_TRUE (mp3s.back().existsAsFile());

                partBytes.push_back (bytes);
                bytes += mp3s.back().getSize();
                rate = std::max (rate, part.rate);
                channels = std::max (channels, part.channels);
            }

            file = files.join ("joined.mp3", mp3s);
            partStarts = partStartsInWhole();
        }

        /** Where each part starts in the whole, and the whole's end: each part as many samples
            as the ffmpeg tools make of its frames in the joined file, converted on its own to
            the whole's rate and rounded up, as the ffmpeg program's converter rounds. */
        std::vector<juce::int64> partStartsInWhole() const
        {
            std::vector<juce::int64> decoded (partBytes.size(), 0);

            for (const auto& frame : reftest::decodedFramesOf (file))
                decoded[(size_t) (std::upper_bound (partBytes.begin(), partBytes.end(), frame.position) - partBytes.begin() - 1)] += frame.samples;

            std::vector<juce::int64> starts { 0 };

            for (size_t i = 0; i < decoded.size(); ++i)
            {
                EXPECT_GT (decoded[i], 0) << "part " << i;
                const auto from = (juce::int64) GetParam().parts[i].rate, to = (juce::int64) rate;
                starts.push_back (starts.back() + (decoded[i] * to + from - 1) / from);
            }

            return starts;
        }

        /** The ffmpeg program's decode of the joined file at the whole's rate, a mono part on
            both sides of a stereo whole. */
        juce::AudioBuffer<float> decodeWithFfmpeg() const
        {
            juce::StringArray options { "-ar", juce::String ((int) rate) };

            if (channels == 2)
                options.addArray ({ "-af", "pan=stereo|FL=FL+FC|FR=FR+FC" });

            double decodedRate = 0.0;
            auto decoded = files.decodeWithFfmpeg (file, decodedRate, {}, options);
            EXPECT_EQ (decodedRate, rate);
            return decoded;
        }

        juce::int64 length() const { return partStarts.back(); }

        /** As many samples of the whole as `count` samples of the part last, rounded up. */
        int inWhole (size_t part, int count) const
        {
            return (int) std::ceil (count * rate / GetParam().parts[part].rate);
        }

        /** Each part against the ffmpeg program's decode, but for the frames its converter
            makes otherwise at each joint; the parts after the first lie where the decode has
            them, as many samples later or earlier as the converter made more or fewer of the
            frames at the joints before. */
        void expectAsFfmpegDecodes (const juce::AudioBuffer<float>& whole, const juce::AudioBuffer<float>& decoded) const
        {
            ASSERT_EQ (whole.getNumChannels(), decoded.getNumChannels());
            juce::int64 shift = 0;

            for (size_t p = 0; p + 1 < partStarts.size(); ++p)
            {
                SCOPED_TRACE (testing::Message() << "part " << p);
                const auto from = partStarts[p] + (p > 0 ? inWhole (p, firstFrameInPart + convertersTailInPart) : 0);
                const auto to = partStarts[p + 1] - (p + 2 < partStarts.size() ? inWhole (p, convertersTailInPart) : 0);
                ASSERT_LT (from + 1024, to);

                if (p > 0)
                    shift = bestShift (whole, decoded, from, shift, inWhole (p, 2 * firstFrameInPart));

                ASSERT_LE (to + shift, decoded.getNumSamples());

                for (int c = 0; c < whole.getNumChannels(); ++c)
                    for (auto i = from; i < to; ++i)
                        ASSERT_NEAR (whole.getSample (c, (int) i), decoded.getSample (c, (int) (i + shift)), 1.0e-6f)
                            << "channel " << c << " sample " << i << " (" << i + shift << " in the decode)";
            }

            EXPECT_EQ (decoded.getNumSamples(), whole.getNumSamples() + shift);
        }

        /** The shift, within `reach` of the one before, at which the decode matches the whole's
            1024 samples from `from` best. */
        static juce::int64 bestShift (const juce::AudioBuffer<float>& whole, const juce::AudioBuffer<float>& decoded,
                                      juce::int64 from, juce::int64 around, int reach)
        {
            auto best = around;
            auto bestDifference = std::numeric_limits<float>::max();

            for (auto shift = around - reach; shift <= around + reach; ++shift)
            {
                if (from + shift < 0 || from + shift + 1024 > decoded.getNumSamples())
                    continue;

                float difference = 0.0f;

                for (int i = 0; i < 1024 && difference < bestDifference; ++i)
                    difference = std::max (difference, std::abs (whole.getSample (0, (int) from + i) - decoded.getSample (0, (int) (from + shift) + i)));

                if (difference < bestDifference)
                {
                    bestDifference = difference;
                    best = shift;
                }
            }

            return best;
        }

        reftest::Fixtures files;
        juce::File file;
        std::vector<juce::int64> partBytes;    // where each part starts in the file
        std::vector<juce::int64> partStarts;   // where each part starts in the whole, and the whole's end
        double rate = 0.0;
        int channels = 0;
    };

    TEST_P (ReferenceJoinedMp3, ReadsWholeAtTheHighestRateWithTheMostChannels)
    {
        juce::AudioFormatManager formats;
        registerReferenceFormats (formats);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, rate);
        EXPECT_EQ (reader->numChannels, (unsigned int) channels);
        EXPECT_EQ (reader->lengthInSamples, length());

        const auto whole = reftest::readAll (*reader);
        EXPECT_EQ (reader->lengthInSamples, length());
        ASSERT_EQ (whole.getNumSamples(), length());
        expectAsFfmpegDecodes (whole, decodeWithFfmpeg());
    }

    TEST_P (ReferenceJoinedMp3, AnalysisAndLoopsTakeInEveryPart)
    {
        const auto whole = reftest::readAll (file);
        ASSERT_EQ (whole.getNumSamples(), length());

        ReferenceFileLoader loader;
        const auto analysis = reftest::analyse (loader, file);
        ASSERT_TRUE (analysis.valid) << analysis.error;
        EXPECT_EQ (analysis.durationSeconds, (double) length() / rate);
        EXPECT_NEAR (analysis.loudnessLufs, reftest::ebur128Lufs (decodeWithFfmpeg(), rate), 0.1);

        // Each part's low tone shows in the overview where the part lies.
        for (size_t p = 0; p + 1 < partStarts.size(); ++p)
        {
            const auto middle = (double) (partStarts[p] + partStarts[p + 1]) / 2.0 / (double) length();
            EXPECT_GT (analysis.overviewMax[(size_t) (middle * 2048.0)], 0.15f * GetParam().parts[p].level) << "part " << p;
        }

        // Inside the first part, across each joint, deep in the last part, up to the end, and
        // back to the start.
        const auto d = analysis.durationSeconds;
        std::vector<double> starts { 0.3 };

        for (size_t p = 1; p + 1 < partStarts.size(); ++p)
            starts.push_back ((double) partStarts[p] / rate - 0.4);

        for (const auto start : { d * 0.8, d - 1.5, 0.0 })
            starts.push_back (start);

        for (const auto start : starts)
            EXPECT_EQ (reftest::loopDifference (loader, whole, rate, d, start, 1.0), "") << "loop from " << start << " s of " << d;
    }

    TEST_P (ReferenceJoinedMp3, ReadsAnywhereAsFromTheStartAndGoesStraightToTheEnd)
    {
        const auto counted = reftest::openCounted (file);
        auto* reader = counted.reader.get();
        ASSERT_NE (reader, nullptr);
        const auto whole = reftest::readAll (*reader);
        ASSERT_EQ (whole.getNumSamples(), length());

        constexpr int count = 4096;
        juce::AudioBuffer<float> read (channels, count);

        const auto expectRead = [&] (juce::int64 start)
        {
            SCOPED_TRACE (testing::Message() << "read at " << start);
            reader->read (&read, 0, count, start, true, true);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < count; ++i)
                    ASSERT_EQ (read.getSample (c, i), whole.getSample (c, (int) start + i)) << "channel " << c << ", sample " << start + i;
        };

        // Near the end, after a read near the start: the reader goes there, instead of
        // decoding everything before it again.
        expectRead (1000);
        counted.stream->bytesRead = 0;
        expectRead (length() - (juce::int64) (2.0 * rate));
        EXPECT_LT (counted.stream->bytesRead, file.getSize() / 5);

        // Backwards over every joint, and into each part: far enough into it that decoding
        // resumes among its first frames, near its start, and in the part before.
        for (auto p = partStarts.size() - 2; p > 0; --p)
            for (const auto start : { partStarts[p] + (juce::int64) (0.75 * rate), partStarts[p] + (juce::int64) (0.7 * rate),
                                      partStarts[p] + 3 * count,
                                      partStarts[p] - count / 2, (partStarts[p - 1] + partStarts[p]) / 2 })
                expectRead (start);
    }

    INSTANTIATE_TEST_SUITE_P (Joins, ReferenceJoinedMp3, testing::Values (
        // A jingle before a song.
        JoinCase { "mono22k_then_stereo44k", { { 22050.0, 1, 2.0, 0.3f, "64k" }, { 44100.0, 2, 30.0, 0.8f, "192k" } } },
        // A short second part: the first part's Info header, which states its length and
        // padding, is believed for the whole file.
        JoinCase { "stereo44k_then_stereo48k", { { 44100.0, 2, 25.0, 0.6f, "128k" }, { 48000.0, 2, 1.0, 0.9f, "128k" } } },
        // The same with a second part of the same rate: the first part's header alone would end the file.
        JoinCase { "stereo44k_then_stereo44k", { { 44100.0, 2, 25.0, 0.6f, "128k" }, { 44100.0, 2, 1.0, 0.9f, "128k" } } },
        // A mono part of a lower rate between two stereo ones.
        JoinCase { "stereo44k_mono22k_stereo44k", { { 44100.0, 2, 4.0, 0.5f, "128k" }, { 22050.0, 1, 3.0, 0.3f, "48k" },
                                                    { 44100.0, 2, 20.0, 0.7f, "128k" } } }), joinName);
}
