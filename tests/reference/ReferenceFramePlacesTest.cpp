#include "reference/ReferenceTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Where each decoded frame lies in files as people make and damage them: a FLAC cut by stream
// copy (its first frame is not the stream's first), an m4a that lost a run of packets or its
// first, an MP3 joined with a tag between its parts. Each read as the format's own decoder
// reads it, with the length at open equal to what is read, and reads after the first pass
// jumping only to the bytes around them.
namespace frameplaces
{
    /** Empty when `read` from `first` on equals `expected` from `expectedFirst` on for
        `count` samples in every channel (within `tolerance`), else the first sample that differs. */
    std::string difference (const juce::AudioBuffer<float>& read, int first, const juce::AudioBuffer<float>& expected,
                            int expectedFirst, int count, float tolerance = 0.0f)
    {
        if (read.getNumChannels() != expected.getNumChannels())
            return "channels differ";

        if (first + count > read.getNumSamples() || expectedFirst + count > expected.getNumSamples())
            return "too short";

        for (int c = 0; c < read.getNumChannels(); ++c)
            for (int i = 0; i < count; ++i)
                if (std::abs (read.getSample (c, first + i) - expected.getSample (c, expectedFirst + i)) > tolerance)
                    return "channel " + std::to_string (c) + ", sample " + std::to_string (first + i) + " differs";

        return {};
    }

    std::string difference (const juce::AudioBuffer<float>& read, const juce::AudioBuffer<float>& expected)
    {
        if (read.getNumSamples() != expected.getNumSamples())
            return std::to_string (read.getNumSamples()) + " samples read, not " + std::to_string (expected.getNumSamples());

        return difference (read, 0, expected, 0, read.getNumSamples());
    }

    /** After a whole first pass, reads a second at each part of the file: each as the whole
        read has it (within `tolerance`), and from the bytes around it (a jump) rather than
        from the start. */
    void expectJumpsNearby (const juce::File& file, const juce::AudioBuffer<float>& whole, std::initializer_list<double> places,
                            float tolerance = 0.0f)
    {
        const auto counted = reftest::openCounted (file);
        ASSERT_NE (counted.reader, nullptr);
        const auto first = reftest::readAll (*counted.reader);
        ASSERT_EQ (difference (first, whole), "");
        const auto second = (int) counted.reader->sampleRate;

        for (const auto place : places)
        {
            const auto start = (int) (place * whole.getNumSamples());
            juce::AudioBuffer<float> part ((int) counted.reader->numChannels, second);
            counted.stream->bytesRead = 0;
            counted.reader->read (&part, 0, second, start, true, true);
            EXPECT_EQ (difference (part, 0, whole, start, second, tolerance), "") << "read at " << place;
            EXPECT_LT (counted.stream->bytesRead, file.getSize() / 5) << "read at " << place;
        }
    }

    /** The file through the loader's formats: its length at open, and the whole read. */
    juce::AudioBuffer<float> readExpectingLength (const juce::File& file, juce::int64 length)
    {
        juce::AudioFormatManager formats;
        registerReferenceFormats (formats);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
        {
            ADD_FAILURE() << "no reader";
            return {};
        }

        EXPECT_EQ (reader->lengthInSamples, length) << "at open";
        return reftest::readAll (*reader);
    }

    //==============================================================================
    // FLAC trimmed by stream copy (`ffmpeg -ss ... -c copy`): the frames keep the numbers they
    // had in the whole file, so the first read is not the stream's first.
    struct CutCase
    {
        const char* name;
        double seconds;
        double cutAt;
        double rate;
        int channels;
        int bits;
        double keep = 0.0;    // seconds kept from the cut on, 0 for all
    };

    void PrintTo (const CutCase& c, std::ostream* out) { *out << c.name; }

