#include "reference/ReferenceTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string_view>

// What the loader accepts it plays as it measured it, and what it refuses is more than a few
// damaged frames: a file whose decoder refuses most of its packets is refused, not drawn and
// then looped as silence; a frame or two decoding far beyond full scale are silenced where
// they lie, in a file of any length, and only noise through a real share of a file refuses it.
namespace acceptedfiles
{
    constexpr double rate = 44100.0;

    /** Where a text first stands in the bytes (they must hold it). */
    size_t offsetOf (const juce::MemoryBlock& data, const char* text)
    {
        const auto at = std::string_view (static_cast<const char*> (data.getData()), data.getSize()).find (text);
        EXPECT_NE (at, std::string_view::npos) << text;
        return at;
    }

    /** Stereo pink noise of the given length and level, with a tremolo, as sox makes it. */
    juce::File pinkNoise (const reftest::Fixtures& files, const juce::String& name, double seconds, double volume)
    {
        const auto target = files.file (name + ".wav");
        EXPECT_TRUE (reftest::Fixtures::run ({ "sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", target.getFullPathName(),
                                               "synth", juce::String (seconds), "pinknoise", "vol", juce::String (volume), "tremolo", "3", "60" }));
        return target;
    }

    TEST (ReferenceAcceptedFiles, AFileWhoseDecoderRefusesMostOfItIsRefusedOrLoopsWhatWasMeasured)
    {
        reftest::Fixtures files;

        // Microsoft ADPCM with 256 bytes gone early in its data: every block after the cut
        // starts in the middle of one, and the decoder refuses most of them.
        const auto adpcm = files.convert (pinkNoise (files, "quiet", 12.0, 0.01), "adpcm.wav", { "-c:a", "adpcm_ms" });
        const auto cut = files.rewrite (adpcm, "cut.wav", [] (juce::MemoryBlock& data)
        {
            data.removeSection (offsetOf (data, "data") + 8 + 124, 256);
        });

        // AAC whose index has one packet's size a bit off: the packets after it in its chunk
        // are read from the wrong bytes.
        const auto aac = files.convert (pinkNoise (files, "loud", 12.0, 0.5), "aac.m4a", { "-c:a", "aac", "-b:a", "192k" });
        const auto withSize = [&] (int entry, int bit)
        {
            return files.rewrite (aac, "stsz-" + juce::String (entry) + "-" + juce::String (bit) + ".m4a", [=] (juce::MemoryBlock& data)
            {
                const auto sizes = offsetOf (data, "stsz") + 16;
                ASSERT_LT (entry, (int) juce::ByteOrder::bigEndianInt (static_cast<const char*> (data.getData()) + sizes - 4));
                data[sizes + 4 * (size_t) entry + 3 - (size_t) bit / 8] ^= (char) (1 << (bit % 8));
            });
        };

        ReferenceFileLoader loader;

        for (const auto& file : { cut, withSize (10, 3), withSize (250, 9) })
        {
            SCOPED_TRACE (file.getFileName());
            const auto analysis = reftest::analyse (loader, file);

            if (analysis.valid)
                EXPECT_EQ (reftest::differenceFromRead (loader, analysis), "");
            else
                EXPECT_EQ (analysis.error, juce::String (ReferenceFileLoader::unreadableText));
        }
    }

    //==============================================================================
    enum class Codec { mp3, aac };

    struct LoudFrameCase
    {
        const char* name;
        Codec codec;
        double seconds;
    };

    void PrintTo (const LoudFrameCase& c, std::ostream* out) { *out << c.name; }

    /** Reads bits of a packet from its first byte on, most significant first. */
    struct BitReader
    {
        const unsigned char* bytes;
        size_t position = 0;

        int take (int count)
        {
            int value = 0;

            for (int i = 0; i < count; ++i, ++position)
                value = (value << 1) | ((bytes[position / 8] >> (7 - position % 8)) & 1);

            return value;
        }
    };

