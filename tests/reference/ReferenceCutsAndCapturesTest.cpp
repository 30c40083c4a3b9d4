#include "reference/Maker.h"
#include "reference/OggTestPages.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Files cut by stream copy and captures of a running stream, swept over every codec and
// several encoders of each: cuts at many times, from early on to near the end, and captures
// from many bytes, on a frame's or page's first byte and inside one. Whether a cut or capture
// reads right depends on exactly where it starts, so one place each proves little. Each reads
// as the codec's own decoder reads it (libFLAC for FLAC, libvorbis for Vorbis, the ffmpeg
// program for the rest) sample for sample, with that length known at open, and again after jumps.
namespace cutsandcaptures
{
    using reftest::Decoder;
    using reftest::Maker;

    using Source = reftest::Recipe;

    /** Empty when the reader reads the file as its codec's own decoder does (`decoded`, at
        `rate`), from open to the end and after jumps; else how it differs. */
    std::string howTheReaderDiffers (const juce::File& file, const juce::AudioBuffer<float>& decoded, double rate, float tolerance)
    {
        if (! file.existsAsFile())
            return "the file was not made";

        if (decoded.getNumSamples() == 0)
            return "the decoder reads nothing";

        juce::AudioFormatManager formats;
        registerReferenceFormats (formats);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
            return "the reader refuses it";

        std::ostringstream out;

        if (reader->sampleRate != rate)
            out << "read at " << reader->sampleRate << " Hz, the decoder gives " << rate << "; ";

        if (reader->lengthInSamples != decoded.getNumSamples())
            out << "length at open " << reader->lengthInSamples << ", the decoder gives " << decoded.getNumSamples() << "; ";

        const auto read = reftest::readAll (*reader);

        if (const auto differs = reftest::howTheReadDiffers (read, decoded, tolerance); ! differs.empty())
            out << differs;
        else
            out << reftest::howReadsAfterJumpsDiffer (*reader, decoded, read.getNumSamples(), tolerance, { 0.7, 0.1 });

        return out.str();
    }

    /** Each file made reads as the codec's own decoder reads it; `recipes` tell how each was
        made. The ffmpeg program is told the demuxer, as the reader is by the extension: a
        capture's first bytes may be anything. */
    void expectEachReadAsItsDecoderReadsIt (const reftest::Fixtures& files, const Maker& maker, Decoder decoder,
                                            const std::vector<juce::File>& made, const std::vector<std::string>& recipes)
    {
        double rate = maker.rate;
        float tolerance = 0.0f;
        const auto extension = made.empty() ? juce::String() : made.front().getFileExtension().substring (1);
        const auto decoded = reftest::decodeEachAsItsOwnDecoder (files, made, decoder, maker.channels, maker.bits, rate, tolerance,
                                                                 { "-f", extension });

        for (size_t i = 0; i < made.size(); ++i)
            EXPECT_EQ (howTheReaderDiffers (made[i], decoded[i], rate, tolerance), "") << recipes[i];
    }

    //==============================================================================
    class StreamCopyCuts : public testing::TestWithParam<Source> {};

    TEST_P (StreamCopyCuts, ReadAsTheirOwnDecoderReadsThem)
    {
        reftest::Fixtures files;
        Maker maker (files);
        const auto source = GetParam().make (maker);
        ASSERT_TRUE (source.existsAsFile());
        const auto length = maker.musicSeconds;

        // From early on, the middle and near the end, to the end; and excerpts, the last from
        // near the end for longer than is left.
        const std::vector<Maker::Span> spans { { 0.1, 0.0 }, { 0.45, 0.0 }, { 0.93, 0.0 }, { length / 2 + 0.013, 0.0 }, { length - 2.3, 0.0 },
                                               { 0.2, 1.0 }, { 0.7, length - 1.5 }, { length / 2, 1.3 }, { length - 1.1, 5.0 } };
        std::vector<std::string> recipes;

        for (const auto& span : spans)
            recipes.push_back ("ffmpeg -ss " + juce::String (span.from).toStdString()
                               + (span.length > 0.0 ? " -t " + juce::String (span.length).toStdString() : "")
                               + " -i <" + GetParam().name + "> -c copy");

        expectEachReadAsItsDecoderReadsIt (files, maker, GetParam().decoder, maker.cuts (source, spans), recipes);
    }

