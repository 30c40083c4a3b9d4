#include "reference/Maker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

// An m4a whose media header ('mdhd') has one bit flipped. The header states what the track's
// stamps count in (its timescale), through which the demuxer reads every stamp, the length and
// the end of the edit list, and the track's duration; the packets still hold what they held.
// Each file reads as the undamaged one reads, as far as the ffmpeg program reads the damaged
// one (a timescale made smaller ends the demuxer's edit list early), sample for sample, with
// that length known at open (but where the demuxer leaves a lone packet) and after jumps, and
// the loader loops what it measured.
namespace damagedm4aheader
{
    using reftest::Kind;

    struct Shape
    {
        const char* name;
        Kind kind;
        double rate;
        int channels;
        bool excerpt;                  // `-ss 1.3 -t 3 -c copy`: an edit list that cuts both ends
        juce::StringArray options;     // further muxer options
    };

    void PrintTo (const Shape& shape, std::ostream* out) { *out << shape.name; }

    /** A bit of the box, counted from its size field. */
    struct Flip
    {
        std::string field;
        size_t byte;
        int bit;
        bool lengthAtOpen = true;      // known exactly at open; else found by decoding
    };

    /** The bytes of a box of the type among those from `from` to `to`, or an empty range. */
    juce::Range<size_t> findBox (const juce::MemoryBlock& data, size_t from, size_t to, const char* type)
    {
        const auto* bytes = static_cast<const char*> (data.getData());

        for (auto at = from; at + 8 <= to;)
        {
            const auto size = (size_t) juce::ByteOrder::bigEndianInt (bytes + at);

            if (size < 8 || at + size > to)
                break;

            if (std::memcmp (bytes + at + 4, type, 4) == 0)
                return { at, at + size };

            at += size;
        }

        return {};
    }

    /** The bytes of the first track's box at the end of the path of boxes that hold it. */
    juce::Range<size_t> trackBox (const juce::MemoryBlock& data, const std::vector<const char*>& path)
    {
        juce::Range<size_t> box;
        size_t from = 0, to = data.getSize();

        for (const auto* type : path)
        {
            box = findBox (data, from, to, type);
            from = box.getStart() + 8;
            to = box.getEnd();

            if (box.isEmpty())
                break;
        }

        return box;
    }

    juce::Range<size_t> mediaHeaderOf (const juce::MemoryBlock& data)
    {
        return trackBox (data, { "moov", "trak", "mdia", "mdhd" });
    }

    /** The fields' bits that matter, for the media header (version 0) of the file: version 1
        makes its times 64 bits and puts the timescale elsewhere; the timescale's bits make it
        negative, far larger, larger, smaller and one more; the duration's highest set bit ends
        it before the last packets, its lowest inside the last frame. A negative timescale the
        demuxer takes for 1, which ends its edit list after a packet or two: a lone packet
        leaves no step to judge the timescale by, and decoding finds the end. */
    std::vector<Flip> flipsOf (const juce::MemoryBlock& data)
    {
        const auto box = mediaHeaderOf (data);

        if (box.getLength() < 32 || data[box.getStart() + 8] != 0)
            return {};

        const auto duration = juce::ByteOrder::bigEndianInt (static_cast<const char*> (data.getData()) + box.getStart() + 24);
        int highest = 31, lowest = 0;

        while (highest > 0 && (duration & (1u << highest)) == 0)
            --highest;

        while (lowest < 31 && (duration & (1u << lowest)) == 0)
            ++lowest;

        return { { "version", 8, 0 }, { "creationTime", 15, 4 }, { "modificationTime", 19, 1 },
                 { "timescaleSign", 20, 7, false }, { "timescaleFarLarger", 20, 3 }, { "timescaleLarger", 21, 2 },
                 { "timescaleSmaller", 22, 7 }, { "timescaleOneMore", 23, 0 },
                 { "durationHighestSetBit", (size_t) (27 - highest / 8), highest % 8 },
                 { "durationLowestSetBit", (size_t) (27 - lowest / 8), lowest % 8 }, { "language", 29, 2 } };
    }

    /** Empty when the reader reads the file as `expected` (at `rate`), with that length known at
        open where `lengthAtOpen` (else no less), and after jumps; else how it differs. */
    std::string howTheReaderDiffers (const juce::File& file, const juce::AudioBuffer<float>& expected, double rate, bool lengthAtOpen = true)
    {
        juce::AudioFormatManager formats;
        registerReferenceFormats (formats);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
            return "the reader refuses it";

        std::ostringstream out;

        if (reader->sampleRate != rate)
            out << "read at " << reader->sampleRate << " Hz, not " << rate << "; ";

        if (lengthAtOpen ? reader->lengthInSamples != expected.getNumSamples() : reader->lengthInSamples < expected.getNumSamples())
            out << "length at open " << reader->lengthInSamples << ", not " << expected.getNumSamples() << "; ";

        const auto read = reftest::readAll (*reader);

        if (const auto differs = reftest::howTheReadDiffers (read, expected, 0.0f); ! differs.empty())
            out << differs;
        else
            out << reftest::howReadsAfterJumpsDiffer (*reader, expected, read.getNumSamples(), 0.0f, { 0.7, 0.1 });

        return out.str();
    }