    /** The bit where the first channel's global gain starts in an AAC packet that opens with
        a pair of channels sharing one long window, or -1. */
    int aacGlobalGainBit (const unsigned char* packet)
    {
        BitReader bits { packet };

        const auto element = bits.take (3);
        bits.take (4);   // the element's tag
        const auto commonWindow = bits.take (1);
        const auto reserved = bits.take (1);
        const auto sequence = bits.take (2);
        bits.take (1);   // window shape

        // A channel pair element, one window for both, not of eight short blocks.
        if (element != 1 || commonWindow != 1 || reserved != 0 || sequence == 2)
            return -1;

        const auto maxBands = bits.take (6);

        if (bits.take (1) != 0)   // prediction: no LC stream has it
            return -1;

        if (bits.take (2) == 1)   // a mid/side flag for each band
            bits.take (maxBands);

        return (int) bits.position;
    }

    /** The file with one frame in its middle made to decode far beyond full scale, breaking
        no rule of the stream: an MP3 granule's global gain set to 250, or an AAC channel's
        raised by one flipped bit (64 steps of 1.5 dB). */
    juce::File withLoudFrame (const reftest::Fixtures& files, const juce::File& clean, Codec codec)
    {
        const auto packets = reftest::packetsOf (clean);
        EXPECT_GT (packets.size(), (size_t) 100);

        return files.rewrite (clean, "loud-" + clean.getFileName(), [&] (juce::MemoryBlock& data)
        {
            auto* bytes = static_cast<unsigned char*> (data.getData());

            if (codec == Codec::mp3)
            {
                // MPEG-1 layer III without a checksum, stereo: the first granule's global gain
                // lies in side information bits 41 to 48.
                auto* frame = bytes + packets[packets.size() / 2].position;
                ASSERT_TRUE (frame[0] == 0xff && frame[1] == 0xfb && (frame[3] >> 6) != 3);
                frame[9] = (unsigned char) ((frame[9] & 0x80) | (250 >> 1));
                frame[10] = (unsigned char) (frame[10] & 0x7f);
                return;
            }

            for (auto p = packets.size() / 2; p < packets.size(); ++p)
            {
                auto* packet = bytes + packets[p].position;

                // A gain of 128 to 191, so that the raised one is still a gain.
                if (const auto at = aacGlobalGainBit (packet); at >= 0)
                {
                    BitReader bits { packet, (size_t) at };

                    if (const auto gain = bits.take (8); gain >= 128 && gain < 192)
                    {
                        packet[(at + 1) / 8] ^= (unsigned char) (0x80 >> ((at + 1) % 8));
                        return;
                    }
                }
            }

            FAIL() << "no frame to damage";
        });
    }

    class ReferenceLoudFrames : public testing::TestWithParam<LoudFrameCase> {};

    TEST_P (ReferenceLoudFrames, AreSilencedWhereTheyLieAndTheRestPlaysAsFfmpegDecodesIt)
    {
        const auto& c = GetParam();
        reftest::Fixtures files;
        auto music = reftest::bursts (2, (int) (c.seconds * rate), rate, 23);
        music.applyGain (0.5f);
        const auto wav = files.write ("music", reftest::Kind::wav16, rate, music);
        auto clean = files.file ("music.mp3");

        if (c.codec == Codec::mp3)
            ASSERT_TRUE (reftest::Fixtures::run ({ "lame", "--quiet", "-m", "j", "-b", "128", wav.getFullPathName(), clean.getFullPathName() }));
        else // without noise substitution, whose bands a loop from past the start decodes otherwise
            clean = files.convert (wav, "music.m4a", { "-c:a", "aac", "-b:a", "192k", "-aac_pns", "0" });

        const auto damaged = withLoudFrame (files, clean, c.codec);

        // The ffmpeg program plays it, a frame or two beyond the bound; the loader silences
        // those samples alone.
        double decodedRate = 0.0;
        auto expected = files.decodeWithFfmpeg (damaged, decodedRate);
        ASSERT_EQ (decodedRate, rate);
        int outOfBounds = 0;

        for (int ch = 0; ch < 2; ++ch)
            outOfBounds += SampleBounds::replaceOutOfBounds (expected.getWritePointer (ch), expected.getNumSamples());

        EXPECT_GT (outOfBounds, 0);
        EXPECT_LT (outOfBounds, 2 * 4096);

        ReferenceFileLoader loader;
        const auto analysis = reftest::analyse (loader, damaged);
        ASSERT_TRUE (analysis.valid) << analysis.error;

        // The ffmpeg program keeps an m4a's last frame whole, past where its edit list ends.
        const auto length = (int) std::llround (analysis.durationSeconds * rate);
        ASSERT_LE (length, expected.getNumSamples());
        ASSERT_GT (length, expected.getNumSamples() - 1024);
        EXPECT_EQ (reftest::loopDifference (loader, expected, rate, analysis.durationSeconds, 0.0, analysis.durationSeconds), "");
        EXPECT_EQ (reftest::differenceFromRead (loader, analysis), "");
    }

