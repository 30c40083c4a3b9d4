#include "reference/ReferenceTestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// FLAC files appended one to another (`cat a.flac b.flac`: takes joined by hand, a recorder
// that began its stream again), and FLAC whose start was lost. Each frame's header tells its
// place and shape: the parts play one after another as libFLAC plays them, each from its first
// whole frame; where one of another rate, channel count or sample size follows, the first
// alone plays, whole.
namespace flacparts
{
    using reftest::Kind;

    struct Encoding
    {
        double rate;
        int channels;
        int bits;
        double seconds;
        juce::StringArray options;      // the flac program's
        bool byFfmpeg = false;          // the ffmpeg program's encoder instead
        double cutAt = 0.0;             // then cut by stream copy from there
    };

    struct JoinCase
    {
        const char* name;
        std::vector<Encoding> parts;
        int played;                     // parts the whole plays
    };

    void PrintTo (const JoinCase& c, std::ostream* out) { *out << c.name; }

    /** Music (bursts over a low tone), encoded as asked. */
    juce::File encode (const reftest::Fixtures& files, const juce::String& name, const Encoding& e, unsigned seed)
    {
        auto audio = reftest::bursts (e.channels, (int) (e.seconds * e.rate), e.rate, seed);
        audio.applyGain (0.5f);
        const auto wav = files.write (name + "-source", e.bits == 16 ? Kind::wav16 : Kind::wav24, e.rate, audio);
        auto flac = files.file (name + ".flac");

        if (e.byFfmpeg)
        {
            flac = files.convert (wav, flac.getFileName(), { "-c:a", "flac" });
        }
        else
        {
            juce::StringArray command { "flac", "-s", "-f" };
            command.addArray (e.options);
            command.addArray ({ "-o", flac.getFullPathName(), wav.getFullPathName() });

            if (! reftest::Fixtures::run (command))
                return {};
        }

        if (e.cutAt > 0.0)
            return files.convert (flac, name + "-cut.flac", { "-c", "copy" }, { "-ss", juce::String (e.cutAt) });

        return flac;
    }

    /** The buffers one after another. */
    juce::AudioBuffer<float> concatenated (const std::vector<juce::AudioBuffer<float>>& parts)
    {
        int length = 0;

        for (const auto& part : parts)
            length += part.getNumSamples();

        juce::AudioBuffer<float> whole (parts.front().getNumChannels(), length);
        int at = 0;

        for (const auto& part : parts)
        {
            for (int c = 0; c < whole.getNumChannels(); ++c)
                whole.copyFrom (c, at, part, c, 0, part.getNumSamples());

            at += part.getNumSamples();
        }

        return whole;
    }

    /** The whole file through the loader's formats: its length at open, what it reads, and the
        same again after jumps near the joins, back and to the start. */
    void expectReadAs (const juce::File& file, const juce::AudioBuffer<float>& expected, const std::vector<int>& joins)
    {
        juce::AudioFormatManager formats;
        registerReferenceFormats (formats);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, expected.getNumSamples()) << "at open";
        const auto read = reftest::readAll (*reader);
        ASSERT_EQ (reftest::howTheReadDiffers (read, expected, 0.0f), "");

        std::vector<int> places { read.getNumSamples() * 3 / 4, read.getNumSamples() / 3, 0 };

        for (const auto join : joins)
            places.insert (places.begin(), std::max (0, join - 20000));

        for (const auto start : places)
        {
            juce::AudioBuffer<float> again (read.getNumChannels(), std::min (40000, read.getNumSamples() - start));
            reader->read (&again, 0, again.getNumSamples(), start, true, true);

            for (int c = 0; c < again.getNumChannels(); ++c)
                for (int i = 0; i < again.getNumSamples(); ++i)
                    ASSERT_EQ (again.getSample (c, i), read.getSample (c, start + i)) << "read again from " << start << ", sample " << start + i;
        }

        // What the loader measures and loops is that read, across the join too.
        ReferenceFileLoader loader;
        const auto analysis = reftest::analyse (loader, file);
        ASSERT_TRUE (analysis.valid) << analysis.error;
        EXPECT_EQ (analysis.durationSeconds, read.getNumSamples() / reader->sampleRate);

