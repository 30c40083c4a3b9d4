#include "reference/ReferenceTestFiles.h"
#include "reference/ThrottledFormat.h"

#include "reference/FfmpegAudioFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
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

// Damage where one file was appended to another: the first file, intact, reads whole whatever
// became of the second's start, and the second's frames play after it, as libFLAC plays them.
namespace flacjoins
{
    struct JoinDamage
    {
        const char* name;
        std::function<void (juce::MemoryBlock&, size_t join)> damage;
    };

    void PrintTo (const JoinDamage& c, std::ostream* out) { *out << c.name; }

    class ReferenceFlacJoinDamage : public testing::TestWithParam<JoinDamage> {};

    TEST_P (ReferenceFlacJoinDamage, BothFilesReadWhole)
    {
        reftest::Fixtures files;
        const auto first = flacparts::encode (files, "first", { 44100.0, 2, 16, 20.0, { "-b", "4096" } }, 3);
        const auto second = flacparts::encode (files, "second", { 44100.0, 2, 16, 6.0, { "-b", "4096" } }, 4);
        ASSERT_TRUE (first.existsAsFile() && second.existsAsFile());

        const auto join = (size_t) first.getSize();
        const auto damaged = files.rewrite (files.join ("joined.flac", { first, second }), "damaged.flac",
                                            [&] (juce::MemoryBlock& data) { GetParam().damage (data, join); });

        const auto firstRead = files.decodeWithLibflac (first, 2, 16);
        ASSERT_EQ (firstRead.getNumSamples(), 20 * 44100);
        flacparts::expectReadAs (damaged, flacparts::concatenated ({ firstRead, files.decodeWithLibflac (second, 2, 16) }),
                                 { firstRead.getNumSamples() });
    }

    // clang-format off
    INSTANTIATE_TEST_SUITE_P (Damage, ReferenceFlacJoinDamage, testing::Values (
        JoinDamage { "markerZeroed", [] (juce::MemoryBlock& data, size_t join) { std::memset (static_cast<char*> (data.getData()) + join, 0, 4); } },
        JoinDamage { "markerFlipped", [] (juce::MemoryBlock& data, size_t join) { data[join + 1] = (char) (data[join + 1] ^ 0x04); } },
        JoinDamage { "markerAndStreamInfoZeroed", [] (juce::MemoryBlock& data, size_t join) { std::memset (static_cast<char*> (data.getData()) + join, 0, 42); } },
        JoinDamage { "streamInfoFlipped", [] (juce::MemoryBlock& data, size_t join) { data[join + 20] = (char) (data[join + 20] ^ 0x10); } }),
        [] (const testing::TestParamInfo<JoinDamage>& param) { return std::string (param.param.name); });
    // clang-format on
}