    INSTANTIATE_TEST_SUITE_P (Codecs, ReferenceLoudFrames, testing::Values (
        LoudFrameCase { "mp3Of6Seconds", Codec::mp3, 6.0 },
        LoudFrameCase { "mp3Of15Seconds", Codec::mp3, 15.0 },
        LoudFrameCase { "aacOf12Seconds", Codec::aac, 12.0 }),
        [] (const testing::TestParamInfo<LoudFrameCase>& param) { return std::string (param.param.name); });

    //==============================================================================
    TEST (ReferenceAcceptedFiles, OutOfBoundSamplesRefuseAFileOnlyThroughARealShareOfIt)
    {
        struct Case
        {
            double seconds;
            int places;   // of 300 samples each far beyond the bound, spread evenly; 0: everywhere
            bool refused;
        };

        const Case cases[] = { { 1.0, 2, false }, { 20.0, 12, false }, { 20.0, 60, true }, { 0.5, 0, true } };
        reftest::Fixtures files;
        ReferenceFileLoader loader;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.places << " places in " << c.seconds << " s");
            auto audio = reftest::bursts (2, (int) (c.seconds * rate), rate, 5);
            audio.applyGain (0.5f);

            if (c.places == 0)
                audio.applyGain (1.0e6f);

            for (int p = 0; p < c.places; ++p)
                for (int i = 0; i < 300; ++i)
                    audio.setSample (0, (int) ((p + 0.5) * audio.getNumSamples() / c.places) + i, 1.0e6f);

            const auto file = files.write (juce::String (c.places) + "-in-" + juce::String (c.seconds), reftest::Kind::wavFloat, rate, audio);
            const auto analysis = reftest::analyse (loader, file);