    class ReferenceFlacCut : public testing::TestWithParam<CutCase>
    {
    protected:
        void SetUp() override
        {
            const auto& c = GetParam();
            auto audio = reftest::bursts (c.channels, (int) (c.seconds * c.rate), c.rate, 11);
            audio.applyGain (0.7f);
            const auto wav = files.write ("source", c.bits == 16 ? reftest::Kind::wav16 : reftest::Kind::wav24, c.rate, audio);
            const auto whole = files.file ("whole.flac");
            ASSERT_TRUE (reftest::Fixtures::run ({ "flac", "-s", "-f", "-o", whole.getFullPathName(), wav.getFullPathName() }));
            juce::StringArray options { "-c", "copy" };

            if (c.keep > 0.0)
                options.addArray ({ "-t", juce::String (c.keep) });

            cut = files.convert (whole, "cut.flac", options, { "-ss", juce::String (c.cutAt) });
            ASSERT_TRUE (cut.existsAsFile());
            libflac = files.decodeWithLibflac (cut, c.channels, c.bits);
            ASSERT_GT (libflac.getNumSamples(), (int) (((c.keep > 0.0 ? c.keep : c.seconds - c.cutAt) - 1.0) * c.rate));
        }

        reftest::Fixtures files;
        juce::File cut;
        juce::AudioBuffer<float> libflac;
    };

    TEST_P (ReferenceFlacCut, ReadsAsLibflacAndJumpsOnlyNearby)
    {
        const auto read = readExpectingLength (cut, libflac.getNumSamples());
        EXPECT_EQ (difference (read, libflac), "");
        expectJumpsNearby (cut, libflac, { 0.7, 0.3, 0.85 });
    }

    TEST_P (ReferenceFlacCut, ARunOfDamagedFramesKeepsItsPlaceSilent)
    {
        const auto& c = GetParam();
        const auto frames = reftest::packetsOf (cut);
        ASSERT_GT (frames.size(), (size_t) 20);
        juce::MemoryBlock bytes;
        cut.loadFileAsData (bytes);
        const auto block = (int) juce::ByteOrder::bigEndianShort (static_cast<const char*> (bytes.getData()) + 10);

        // Five frames' bytes from the middle of one, as a bad sector leaves them.
        const auto first = frames.size() / 2;
        const auto damaged = files.rewrite (cut, "damaged.flac", [&] (juce::MemoryBlock& data)
        {
            const auto from = (size_t) (frames[first].position + frames[first].size / 2);
            std::memset (static_cast<char*> (data.getData()) + from, 0, (size_t) (frames[first + 5].position - frames[first].position));
        });

        const auto read = readExpectingLength (damaged, libflac.getNumSamples());
        ASSERT_EQ (read.getNumSamples(), libflac.getNumSamples());

        // As the undamaged cut but for one silent stretch of the damaged frames.
        int silentFrom = -1, silentTo = -1;

        for (int i = 0; i < read.getNumSamples(); ++i)
        {
            bool same = true, silent = true;

            for (int ch = 0; ch < c.channels; ++ch)
            {
                same = same && read.getSample (ch, i) == libflac.getSample (ch, i);
                silent = silent && read.getSample (ch, i) == 0.0f;
            }

            if (same)
                continue;

            ASSERT_TRUE (silent) << "sample " << i << " is neither as undamaged nor silent";
            ASSERT_TRUE (silentFrom < 0 || i - silentTo <= block) << "a second stretch from sample " << i;
            silentFrom = silentFrom < 0 ? i : silentFrom;
            silentTo = i;
        }

        // The six frames the damage reaches, to within the samples at their edges that are 0 anyway.
        EXPECT_GE (silentTo - silentFrom + 1, 6 * block - 64);
        EXPECT_LE (silentTo - silentFrom + 1, 6 * block);
    }