    //==============================================================================
    /** Where a stream's frames (an Ogg stream's pages) start after its header: what a server
        sends a late listener first (the bytes before the first frame; Ogg's header pages). */
    struct Layout
    {
        juce::int64 header = 0;
        std::vector<juce::int64> units;
        juce::int64 size = 0;
    };

    Layout layoutOf (const juce::File& file)
    {
        Layout layout;
        layout.size = file.getSize();

        if (file.hasFileExtension ("ogg"))
        {
            juce::MemoryBlock data;
            file.loadFileAsData (data);
            layout.header = (juce::int64) oggtest::endOfHeaders (data);

            for (const auto start : oggtest::pageStarts (data))
                if ((juce::int64) start >= layout.header)
                    layout.units.push_back ((juce::int64) start);

            return layout;
        }

        for (const auto& packet : reftest::packetsOf (file))
            layout.units.push_back (packet.position);

        layout.header = layout.units.empty() ? 0 : layout.units.front();
        return layout;
    }

    /** Captures from bytes on a frame's (page's) first and 1 to 3000 bytes on, at three
        places, and from a byte past a tenth of the file: the bytes from there on, as `tail -c`
        keeps them from a recording joined late or a file recovered without its start; and
        behind the header, as a server sends them to a listener who joins late. An MP3 stream
        keeps no header for that; an Ogg stream is nothing without its header pages. */
    class CapturesFromBytes : public testing::TestWithParam<Source> {};

    TEST_P (CapturesFromBytes, ReadAsTheirOwnDecoderReadsThem)
    {
        reftest::Fixtures files;
        Maker maker (files);
        const auto source = GetParam().make (maker);
        const auto layout = layoutOf (source);
        ASSERT_GE (layout.units.size(), 5u);

        std::vector<juce::int64> starts { layout.size / 10 + 1 };

        // Not so late that an Ogg stream's last page is the one whole page left: libvorbisfile
        // reads nothing of a last page it finds after bytes out of step, as it cannot place it.
        for (const auto place : { 0.15, 0.5, 0.75 })
            for (const auto into : { 0, 1, 2, 50, 300, 1000, 3000 })
                starts.push_back (layout.units[(size_t) (place * (double) layout.units.size())] + into);

        std::vector<juce::File> made;
        std::vector<std::string> recipes;

        for (const auto keepHeader : { false, true })
        {
            if (keepHeader ? source.hasFileExtension ("mp3") : source.hasFileExtension ("ogg"))
                continue;

            const auto header = keepHeader ? layout.header : 0;

            for (const auto from : starts)
            {
                if (from <= header)
                    continue;

                made.push_back (maker.captureAt (source, from, header));
                recipes.push_back ((keepHeader ? "the " + std::to_string (header) + " bytes of the header, then the bytes" : std::string ("the bytes"))
                                   + " of <" + GetParam().name + "> from " + std::to_string (from) + " on");
            }
        }

        expectEachReadAsItsDecoderReadsIt (files, maker, GetParam().decoder, made, recipes);
    }