// Opening a FLAC reads it through once, whatever its size: a few places of it could not tell
// a file with another put into it or appended to it from a plain one.
namespace flacopening
{
    /** Bytes the format reads from the file while it opens. */
    juce::int64 bytesReadAtOpen (const juce::File& file, juce::int64& length)
    {
        const auto throttled = file.getSiblingFile (file.getFileNameWithoutExtension() + ".throttled");
        EXPECT_TRUE (file.copyFileTo (throttled));
        auto throttle = std::make_shared<reftest::Throttle>();
        throttle->slow = false;
        reftest::ThrottledFormat format (FfmpegAudioFormat::flac(), throttle);
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (throttled.createInputStream().release(), true));
        length = reader != nullptr ? reader->lengthInSamples : -1;
        return throttle->delivered.load();
    }

    TEST (ReferenceFlacOpening, APlainFileIsReadThroughOnceAndOneWithAFileAppendedReadsWhole)
    {
        reftest::Fixtures files;
        const auto encode = [&] (const juce::String& name, const juce::AudioBuffer<float>& audio)
        {
            const auto wav = files.write (name + "-source", reftest::Kind::wav16, 44100.0, audio);
            const auto flac = files.file (name + ".flac");
            return reftest::Fixtures::run ({ "flac", "-s", "-f", "-5", "-o", flac.getFullPathName(), wav.getFullPathName() }) ? flac : juce::File();
        };

        auto loud = reftest::noise (2, 60 * 44100, 21);
        loud.applyGain (0.7f);
        const auto plain = encode ("plain", loud);
        // The same length of near silence: a file appended whose frames end where the first's do.
        auto quiet = reftest::noise (2, 60 * 44100, 22);
        quiet.applyGain (0.0005f);
        const auto short_ = encode ("quiet", quiet);
        ASSERT_TRUE (plain.existsAsFile() && short_.existsAsFile());
        ASSERT_GT (plain.getSize(), 8 << 20);

        juce::int64 length = 0;
        const auto read = bytesReadAtOpen (plain, length);
        EXPECT_EQ (length, 60 * 44100);
        EXPECT_LT (read, plain.getSize() + (1 << 20)) << "of " << plain.getSize();

        const auto plainRead = files.decodeWithLibflac (plain, 2, 16);
        const auto quietRead = files.decodeWithLibflac (short_, 2, 16);

        // Appended, each reads whole after the first, also where the second's marker was lost.
        const auto twice = files.join ("twice.flac", { plain, plain });
        const auto withQuiet = files.join ("withQuiet.flac", { plain, short_ });
        const auto quietMarkerLost = files.rewrite (withQuiet, "quietMarkerLost.flac", [at = plain.getSize()] (juce::MemoryBlock& data)
        {
            std::memset (static_cast<char*> (data.getData()) + at, 0, 4);
        });

        flacparts::expectReadAs (twice, flacparts::concatenated ({ plainRead, plainRead }), { plainRead.getNumSamples() });
        flacparts::expectReadAs (withQuiet, flacparts::concatenated ({ plainRead, quietRead }), { plainRead.getNumSamples() });
        flacparts::expectReadAs (quietMarkerLost, flacparts::concatenated ({ plainRead, quietRead }), { plainRead.getNumSamples() });
    }

    /** Where a FLAC file's frames begin, behind its marker and metadata blocks. */
    size_t firstFrameOf (const juce::MemoryBlock& data)
    {
        const auto* bytes = static_cast<const uint8_t*> (data.getData());
        size_t at = 4;

        for (bool last = false; ! last && at + 4 <= data.getSize();)
        {
            last = (bytes[at] & 0x80) != 0;
            at += 4 + (size_t) (bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3]);
        }

        return at;
    }

    // What a joined file plays does not hang on its size: a short file before a long one, and a
    // long one before a short one's frames alone (its marker and metadata lost), read whole.
    TEST (ReferenceFlacOpening, JoinsReadWholeAtAnySize)
    {
        reftest::Fixtures files;
        const auto encode = [&] (const juce::String& name, int seconds, unsigned seed)
        {
            auto audio = reftest::noise (2, seconds * 44100, seed);
            audio.applyGain (0.7f);
            const auto wav = files.write (name + "-source", reftest::Kind::wav16, 44100.0, audio);
            const auto flac = files.file (name + ".flac");
            return reftest::Fixtures::run ({ "flac", "-s", "-f", "-5", "-o", flac.getFullPathName(), wav.getFullPathName() }) ? flac : juce::File();
        };

        const auto second = encode ("second", 1, 51);
        const auto longer = encode ("longer", 120, 52);
        ASSERT_TRUE (second.existsAsFile() && longer.existsAsFile());
        ASSERT_GT (longer.getSize(), 8 << 20);
        const auto secondRead = files.decodeWithLibflac (second, 2, 16);
        const auto longerRead = files.decodeWithLibflac (longer, 2, 16);

        {
            SCOPED_TRACE ("a second before two minutes");
            flacparts::expectReadAs (files.join ("shortFirst.flac", { second, longer }),
                                     flacparts::concatenated ({ secondRead, longerRead }), { secondRead.getNumSamples() });
        }

        {
            SCOPED_TRACE ("two minutes before a second's frames alone");
            juce::MemoryBlock frames;
            ASSERT_TRUE (second.loadFileAsData (frames));
            frames.removeSection (0, firstFrameOf (frames));
            const auto bare = files.file ("secondFrames.flac");
            ASSERT_TRUE (bare.replaceWithData (frames.getData(), frames.getSize()));
            flacparts::expectReadAs (files.join ("framesAfter.flac", { longer, bare }),
                                     flacparts::concatenated ({ longerRead, secondRead }), { longerRead.getNumSamples() });
        }
    }

    // Long blocks of dense noise make frames of up to 262 kB, longer than the demuxer's own
    // cutting takes: every frame the format allows reads, as libFLAC reads it.
    TEST (ReferenceFlacOpening, FramesOfAnyLengthTheFormatAllowsRead)
    {
        reftest::Fixtures files;
        auto dense = reftest::noise (2, 10 * 44100, 31);
        dense.applyGain (0.9f);
        const auto wav = files.write ("dense-source", reftest::Kind::wav16, 44100.0, dense);

        for (const auto* block : { "65535", "60000", "32768" })
        {
            SCOPED_TRACE (juce::String ("blocks of ") + block);
            const auto flac = files.file (juce::String ("dense") + block + ".flac");
            ASSERT_TRUE (reftest::Fixtures::run ({ "flac", "-s", "-f", "--lax", "-5", juce::String ("--blocksize=") + block,
                                                   "-o", flac.getFullPathName(), wav.getFullPathName() }));
            flacparts::expectReadAs (flac, files.decodeWithLibflac (flac, 2, 16), {});
        }
    }

    // A stretch of frames written twice (a copy resumed too early): the frame the copy cuts is
    // whole again after it and is read from there, and a frame copied whole keeps the one place
    // its header states; so the file reads as before the damage (libFLAC may lose the cut frame,
    // or play a copied one twice).
    TEST (ReferenceFlacOpening, BytesWrittenTwiceCostNoFrame)
    {
        reftest::Fixtures files;
        const auto clean = flacparts::encode (files, "clean", { 44100.0, 2, 16, 12.0, { "-8", "-b", "1152" } }, 41);
        ASSERT_TRUE (clean.existsAsFile());
        const auto cleanRead = files.decodeWithLibflac (clean, 2, 16);

        for (const auto [at, copied] : { std::pair<double, int> { 0.3, 12000 }, { 0.55, 7001 }, { 0.8, 9999 } })
        {
            SCOPED_TRACE (std::to_string (copied) + " bytes copied at " + std::to_string (at));
            const auto damaged = files.rewrite (clean, "twice" + juce::String (copied) + ".flac", [at, copied] (juce::MemoryBlock& data)
            {
                const auto place = (size_t) ((double) data.getSize() * at);
                juce::MemoryBlock copy (data.begin() + place - (size_t) copied, (size_t) copied);
                data.insert (copy.getData(), copy.getSize(), place);
            });

            flacparts::expectReadAs (damaged, cleanRead, {});
        }
    }

    // Samples whose stored bytes are a whole frame header (sync, fields and checksum): a frame
    // is cut only where its own checksum comes to zero, so each reads whole, as libFLAC reads it.
    struct HeaderInData
    {
        const char* name;
        int sample;                     // the first of the three samples holding the header
        bool rate48000;                 // the header's rate, else 44.1 kHz
        int number;                     // the header's frame number
    };

    void PrintTo (const HeaderInData& c, std::ostream* out) { *out << c.name; }

    class ReferenceFlacHeaderLikeBytes : public testing::TestWithParam<HeaderInData> {};

    TEST_P (ReferenceFlacHeaderLikeBytes, LeaveTheFrameWhole)
    {
        const auto& c = GetParam();
        constexpr int block = 4096, length = 6 * block + 2000;

        // Full-scale noise, which the encoder's fastest setting stores verbatim: every sample's
        // bytes stand in the frame as they are, big-endian.
        juce::Random random (77);
        std::vector<uint8_t> raw ((size_t) length * 2);

        for (auto& byte : raw)
            byte = (uint8_t) random.nextInt (256);

        const auto header = reftest::flacFrameHeader (c.number, c.rate48000, false);
        std::memcpy (raw.data() + 2 * c.sample, header.data(), header.size());

        reftest::Fixtures files;
        const auto source = files.file ("noise.raw");
        ASSERT_TRUE (source.replaceWithData (raw.data(), raw.size()));
        const auto flac = files.file ("noise.flac");
        ASSERT_TRUE (reftest::Fixtures::run ({ "flac", "-s", "-f", "-0", "--blocksize=4096", "--force-raw-format", "--endian=big",
                                               "--sign=signed", "--channels=1", "--bps=16", "--sample-rate=44100",
                                               "-o", flac.getFullPathName(), source.getFullPathName() }));
        ASSERT_TRUE (reftest::Fixtures::run ({ "flac", "-s", "-t", flac.getFullPathName() }));

        juce::MemoryBlock bytes;
        ASSERT_TRUE (flac.loadFileAsData (bytes));
        const auto* begin = static_cast<const uint8_t*> (bytes.getData());
        ASSERT_NE (std::search (begin, begin + bytes.getSize(), header.begin(), header.end()), begin + bytes.getSize())
            << "the header's bytes stand in the file";

        const auto expected = files.decodeWithLibflac (flac, 1, 16);
        ASSERT_EQ (expected.getNumSamples(), length);
        flacparts::expectReadAs (flac, expected, {});
    }

    INSTANTIATE_TEST_SUITE_P (Frames, ReferenceFlacHeaderLikeBytes, testing::Values (
        HeaderInData { "theNextFramesHeaderInTheFirst", 1000, false, 1 },
        HeaderInData { "theFirstFramesOwnHeaderInIt", 2000, false, 0 },
        HeaderInData { "aHeaderOfAnotherShapeInTheLast", 6 * 4096 + 500, true, 0 },
        HeaderInData { "aHeaderOfThisShapeInTheLast", 6 * 4096 + 900, false, 5 }),
        [] (const testing::TestParamInfo<HeaderInData>& param) { return std::string (param.param.name); });

    // A whole file put into another at a frame's start, with its marker or without (a take
    // dropped into a recording by hand), and a long run of bytes written twice: every frame
    // keeps its order, and the rest of the outer file plays to its end.
    TEST (ReferenceFlacOpening, AFilePutInOrARunWrittenTwiceKeepsTheRestInOrder)
    {
        reftest::Fixtures files;
        constexpr int block = 4608, at = 60;
        auto dense = reftest::noise (2, 20 * 44100, 61);
        dense.applyGain (0.8f);
        auto other = reftest::noise (2, 20 * 44100, 62);
        other.applyGain (0.3f);
        const auto encode = [&] (const juce::String& name, const juce::AudioBuffer<float>& audio)
        {
            const auto wav = files.write (name + "-source", reftest::Kind::wav16, 44100.0, audio);
            const auto flac = files.file (name + ".flac");
            return reftest::Fixtures::run ({ "flac", "-s", "-f", "-5", "--blocksize=4608", "-o", flac.getFullPathName(), wav.getFullPathName() })
                       ? flac : juce::File();
        };

        const auto outer = encode ("outer", dense);
        const auto inner = encode ("inner", other);
        ASSERT_TRUE (outer.existsAsFile() && inner.existsAsFile());
        const auto outerRead = files.decodeWithLibflac (outer, 2, 16);
        const auto innerRead = files.decodeWithLibflac (inner, 2, 16);
        const auto frameAt = (size_t) reftest::packetsOf (outer)[(size_t) at].position;

        juce::MemoryBlock innerBytes;
        ASSERT_TRUE (inner.loadFileAsData (innerBytes));
        juce::AudioBuffer<float> head (2, at * block), tail (2, outerRead.getNumSamples() - at * block);

        for (int c = 0; c < 2; ++c)
        {
            head.copyFrom (c, 0, outerRead, c, 0, head.getNumSamples());
            tail.copyFrom (c, 0, outerRead, c, at * block, tail.getNumSamples());
        }

        const auto threeParts = flacparts::concatenated ({ head, innerRead, tail });
        const std::vector<int> joins { at * block, at * block + innerRead.getNumSamples() };

        {
            SCOPED_TRACE ("a whole file put in");
            const auto putIn = files.rewrite (outer, "putIn.flac", [&] (juce::MemoryBlock& data)
            {
                data.insert (innerBytes.getData(), innerBytes.getSize(), frameAt);
            });
            flacparts::expectReadAs (putIn, threeParts, joins);
        }

        {
            SCOPED_TRACE ("its frames alone put in");
            const auto putIn = files.rewrite (outer, "framesPutIn.flac", [&] (juce::MemoryBlock& data)
            {
                const auto first = flacopening::firstFrameOf (innerBytes);
                data.insert (static_cast<const char*> (innerBytes.getData()) + first, innerBytes.getSize() - first, frameAt);
            });
            flacparts::expectReadAs (putIn, threeParts, joins);
        }

        // A frame's worth, a few frames, and eleven frames and more.
        for (const size_t copied : { 20000, 80000, 200000 })
        {
            SCOPED_TRACE (std::to_string (copied) + " bytes before a frame written twice");
            const auto twice = files.rewrite (outer, "twice" + juce::String ((int) copied) + ".flac", [&] (juce::MemoryBlock& data)
            {
                juce::MemoryBlock copy (data.begin() + frameAt - copied, copied);
                data.insert (copy.getData(), copy.getSize(), frameAt);
            });
            flacparts::expectReadAs (twice, outerRead, {});
        }
    }

    // A file of nothing but frame headers: every byte a candidate, no frame followed by the next.
    // It is answered, refused, after a look whose cost grows with its size, not its square.
    TEST (ReferenceFlacOpening, AFileOfFrameHeadersIsAnswered)
    {
        reftest::Fixtures files;

        for (const auto withMarker : { true, false })
        {
            SCOPED_TRACE (withMarker ? "behind a STREAMINFO" : "bare");
            const auto file = files.file (withMarker ? "headers.flac" : "bareHeaders.flac");
            const auto bytes = reftest::flacOfHeaders (16 << 20, withMarker);
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

            ReferenceFileLoader loader;
            loader.loadFile (file.getFullPathName());
            ReferenceAnalysis analysis;
            // Only a bound to end a hang: the answer comes in well under a second.
            ASSERT_TRUE (reftest::waitForAnalysis (loader, analysis, 120000));
            EXPECT_FALSE (analysis.valid);
            EXPECT_EQ (analysis.error, "Unsupported or unreadable file");
        }
    }
}
