#include "reference/ReferenceTestFiles.h"

#include <gtest/gtest.h>

// Loops anywhere in a compressed file: the decoder jumps close to the loop instead of decoding
// from the start, and what it gives is still exactly what a decode from the start gives.
namespace seektest
{
    struct SeekCase
    {
        const char* name;
        const char* extension;
        double rate;
        juce::StringArray options;   // for the ffmpeg program
    };

    std::string caseName (const testing::TestParamInfo<SeekCase>& info) { return info.param.name; }

    class ReferenceSeekTest : public testing::TestWithParam<SeekCase>
    {
    protected:
        /** 40 s of noise in bursts, which keeps lossy encoders busy with every trick they
            have (their onsets switch block sizes), encoded by the ffmpeg program. */
        juce::File encode()
        {
            const auto& c = GetParam();
            const auto source = reftest::bursts (2, (int) (c.rate * 40.0), c.rate, 11);
            const auto wav = files.write ("noise", reftest::Kind::wav16, c.rate, source);
            return files.convert (wav, juce::String ("noise") + c.extension, c.options);
        }

        reftest::Fixtures files;
    };

    TEST_P (ReferenceSeekTest, LoopsAnywhereEqualADecodeFromTheStart)
    {
        const auto file = encode();
        ASSERT_TRUE (file.existsAsFile());
        const auto whole = reftest::readAll (file);
        ASSERT_GT (whole.getNumSamples(), 0);
        const auto rate = GetParam().rate;

        ReferenceFileLoader loader;
        const auto analysis = reftest::analyse (loader, file);
        ASSERT_TRUE (analysis.valid) << analysis.error;
        const auto d = analysis.durationSeconds;
        ASSERT_EQ ((juce::int64) std::llround (d * rate), (juce::int64) whole.getNumSamples());

        // Forwards and backwards, far and near, up to the file's last sample with the encoder's
        // padding gone.
        const double starts[] = { d - 3.3, d * 0.5 + 0.37, 0.0, d * 0.5 + 2.9, d * 0.25, d - 1.0 / rate - 2.0 };

        for (const auto start : starts)
            EXPECT_EQ (reftest::loopDifference (loader, whole, rate, d, start, 3.0), "") << "loop from " << start << " s of " << d;
    }

    TEST_P (ReferenceSeekTest, ReadNearTheEndReadsOnlyTheBytesAroundIt)
    {
        const auto file = encode();
        ASSERT_TRUE (file.existsAsFile());

        const auto [reader, stream] = reftest::openCounted (file);
        ASSERT_NE (reader, nullptr);

        // Once through, as the analysis reads it; then back near the start and on to the end.
        const auto whole = reftest::readAll (*reader);
        ASSERT_GT (whole.getNumSamples(), 0);

        juce::AudioBuffer<float> part (2, 4096);
        reader->read (&part, 0, 4096, 1000, true, true);
        stream->bytesRead = 0;
        const auto start = reader->lengthInSamples - (juce::int64) (2.0 * GetParam().rate);
        reader->read (&part, 0, 4096, start, true, true);

        EXPECT_LT (stream->bytesRead, file.getSize() / 5);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 4096; ++i)
                ASSERT_EQ (part.getSample (ch, i), whole.getSample (ch, (int) start + i)) << ch << " " << i;
    }

    TEST (ReferenceSeekVorbis, PagesThatMisstateTheirPositionsAreNotJumpedBy)
    {
        // Packets copied three times over into one stream: at each seam the pages' positions
        // part from the samples decoded, so loops past it must not trust them.
        constexpr double rate = 16000.0;
        reftest::Fixtures files;
        const auto wav = files.write ("bursts", reftest::Kind::wav16, rate, reftest::bursts (2, (int) (10.0 * rate), rate, 5));
        const auto once = files.convert (wav, "once.ogg", { "-c:a", "libvorbis", "-q:a", "3" });
        const auto file = files.convert (once, "thrice.ogg", { "-c", "copy" }, { "-stream_loop", "2" });
        ASSERT_TRUE (file.existsAsFile());
        const auto whole = reftest::readAll (file);
        ASSERT_GT (whole.getNumSamples(), (int) (29.0 * rate));

        ReferenceFileLoader loader;
        const auto analysis = reftest::analyse (loader, file);
        ASSERT_TRUE (analysis.valid) << analysis.error;

        for (const auto start : { 25.0, 12.5, 21.0 })
        {
            SCOPED_TRACE (testing::Message() << "loop from " << start << " s");
            loader.requestLoop (start, start + 2.0, 0.0);
            const auto loop = reftest::waitForLoop (loader);
            ASSERT_NE (loop, nullptr);
            const auto first = (int) (rate * start);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < loop->audio.getNumSamples(); ++i)
                    ASSERT_EQ (loop->audio.getSample (ch, i), whole.getSample (ch, first + i)) << "channel " << ch << ", sample " << first + i;
        }
    }

    INSTANTIATE_TEST_SUITE_P (Codecs, ReferenceSeekTest, testing::Values (
        // Low bit rates draw most on the MP3 bit reservoir, which a jump leaves empty.
        SeekCase { "mp3_16k_24kbps",  ".mp3",  16000.0, { "-c:a", "libmp3lame", "-b:a", "24k" } },
        SeekCase { "mp3_44k_vbr",     ".mp3",  44100.0, { "-c:a", "libmp3lame", "-q:a", "6" } },
        // Layer II as broadcast archives keep it, named .mp3.
        SeekCase { "mp2_in_mp3_48k",  ".mp3",  48000.0, { "-c:a", "mp2", "-b:a", "192k", "-f", "mp2" } },
        // Noise substitution draws on the decoder's random generator, whose state depends on
        // everything decoded before: those bands are exact only from the start.
        SeekCase { "aac_22k",         ".m4a",  22050.0, { "-c:a", "aac", "-b:a", "48k", "-aac_pns", "0" } },
        SeekCase { "alac_16k",        ".m4a",  16000.0, { "-c:a", "alac" } },
        SeekCase { "flac_16k",        ".flac", 16000.0, { "-c:a", "flac" } },
        SeekCase { "vorbis_16k",      ".ogg",  16000.0, { "-c:a", "libvorbis", "-q:a", "2" } }), caseName);
}