    /** The first samples of the audio, at most `length`. */
    juce::AudioBuffer<float> upTo (const juce::AudioBuffer<float>& audio, int length)
    {
        juce::AudioBuffer<float> cut (audio.getNumChannels(), std::min (length, audio.getNumSamples()));

        for (int c = 0; c < audio.getNumChannels(); ++c)
            cut.copyFrom (c, 0, audio, c, 0, cut.getNumSamples());

        return cut;
    }

    /** A copy of the file with its bytes changed, each known by the damage's name. */
    struct Damaged
    {
        juce::File file;
        std::string damage;
        bool lengthAtOpen = true;
    };

    /** Each damaged copy of the undamaged file reads as the undamaged one reads (as the ffmpeg
        program does, to its edit list's end), as far as the program reads the copy; and the
        loader loops what it measured. */
    void expectEachReadAsTheUndamagedFile (const reftest::Fixtures& files, const juce::File& undamaged, int channels,
                                           const std::vector<Damaged>& damaged)
    {
        double rate = 0.0;
        float tolerance = 0.0f;
        const auto asUndamaged = reftest::decodeAsItsOwnDecoder (files, undamaged, reftest::Decoder::ffmpegToTheEditList,
                                                                 channels, 16, rate, tolerance);
        ASSERT_GT (asUndamaged.getNumSamples(), 0);
        ASSERT_EQ (howTheReaderDiffers (undamaged, asUndamaged, rate), "");

        std::vector<juce::File> copies;

        for (const auto& copy : damaged)
            copies.push_back (copy.file);

        const auto decoded = files.decodeAllWithFfmpeg (copies, rate);
        ReferenceFileLoader loader;

        for (size_t i = 0; i < damaged.size(); ++i)
        {
            const auto expected = upTo (decoded[i], asUndamaged.getNumSamples());
            ASSERT_GT (expected.getNumSamples(), 0) << damaged[i].damage;
            ASSERT_EQ (reftest::howTheReadDiffers (expected, upTo (asUndamaged, expected.getNumSamples()), 0.0f), "")
                << damaged[i].damage << ": the ffmpeg program reads the copy otherwise than the undamaged file";

            EXPECT_EQ (howTheReaderDiffers (copies[i], expected, rate, damaged[i].lengthAtOpen), "") << damaged[i].damage;
            EXPECT_EQ (reftest::differenceFromRead (loader, reftest::analyse (loader, copies[i])), "") << damaged[i].damage;
        }
    }

    /** Music made m4a by the ffmpeg program: without noise substitution, whose noise a decoder
        draws anew after a jump. */
    juce::File m4aOf (reftest::Maker& maker, const juce::File& music, Kind kind, const juce::StringArray& muxerOptions = {})
    {
        auto options = reftest::ffmpegOptionsFor (kind);
        options.addArray ({ "-aac_pns", "0" });
        options.addArray (muxerOptions);
        return maker.ffmpeg (music, ".m4a", options);
    }

    class ReferenceDamagedM4aHeader : public testing::TestWithParam<Shape> {};

    TEST_P (ReferenceDamagedM4aHeader, EachFlipReadsAsTheUndamagedFileAsFarAsFfmpegReadsIt)
    {
        const auto& shape = GetParam();
        reftest::Fixtures files;
        reftest::Maker maker (files);
        auto undamaged = m4aOf (maker, maker.music (shape.rate, shape.channels, 6.0), shape.kind, shape.options);

        if (shape.excerpt)
            undamaged = maker.excerpt (undamaged, 1.3, 3.0, shape.options);

        juce::MemoryBlock data;
        ASSERT_TRUE (undamaged.loadFileAsData (data));
        const auto box = mediaHeaderOf (data);
        const auto flips = flipsOf (data);
        ASSERT_FALSE (flips.empty()) << "no media header of version 0";
        std::vector<Damaged> damaged;

        for (const auto& flip : flips)
            damaged.push_back ({ files.rewrite (undamaged, juce::String (flip.field) + ".m4a", [&] (juce::MemoryBlock& bytes)
                                 {
                                     bytes[box.getStart() + flip.byte] ^= (char) (1 << flip.bit);
                                 }),
                                 flip.field, flip.lengthAtOpen });

        expectEachReadAsTheUndamagedFile (files, undamaged, shape.channels, damaged);
    }

    INSTANTIATE_TEST_SUITE_P (Shapes, ReferenceDamagedM4aHeader, testing::Values (
        Shape { "aac_44100_mono", Kind::aac, 44100.0, 1, false, {} },
        Shape { "aac_48000_stereo", Kind::aac, 48000.0, 2, false, {} },
        Shape { "aac_44100_stereo_excerpt", Kind::aac, 44100.0, 2, true, {} },
        Shape { "aac_48000_mono_excerpt", Kind::aac, 48000.0, 1, true, {} },
        Shape { "alac_44100_stereo", Kind::alac, 44100.0, 2, false, {} },
        Shape { "alac_48000_mono", Kind::alac, 48000.0, 1, false, {} },
        Shape { "alac_44100_mono_excerpt", Kind::alac, 44100.0, 1, true, {} },
        Shape { "alac_48000_stereo_excerpt", Kind::alac, 48000.0, 2, true, {} },
        // The edit list's times in another timescale than the millisecond.
        Shape { "alac_44100_stereo_excerpt_movieTimescale600", Kind::alac, 44100.0, 2, true, { "-movie_timescale", "600" } }),
        [] (const testing::TestParamInfo<Shape>& param) { return std::string (param.param.name); });