    INSTANTIATE_TEST_SUITE_P (Cuts, ReferenceFlacCut, testing::Values (
        CutCase { "at0_1s_16bit_44k_stereo", 30.0, 0.1, 44100.0, 2, 16 },
        CutCase { "at0_5s_24bit_48k_stereo", 30.0, 0.5, 48000.0, 2, 24 },
        CutCase { "at3s_16bit_44k_mono", 30.0, 3.0, 44100.0, 1, 16 },
        CutCase { "at17_25s_16bit_44k_stereo", 40.0, 17.25, 44100.0, 2, 16 },
        // Cut at both ends: its STREAMINFO still states the whole file's length.
        CutCase { "from5sFor20s_16bit_44k_stereo", 40.0, 5.0, 44100.0, 2, 16, 20.0 }),
        [] (const testing::TestParamInfo<CutCase>& param) { return std::string (param.param.name); });

    //==============================================================================
    // m4a whose packets the decoder refuses, as a bad sector leaves them: the sample table
    // tells where every later packet lies, so the file reads on to its end, the lost stretch
    // silent and the rest in place, as the ffmpeg program decodes it around that stretch.
    enum class Loss { run, firstPacket };

    struct LossCase
    {
        const char* name;
        reftest::Kind kind;
        Loss loss;
        int bytes;          // zeroed, for a run
    };

    void PrintTo (const LossCase& c, std::ostream* out) { *out << c.name; }

    class ReferenceIndexedLoss : public testing::TestWithParam<LossCase> {};

    TEST_P (ReferenceIndexedLoss, ReadsOnWithTheLostStretchSilentInItsPlace)
    {
        const auto& c = GetParam();
        constexpr double rate = 44100.0;
        reftest::Fixtures files;
        // For AAC, tones that swell and fade: little for it to substitute with noise.
        auto audio = reftest::bursts (2, (int) (26.5 * rate), rate, 8);
        audio.applyGain (0.6f);

        for (int i = 0; c.kind == reftest::Kind::aac && i < audio.getNumSamples(); ++i)
        {
            const auto t = i / rate;
            const auto swell = 0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * 0.7 * t);

            for (int ch = 0; ch < 2; ++ch)
                audio.setSample (ch, i, (float) (0.2 * std::sin (juce::MathConstants<double>::twoPi * (220.0 + 110.0 * ch) * t)
                                                 + 0.15 * swell * std::sin (juce::MathConstants<double>::twoPi * 1234.5 * t)));
        }

        const auto wav = files.write ("source", reftest::Kind::wav16, rate, audio);
        const auto clean = files.convert (wav, "clean.m4a", c.kind == reftest::Kind::aac ? juce::StringArray { "-c:a", "aac", "-b:a", "160k" }
                                                                                          : juce::StringArray { "-c:a", "alac" });
        ASSERT_TRUE (clean.existsAsFile());
        const auto packets = reftest::packetsOf (clean);
        ASSERT_GT (packets.size(), (size_t) 100);

        const auto damaged = files.rewrite (clean, "damaged.m4a", [&] (juce::MemoryBlock& data)
        {
            const auto from = c.loss == Loss::firstPacket ? (size_t) packets[0].position
                                                          : (size_t) packets[packets.size() * 3 / 10].position + 100;
            const auto bytes = c.loss == Loss::firstPacket ? (size_t) packets[0].size : (size_t) c.bytes;
            ASSERT_LT (from + bytes, (size_t) packets.back().position);
            std::memset (static_cast<char*> (data.getData()) + from, 0, bytes);
        });

        double decodedRate = 0.0;
        const auto cleanDecoded = files.decodeWithFfmpeg (clean, decodedRate);
        const auto ffmpeg = files.decodeWithFfmpeg (damaged, decodedRate);
        ASSERT_GT (ffmpeg.getNumSamples(), 0);
        const auto lost = cleanDecoded.getNumSamples() - ffmpeg.getNumSamples();
        ASSERT_GT (lost, 0) << "the damage cost the ffmpeg program nothing";

        // The ffmpeg program drops what it refuses: the read is its decode with the lost
        // stretch put back as silence where it first differs, as long as the undamaged file
        // reads (the program keeps AAC's padding at the end, which the edit list cuts).
        const auto cleanLength = reftest::readAll (clean).getNumSamples();
        const auto read = readExpectingLength (damaged, cleanLength);
        ASSERT_EQ (read.getNumSamples(), cleanLength);
        int at = 0;