    //==============================================================================
    // clang-format off
    // The flac program at its fastest (blocks of 1152), default and best levels, in blocks
    // larger than the subset allows, and the ffmpeg program's encoder (blocks of 4608 at 48 kHz).
    const Source flacSources[] = {
        { "flac0_16bit_44k_stereo", Decoder::libflac, [] (Maker& m) { return m.flac (m.music (44100.0, 2, 6.0), { "-0" }); } },
        { "flac5_16bit_44k_stereo_20s", Decoder::libflac, [] (Maker& m) { return m.flac (m.music (44100.0, 2, 20.0), { "-5" }); } },
        { "flac5_24bit_48k_stereo", Decoder::libflac, [] (Maker& m) { return m.flac (m.music (48000.0, 2, 6.0, 24), { "-5" }); } },
        { "flac8_24bit_96k_mono", Decoder::libflac, [] (Maker& m) { return m.flac (m.music (96000.0, 1, 4.0, 24), { "-8" }); } },
        { "flacBlocks8192_16bit_48k_mono_20s", Decoder::libflac, [] (Maker& m) { return m.flac (m.music (48000.0, 1, 20.0), { "--lax", "--blocksize=8192" }); } },
        { "flacBlocks16384_16bit_48k_mono_20s", Decoder::libflac, [] (Maker& m) { return m.flac (m.music (48000.0, 1, 20.0), { "--lax", "--blocksize=16384" }); } },
        { "flacBlocks32768_16bit_48k_mono_20s", Decoder::libflac, [] (Maker& m) { return m.flac (m.music (48000.0, 1, 20.0), { "--lax", "--blocksize=32768" }); } },
        { "flacBlocks65535_16bit_48k_mono_20s", Decoder::libflac, [] (Maker& m) { return m.flac (m.music (48000.0, 1, 20.0), { "--lax", "--blocksize=65535" }); } },
        { "ffmpegFlac_16bit_48k_stereo", Decoder::libflac, [] (Maker& m) { return m.ffmpeg (m.music (48000.0, 2, 6.0), ".flac", { "-c:a", "flac" }); } },
        { "ffmpegFlac_24bit_44k_mono", Decoder::libflac, [] (Maker& m) { return m.ffmpeg (m.music (44100.0, 1, 6.0, 24), ".flac", { "-c:a", "flac" }); } },
    };

    // lame at constant and variable rates, joint stereo, mono and the MPEG-2 and 2.5 rates; the
    // ffmpeg program's libmp3lame and libshine.
    const Source mp3Sources[] = {
        { "lame_cbr128_44k_stereo", Decoder::ffmpeg, [] (Maker& m) { return m.lame (m.music (44100.0, 2, 6.0), { "-b", "128" }); } },
        { "lame_vbrV2_44k_stereo", Decoder::ffmpeg, [] (Maker& m) { return m.lame (m.music (44100.0, 2, 6.0), { "-V", "2" }); } },
        { "lame_joint_cbr192_48k", Decoder::ffmpeg, [] (Maker& m) { return m.lame (m.music (48000.0, 2, 6.0), { "-m", "j", "-b", "192" }); } },
        { "lame_cbr96_48k_mono", Decoder::ffmpeg, [] (Maker& m) { return m.lame (m.music (48000.0, 1, 6.0), { "-m", "m", "-b", "96" }); } },
        { "lame_mpeg2_cbr64_24k_stereo", Decoder::ffmpeg, [] (Maker& m) { return m.lame (m.music (24000.0, 2, 6.0), { "-b", "64" }); } },
        { "lame_mpeg2_vbrV4_22k_mono", Decoder::ffmpeg, [] (Maker& m) { return m.lame (m.music (22050.0, 1, 6.0), { "-V", "4" }); } },
        { "lame_mpeg25_cbr32_11k_stereo", Decoder::ffmpeg, [] (Maker& m) { return m.lame (m.music (11025.0, 2, 6.0), { "-b", "32" }); } },
        { "ffmpegLibmp3lame_192k_44k_stereo", Decoder::ffmpeg, [] (Maker& m) { return m.ffmpeg (m.music (44100.0, 2, 6.0), ".mp3", { "-c:a", "libmp3lame", "-b:a", "192k" }); } },
        { "ffmpegLibshine_128k_48k_stereo", Decoder::ffmpeg, [] (Maker& m) { return m.ffmpeg (m.music (48000.0, 2, 6.0), ".mp3", { "-c:a", "libshine", "-b:a", "128k" }); } },
    };