    //==============================================================================
    /** The file with its track's timescale and every time in it counted `factor` times finer: the
        media header's timescale and duration, the time-to-sample table and the edit list's start. */
    void countFiner (juce::MemoryBlock& data, juce::uint32 factor)
    {
        auto* bytes = static_cast<char*> (data.getData());
        const auto scale = [&] (size_t at)
        {
            const auto value = juce::ByteOrder::swapIfLittleEndian (juce::ByteOrder::bigEndianInt (bytes + at) * factor);
            std::memcpy (bytes + at, &value, 4);
        };

        const auto header = mediaHeaderOf (data);
        ASSERT_GE (header.getLength(), 32u);
        scale (header.getStart() + 20);
        scale (header.getStart() + 24);

        const auto table = trackBox (data, { "moov", "trak", "mdia", "minf", "stbl", "stts" });
        ASSERT_GE (table.getLength(), 16u);

        for (juce::uint32 e = 0; e < juce::ByteOrder::bigEndianInt (bytes + table.getStart() + 12); ++e)
            scale (table.getStart() + 20 + 8 * e);

        const auto edits = trackBox (data, { "moov", "trak", "edts", "elst" });
        ASSERT_GE (edits.getLength(), 28u);
        ASSERT_EQ (bytes[edits.getStart() + 8], 0);
        scale (edits.getStart() + 20);
    }

    // No encoder here writes an audio track whose timescale is not its rate (the ffmpeg
    // program's muxer always writes the rate), but the format allows one: the header then
    // agrees with the packets, and the file reads as the program reads it, to its edit list's
    // end. (The demuxer asks the decoder to skip the edit list's start in ticks, which the
    // decoder takes for samples: what it skips more is found by decoding.)
    TEST (ReferenceDamagedM4aHeader, ATimescaleTwiceTheRateThatTheTablesFollowReadsAsFfmpegReadsIt)
    {
        reftest::Fixtures files;
        reftest::Maker maker (files);
        const auto music = maker.music (44100.0, 2, 5.0);

        for (const auto kind : { Kind::aac, Kind::alac })
        {
            const auto made = maker.excerpt (m4aOf (maker, music, kind), 0.7, 3.0);
            const auto finer = files.rewrite (made, juce::String (reftest::nameOf (kind)) + "-finer.m4a",
                                              [] (juce::MemoryBlock& data) { countFiner (data, 2); });

            double rate = 0.0;
            const auto decoded = files.decodeWithFfmpeg (finer, rate);
            ASSERT_GT (decoded.getNumSamples(), 0);
            const auto expected = upTo (decoded, (int) (reftest::statedLength (finer) / 2));
            EXPECT_EQ (howTheReaderDiffers (finer, expected, rate, false), "") << reftest::nameOf (kind);
        }
    }

    //==============================================================================
    // A damaged timescale beside a time-to-sample table that no longer steps evenly (its next
    // to last packet lasting as long as its last): no time base makes the stamps agree with
    // the frames, and the samples decoded are counted, to where the edit list ends.
    TEST (ReferenceDamagedM4aHeader, ATimescaleAndATableThatDisagreeReadAsTheUndamagedFile)
    {
        reftest::Fixtures files;
        reftest::Maker maker (files);
        const auto music = maker.music (44100.0, 2, 5.0);

        for (const auto kind : { Kind::aac, Kind::alac })
        {
            const auto undamaged = m4aOf (maker, music, kind);
            const auto damaged = files.rewrite (undamaged, juce::String (reftest::nameOf (kind)) + "-disagreeing.m4a", [] (juce::MemoryBlock& data)
            {
                auto* bytes = static_cast<char*> (data.getData());
                const auto put = [&] (size_t at, juce::uint32 value)
                {
                    const auto big = juce::ByteOrder::swapIfLittleEndian (value);
                    std::memcpy (bytes + at, &big, 4);
                };

                bytes[mediaHeaderOf (data).getStart() + 21] ^= 4;
                const auto table = trackBox (data, { "moov", "trak", "mdia", "minf", "stbl", "stts" }).getStart();
                ASSERT_EQ (juce::ByteOrder::bigEndianInt (bytes + table + 12), 2u) << "a run of whole frames and the last packet";
                put (table + 16, juce::ByteOrder::bigEndianInt (bytes + table + 16) - 1);
                put (table + 24, juce::ByteOrder::bigEndianInt (bytes + table + 24) + 1);
            });

            expectEachReadAsTheUndamagedFile (files, undamaged, 2, { { damaged, reftest::nameOf (kind) } });
        }
    }
}