        while (at < ffmpeg.getNumSamples() && read.getSample (0, at) == ffmpeg.getSample (0, at)
               && read.getSample (1, at) == ffmpeg.getSample (1, at))
            ++at;

        ASSERT_LT (at, ffmpeg.getNumSamples());
        EXPECT_EQ (read.getMagnitude (at, lost), 0.0f) << "from sample " << at;
        EXPECT_EQ (difference (read, at + lost, ffmpeg, at, cleanLength - at - lost), "");

        // The stretch lies where the damage is.
        if (c.loss == Loss::firstPacket)
            EXPECT_LE (at, 4096);
        else
            EXPECT_NEAR ((double) at / read.getNumSamples(), 0.3, 0.05);

        // AAC's substituted noise differs after a jump, a little, as in an undamaged file.
        expectJumpsNearby (damaged, read, { 0.8, 0.5, 0.1 }, c.kind == reftest::Kind::aac ? 1.0e-4f : 0.0f);
    }

    INSTANTIATE_TEST_SUITE_P (Losses, ReferenceIndexedLoss, testing::Values (
        LossCase { "aacRun", reftest::Kind::aac, Loss::run, 40000 },
        LossCase { "alacRun", reftest::Kind::alac, Loss::run, 1500000 },
        LossCase { "aacFirstPacket", reftest::Kind::aac, Loss::firstPacket, 0 },
        LossCase { "alacFirstPacket", reftest::Kind::alac, Loss::firstPacket, 0 }),
        [] (const testing::TestParamInfo<LossCase>& param) { return std::string (param.param.name); });

    //==============================================================================
    // An MP3 whose first audio frame (the one after the Info frame) is damaged: a gain far up
    // breaks no rule of the stream, so the frame decodes as the ffmpeg program decodes it;
    // more lines than a granule has does, so the frame keeps its place, silent, and the rest
    // of the file lies where the undamaged file has it.
    enum class FirstFrame { loudGain, tooManyLines };

    struct FirstFrameCase
    {
        const char* name;
        FirstFrame damage;
    };

    void PrintTo (const FirstFrameCase& c, std::ostream* out) { *out << c.name; }

    class ReferenceMp3FirstFrame : public testing::TestWithParam<FirstFrameCase> {};

    TEST_P (ReferenceMp3FirstFrame, KeepsItsPlace)
    {
        reftest::Fixtures files;
        auto audio = reftest::bursts (2, (int) (30.0 * 44100.0), 44100.0, 31);
        audio.applyGain (0.5f);
        const auto wav = files.write ("source", reftest::Kind::wav16, 44100.0, audio);
        const auto clean = files.file ("clean.mp3");
        ASSERT_TRUE (reftest::Fixtures::run ({ "lame", "--quiet", "-m", "j", "-b", "128", wav.getFullPathName(), clean.getFullPathName() }));
        const auto first = (size_t) reftest::packetsOf (clean).front().position;

        // Stereo MPEG-1 without a checksum: after the header, 20 bits, then the first
        // granule's part2_3_length (12), big_values (9) and global gain (8).
        const auto damaged = files.rewrite (clean, "damaged.mp3", [&] (juce::MemoryBlock& data)
        {
            auto* frame = static_cast<unsigned char*> (data.getData()) + first;
            ASSERT_EQ (frame[0], 0xff);
            const auto value = GetParam().damage == FirstFrame::loudGain ? 250 : 300;
            const auto bit = GetParam().damage == FirstFrame::loudGain ? 41 : 32;
            const auto width = GetParam().damage == FirstFrame::loudGain ? 8 : 9;

            for (int i = 0; i < width; ++i)
            {
                const auto at = 32 + bit + i;
                const auto mask = (unsigned char) (0x80 >> (at & 7));
                frame[at >> 3] = (unsigned char) (((value >> (width - 1 - i)) & 1) != 0 ? frame[at >> 3] | mask : frame[at >> 3] & ~mask);
            }
        });

        const auto cleanRead = reftest::readAll (clean);

        if (GetParam().damage == FirstFrame::loudGain)
        {
            double rate = 0.0;
            const auto ffmpeg = files.decodeWithFfmpeg (damaged, rate);
            ASSERT_EQ (ffmpeg.getNumSamples(), cleanRead.getNumSamples());
            EXPECT_EQ (difference (readExpectingLength (damaged, ffmpeg.getNumSamples()), ffmpeg), "");
            return;
        }

        // The encoder's delay leaves 47 samples of the first frame; the frame after it may
        // have its main data in the first, and the one after that overlaps it.
        const auto read = readExpectingLength (damaged, cleanRead.getNumSamples());
        ASSERT_EQ (read.getNumSamples(), cleanRead.getNumSamples());
        EXPECT_EQ (read.getMagnitude (0, 47), 0.0f);
        const auto settled = 47 + 2 * 1152;
        EXPECT_EQ (difference (read, settled, cleanRead, settled, read.getNumSamples() - settled), "");
        expectJumpsNearby (damaged, read, { 0.8, 0.5 });
    }

    INSTANTIATE_TEST_SUITE_P (Damage, ReferenceMp3FirstFrame, testing::Values (
        FirstFrameCase { "loudGain", FirstFrame::loudGain },
        FirstFrameCase { "tooManyLines", FirstFrame::tooManyLines }),
        [] (const testing::TestParamInfo<FirstFrameCase>& param) { return std::string (param.param.name); });

    //==============================================================================
    // Two MP3s joined byte-wise with a tag between them, as lame writes its ID3v1 tag at a
    // file's end or its ID3v2 tag at the start: the tag holds no audio, and reads after the
    // first pass jump as in the same file without it.
    struct TagCase
    {
        const char* name;
        juce::StringArray options;    // lame's, for both parts
    };

    void PrintTo (const TagCase& c, std::ostream* out) { *out << c.name; }

    class ReferenceTaggedJoin : public testing::TestWithParam<TagCase> {};

    TEST_P (ReferenceTaggedJoin, ReadsAsFfmpegAndJumpsOnlyNearby)
    {
        reftest::Fixtures files;
        std::vector<juce::File> parts;

        for (int i = 0; i < 2; ++i)
        {
            auto audio = reftest::bursts (2, (int) (30.0 * 44100.0), 44100.0, (unsigned) i + 21);
            audio.applyGain (0.5f);
            const auto wav = files.write ("part" + juce::String (i), reftest::Kind::wav16, 44100.0, audio);
            const auto mp3 = files.file ("part" + juce::String (i) + ".mp3");
            juce::StringArray command { "lame", "--quiet", "-b", "128" };
            command.addArray (GetParam().options);
            command.addArray ({ "--tt", "Part " + juce::String (i), wav.getFullPathName(), mp3.getFullPathName() });
            ASSERT_TRUE (reftest::Fixtures::run (command));
            parts.push_back (mp3);
        }

        const auto file = files.join ("joined.mp3", parts);
        double rate = 0.0;
        const auto ffmpeg = files.decodeWithFfmpeg (file, rate);
        const auto read = readExpectingLength (file, ffmpeg.getNumSamples());
        EXPECT_EQ (difference (read, ffmpeg), "");
        expectJumpsNearby (file, ffmpeg, { 0.3, 0.8, 0.55, 0.2 });
    }

    INSTANTIATE_TEST_SUITE_P (Tags, ReferenceTaggedJoin, testing::Values (
        TagCase { "id3v1BetweenWithInfoHeaders", { "--id3v1-only" } },
        TagCase { "id3v2BetweenWithInfoHeaders", { "--id3v2-only" } },
        TagCase { "id3v1BetweenWithoutInfoHeaders", { "--id3v1-only", "-t" } },
        TagCase { "id3v2BetweenWithoutInfoHeaders", { "--id3v2-only", "-t" } }),
        [] (const testing::TestParamInfo<TagCase>& param) { return std::string (param.param.name); });
}