        for (const auto join : joins)
            EXPECT_EQ (reftest::loopDifference (loader, read, reader->sampleRate, analysis.durationSeconds,
                                                std::max (0.0, join / reader->sampleRate - 1.0), 2.0), "");
    }

    class ReferenceAppendedFlac : public testing::TestWithParam<JoinCase> {};

    TEST_P (ReferenceAppendedFlac, PlaysItsPartsOneAfterAnotherWhileTheyShareTheFirstsShape)
    {
        const auto& c = GetParam();
        reftest::Fixtures files;
        std::vector<juce::File> parts;
        std::vector<juce::AudioBuffer<float>> decoded;
        std::vector<int> joins;
        int at = 0;

        for (size_t p = 0; p < c.parts.size(); ++p)
        {
            const auto& e = c.parts[p];
            parts.push_back (encode (files, "part" + juce::String ((int) p), e, (unsigned) p + 1));
            ASSERT_TRUE (parts.back().existsAsFile());

            if ((int) p < c.played)
            {
                // libFLAC reads each part alone, from its first frame.
                decoded.push_back (files.decodeWithLibflac (parts.back(), e.channels, e.bits));
                ASSERT_GT (decoded.back().getNumSamples(), 0);
                at += decoded.back().getNumSamples();
                joins.push_back (at);
            }
        }

        joins.pop_back();

        expectReadAs (files.join ("joined.flac", parts), concatenated (decoded), joins);
    }

    const juce::StringArray blocks1152 { "-0" };
    const juce::StringArray blocks4096 { "-5" };

    // clang-format off
    INSTANTIATE_TEST_SUITE_P (Joins, ReferenceAppendedFlac, testing::Values (
        JoinCase { "sameShape_flac0_then_flac5_16bit_44k_stereo", { { 44100.0, 2, 16, 4.0, blocks1152 }, { 44100.0, 2, 16, 3.0, blocks4096 } }, 2 },
        JoinCase { "sameShape_ffmpeg_then_flac8_24bit_48k_stereo", { { 48000.0, 2, 24, 3.0, {}, true }, { 48000.0, 2, 24, 4.0, { "-8" } } }, 2 },
        JoinCase { "sameShape_three_16bit_22k_mono", { { 22050.0, 1, 16, 2.0, blocks4096 }, { 22050.0, 1, 16, 3.0, blocks1152 }, { 22050.0, 1, 16, 2.0, blocks4096 } }, 3 },
        JoinCase { "sameShape_wholeThenACutFromTheMiddle_16bit_44k", { { 44100.0, 2, 16, 3.0, blocks4096 }, { 44100.0, 2, 16, 8.0, blocks4096, false, 3.3 } }, 2 },
        JoinCase { "sameShape_aCutThenAWhole_24bit_96k_stereo", { { 96000.0, 2, 24, 6.0, blocks4096, false, 2.1 }, { 96000.0, 2, 24, 2.0, blocks4096 } }, 2 },
        // A 24-bit file of 1,152-sample blocks at 48 kHz, then one of 16 bits at 44.1 kHz in
        // blocks of the same size, of 4,096, or of 4,608 (the ffmpeg program's encoder).
        JoinCase { "otherShape_24bit48k_then_16bit44k_blocks1152", { { 48000.0, 2, 24, 4.0, { "--blocksize=1152" } }, { 44100.0, 2, 16, 4.0, blocks1152 } }, 1 },
        JoinCase { "otherShape_24bit48k_then_16bit44k_blocks4096", { { 48000.0, 2, 24, 4.0, { "--blocksize=1152" } }, { 44100.0, 2, 16, 4.0, { "-3" } } }, 1 },
        JoinCase { "otherShape_16bit48k_then_24bit48k_ffmpeg", { { 48000.0, 2, 16, 3.0, blocks4096 }, { 48000.0, 2, 24, 3.0, {}, true } }, 1 },
        JoinCase { "otherShape_stereo_then_mono_then_stereo", { { 44100.0, 2, 16, 3.0, blocks4096 }, { 44100.0, 1, 16, 3.0, blocks4096 }, { 44100.0, 2, 16, 3.0, blocks4096 } }, 1 }),
        [] (const testing::TestParamInfo<JoinCase>& param) { return std::string (param.param.name); });
    // clang-format on

    // A FLAC whose first bytes were lost to zeros (a damaged disk, a recovered file): its
    // STREAMINFO and first frames are gone. Every intact frame reads, from the first on, as
    // libFLAC reads it; zeros over the metadata alone cost nothing.
    TEST (ReferenceFlacLostStart, EveryIntactFrameReadsFromTheFirstOn)
    {
        reftest::Fixtures files;
        const auto clean = encode (files, "clean", { 48000.0, 2, 24, 12.0, { "--blocksize=1152" } }, 9);
        ASSERT_TRUE (clean.existsAsFile());
        const auto cleanRead = reftest::readAll (clean);
        ASSERT_EQ (cleanRead.getNumSamples(), 12 * 48000);

        const auto firstFrame = reftest::packetsOf (clean).front().position;

        for (const auto zeros : { (juce::int64) 65536, (juce::int64) 200000, firstFrame })
        {
            SCOPED_TRACE (std::to_string (zeros) + " bytes zeroed");
            const auto damaged = files.rewrite (clean, "zeroed" + juce::String (zeros) + ".flac", [zeros] (juce::MemoryBlock& data)
            {
                std::memset (data.getData(), 0, (size_t) zeros);
            });

            const auto tools = files.decodeWithLibflac (damaged, 2, 24);

            // The ffmpeg program moves the frames to the start too, but gives up behind 128 kB of zeros.
            if (zeros < 131072)
            {
                double rate = 0.0;
                ASSERT_EQ (reftest::howTheReadDiffers (files.decodeWithFfmpeg (damaged, rate), tools, 0.0f), "");
            }

            if (zeros == firstFrame)
            {
                ASSERT_EQ (reftest::howTheReadDiffers (tools, cleanRead, 0.0f), "");
            }

            expectReadAs (damaged, tools, {});
        }
    }
}