            if (c.refused)
                EXPECT_EQ (analysis.error, juce::String (ReferenceFileLoader::unreadableText));
            else
                EXPECT_EQ (reftest::differenceFromRead (loader, analysis), "");
        }
    }

    //==============================================================================
    /** A file of music with samples out of bounds in some of its stretches of 4096: `damaged`
        stretches spread evenly, each with `each` of them (or all its samples), and `last` in
        its last stretch. Stereo files hold them in the left channel but for the last of each
        stretch, which lies in the right. */
    struct StretchCase
    {
        const char* name;
        int channels;
        int length;
        int damaged;
        int each;
        int last;
        bool refused;
    };

    constexpr int stretch = 4096;
    constexpr int everySample = -1;

    /** Beyond the bound in every way a decoder may be: not a number, infinite, a little and far beyond. */
    float outOfBound (int index)
    {
        const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::nextafter (16.0f, 17.0f),
                                 -std::numeric_limits<float>::infinity(), std::nextafter (-16.0f, -17.0f),
                                 std::numeric_limits<float>::infinity(), 1.0e6f };
        return values[index % 6];
    }

    void putOutOfBounds (juce::AudioBuffer<float>& audio, int from, int count)
    {
        const auto length = std::min (stretch, audio.getNumSamples() - from);

        if (count == everySample)
        {
            for (int c = 0; c < audio.getNumChannels(); ++c)
                for (int i = 0; i < length; ++i)
                    audio.setSample (c, from + i, outOfBound (i));

            return;
        }

        const auto inRight = audio.getNumChannels() > 1 && count > 1 ? 1 : 0;

        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            const auto here = c == 0 ? count - inRight : (c == 1 ? inRight : 0);

            for (int j = 0; j < here; ++j)
                audio.setSample (c, from + (int) ((2 * j + 1) * (juce::int64) length / (2 * here)), outOfBound (j));
        }
    }

    TEST (ReferenceAcceptedFiles, TheStretchRuleHoldsOnBothSidesOfEachLimit)
    {
        // A stretch is damaged past one sample in 1,000 of those it holds (over both channels);
        // a file is refused past 8 damaged stretches that are past a tenth of them, or past half.
        const StretchCase cases[] = {
            // Out-of-bound samples in the last stretch of two, beside a damaged one: the file is
            // refused when it is damaged too. The last stretch of 2000 holds exactly one in 1,000.
            { "4 in a stretch (half of 2 damaged)",   1, 2 * stretch,        1, everySample, 4, false },
            { "5 in a stretch",                       1, 2 * stretch,        1, everySample, 5, true },
            { "8 in a stereo stretch, 7 + 1",         2, 2 * stretch,        1, everySample, 8, false },
            { "9 in a stereo stretch, 8 + 1",         2, 2 * stretch,        1, everySample, 9, true },
            { "2 in a last stretch of 2000",          1, stretch + 2000,     1, everySample, 2, false },
            { "3 in a last stretch of 2000",          1, stretch + 2000,     1, everySample, 3, true },
            // The whole file's share is a fifth (refused by a rule on the whole file) ...
            { "8 of 40 stretches",                    1, 40 * stretch,       8, everySample, 0, false },
            // ... and here 0.27 in 1,000 (accepted by it).
            { "9 of 40 stretches",                    1, 40 * stretch,       9, 5, 0, true },
            { "10 of 100 stretches",                  1, 100 * stretch,     10, everySample, 0, false },
            { "11 of 100 stretches",                  1, 100 * stretch,     11, 5, 0, true },
            // Half the samples, and 0.76 in 1,000: each against the rule on the whole file.
            { "4 of 8 stretches",                     1, 8 * stretch,        4, everySample, 0, false },
            { "5 of 8 stretches",                     1, 8 * stretch,        5, 5, 0, true },
        };

        reftest::Fixtures files;
        ReferenceFileLoader loader;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            auto audio = reftest::bursts (c.channels, c.length, rate, 7);
            audio.applyGain (0.5f);
            const auto stretches = (c.length + stretch - 1) / stretch;
            const auto spreadOver = c.last > 0 ? stretches - 1 : stretches;

            // Samples at the bound are inside it: a few in every stretch.
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 100; i < c.length; i += 512)
                    audio.setSample (ch, i, (i / 512) % 2 == 0 ? 16.0f : -16.0f);

            for (int k = 0; k < c.damaged; ++k)
                putOutOfBounds (audio, k * spreadOver / c.damaged * stretch, c.each);

            if (c.last > 0)
                putOutOfBounds (audio, (stretches - 1) * stretch, c.last);

            const auto file = files.write (juce::String (c.name).retainCharacters ("0123456789abcdefghijklmnopqrstuvwxyz"), reftest::Kind::wavFloat, rate, audio);
            const auto analysis = reftest::analyse (loader, file);

            if (c.refused)
            {
                EXPECT_EQ (analysis.error, juce::String (ReferenceFileLoader::unreadableText));
                continue;
            }

            if (! analysis.valid)
            {
                ADD_FAILURE() << "refused: " << analysis.error;
                continue;
            }

            // Played as written, the samples out of bounds silent.
            EXPECT_EQ (analysis.durationSeconds, c.length / rate);

            for (int ch = 0; ch < c.channels; ++ch)
                SampleBounds::replaceOutOfBounds (audio.getWritePointer (ch), c.length);

            EXPECT_EQ (reftest::loopDifference (loader, audio, rate, analysis.durationSeconds, 0.0, analysis.durationSeconds), "");
        }
    }
}