    // oggenc, the ffmpeg program's libvorbis and its own encoder (stereo alone).
    const Source vorbisSources[] = {
        { "oggenc_q3_44k_stereo", Decoder::libvorbis, [] (Maker& m) { return m.oggenc (m.music (44100.0, 2, 10.0), { "-q", "3" }); } },
        { "oggenc_q0_22k_mono", Decoder::libvorbis, [] (Maker& m) { return m.oggenc (m.music (22050.0, 1, 10.0), { "-q", "0" }); } },
        { "ffmpegLibvorbis_q4_48k_stereo", Decoder::libvorbis, [] (Maker& m) { return m.ffmpeg (m.music (48000.0, 2, 10.0), ".ogg", { "-c:a", "libvorbis", "-q:a", "4" }); } },
        { "ffmpegVorbis_44k_stereo", Decoder::libvorbis, [] (Maker& m) { return m.ffmpeg (m.music (44100.0, 2, 10.0), ".ogg", { "-c:a", "vorbis", "-strict", "-2" }); } },
    };

    // The ffmpeg program's AAC (without noise substitution, which a decoder draws anew after a
    // jump) and ALAC in m4a. An m4a's index lies apart from its data: no capture reads.
    const Source m4aSources[] = {
        { "aac_128k_44k_stereo", Decoder::ffmpegToTheEditList, [] (Maker& m) { return m.ffmpeg (m.music (44100.0, 2, 6.0), ".m4a", { "-c:a", "aac", "-b:a", "128k", "-aac_pns", "0" }); } },
        { "aac_64k_48k_mono", Decoder::ffmpegToTheEditList, [] (Maker& m) { return m.ffmpeg (m.music (48000.0, 1, 6.0), ".m4a", { "-c:a", "aac", "-b:a", "64k", "-aac_pns", "0" }); } },
        { "alac_16bit_44k_stereo", Decoder::ffmpegToTheEditList, [] (Maker& m) { return m.ffmpeg (m.music (44100.0, 2, 6.0), ".m4a", { "-c:a", "alac" }); } },
        { "alac_24bit_96k_stereo", Decoder::ffmpegToTheEditList, [] (Maker& m) { return m.ffmpeg (m.music (96000.0, 2, 4.0, 24), ".m4a", { "-c:a", "alac" }); } },
    };

    // The ADPCM codecs of WAV that the ffmpeg program reads for the reader.
    const Source wavSources[] = {
        { "imaAdpcm_44k_stereo", Decoder::ffmpeg, [] (Maker& m) { return m.ffmpeg (m.music (44100.0, 2, 6.0), ".wav", { "-c:a", "adpcm_ima_wav" }); } },
        { "msAdpcm_22k_mono", Decoder::ffmpeg, [] (Maker& m) { return m.ffmpeg (m.music (22050.0, 1, 6.0), ".wav", { "-c:a", "adpcm_ms" }); } },
    };
    // clang-format on

    std::string nameOf (const testing::TestParamInfo<Source>& param) { return param.param.name; }

    INSTANTIATE_TEST_SUITE_P (Flac, StreamCopyCuts, testing::ValuesIn (flacSources), nameOf);
    INSTANTIATE_TEST_SUITE_P (Mp3, StreamCopyCuts, testing::ValuesIn (mp3Sources), nameOf);
    INSTANTIATE_TEST_SUITE_P (Vorbis, StreamCopyCuts, testing::ValuesIn (vorbisSources), nameOf);
    INSTANTIATE_TEST_SUITE_P (M4a, StreamCopyCuts, testing::ValuesIn (m4aSources), nameOf);
    INSTANTIATE_TEST_SUITE_P (Wav, StreamCopyCuts, testing::ValuesIn (wavSources), nameOf);

    INSTANTIATE_TEST_SUITE_P (Flac, CapturesFromBytes, testing::ValuesIn (flacSources), nameOf);
    INSTANTIATE_TEST_SUITE_P (Mp3, CapturesFromBytes, testing::ValuesIn (mp3Sources), nameOf);
    INSTANTIATE_TEST_SUITE_P (Vorbis, CapturesFromBytes, testing::ValuesIn (vorbisSources), nameOf);
}
