#include "reference/Maker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

// Undamaged files made the way people make them: by the flac, lame and Vorbis encoders and the
// ffmpeg program, at every rate and channel mode, of music and of full-scale transients, cut by
// stream copy, joined with or without a tag between the parts, with cover art, and captured
// from a running stream. Each reads as the format's own decoder reads it (libFLAC for
// FLAC, libvorbis for Vorbis, the ffmpeg program for the rest) sample for sample, with its
// length known at open, and reads the same again wherever a read after the first pass jumps.
namespace undamagedfiles
{
    using reftest::Decoder;
    using reftest::Maker;

    using Row = reftest::Recipe;

    /** How many samples the ffmpeg program decodes from the file's frames that start before the
        byte position. */
    juce::int64 decodedBefore (const juce::File& file, juce::int64 position)
    {
        juce::int64 samples = 0;

        for (const auto& frame : reftest::decodedFramesOf (file))
            if (frame.position < position)
                samples += frame.samples;

        return samples;
    }

    /** Two MP3 parts joined without a tag between them, as the ffmpeg program decodes each part
        alone: the first whole, the second from its third frame on, at the length of the
        program's decode of the joined file. The second part's first frame reaches back into the
        first part's bytes, which the program's decode of the joined file takes as the frame's
        own; from an emptied decoder the granules whose data lay before it are silent, as in the
        part alone. The place of the two frames this reaches (`unchecked`) holds the joined
        file's decode; empty when the parts do not fill the rest exactly. */
    juce::AudioBuffer<float> decodePartsAlone (const reftest::Fixtures& files, const juce::File& joined, const std::vector<juce::File>& parts,
                                               double& rate, juce::Range<int>& unchecked)
    {
        auto whole = files.decodeWithFfmpeg (joined, rate);

        if (parts.size() != 2)
            return {};

        double partRate = 0.0;
        const auto first = files.decodeWithFfmpeg (parts[0], partRate);
        const auto second = files.decodeWithFfmpeg (parts[1], partRate);
        const auto frames = reftest::packetsOf (parts[1]);

        if (frames.size() < 3 || partRate != rate || first.getNumChannels() != whole.getNumChannels()
            || second.getNumChannels() != whole.getNumChannels())
            return {};

        const auto from = (int) decodedBefore (parts[1], frames[2].position);
        const auto frameLength = rate >= 32000.0 ? 1152 : 576;
        unchecked = { first.getNumSamples(), whole.getNumSamples() - (second.getNumSamples() - from) };

        if (from < 0 || unchecked.getLength() != 2 * frameLength)
        {
            ADD_FAILURE() << "the parts alone decode to " << first.getNumSamples() << " and " << second.getNumSamples() - from
                          << " samples from the second's third frame on, the joined file to " << whole.getNumSamples();
            return {};
        }

        for (int c = 0; c < whole.getNumChannels(); ++c)
        {
            whole.copyFrom (c, 0, first, c, 0, first.getNumSamples());
            whole.copyFrom (c, unchecked.getEnd(), second, c, from, second.getNumSamples() - from);
        }

        return whole;
    }

    class ReferenceUndamagedFiles : public testing::TestWithParam<Row> {};

    TEST_P (ReferenceUndamagedFiles, ReadAsTheirOwnDecoderReadsThemFromOpenAndAfterJumps)
    {
        reftest::Fixtures files;
        Maker maker (files);
        const auto file = GetParam().make (maker);
        ASSERT_TRUE (file.existsAsFile());

        double rate = maker.rate;
        juce::AudioBuffer<float> decoded;
        juce::Range<int> unchecked;
        float tolerance = 0.0f;

        if (GetParam().decoder == Decoder::ffmpegPartsAlone)
            decoded = decodePartsAlone (files, file, maker.joinedParts, rate, unchecked);
        else
            decoded = reftest::decodeAsItsOwnDecoder (files, file, GetParam().decoder, maker.channels, maker.bits, rate, tolerance);

        ASSERT_GT (decoded.getNumSamples(), (int) rate);

        juce::AudioFormatManager formats;
        registerReferenceFormats (formats);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, rate);
        const auto atOpen = reader->lengthInSamples;
        const auto read = reftest::readAll (*reader);
        EXPECT_EQ (atOpen, read.getNumSamples()) << "the length at open";

        // No decoder alone knows these samples: reads after jumps must find them as the first pass did.
        if (! unchecked.isEmpty() && unchecked.getEnd() <= read.getNumSamples() && read.getNumChannels() == decoded.getNumChannels())
            for (int c = 0; c < read.getNumChannels(); ++c)
                decoded.copyFrom (c, unchecked.getStart(), read, c, unchecked.getStart(), unchecked.getLength());

        EXPECT_EQ (reftest::howTheReadDiffers (read, decoded, tolerance), "");

        ReferenceFileLoader loader;
        const auto analysis = reftest::analyse (loader, file);
        EXPECT_TRUE (analysis.valid) << analysis.error;
        EXPECT_EQ (std::llround (analysis.durationSeconds * rate), decoded.getNumSamples()) << "the loader's length";

        if (GetParam().noiseRedrawnAfterAJump)
            return;

        ASSERT_EQ (read.getNumChannels(), decoded.getNumChannels());

        // After the first pass: far ahead, near the end, back, and back to the start.
        EXPECT_EQ (reftest::howReadsAfterJumpsDiffer (*reader, decoded, read.getNumSamples(), tolerance, { 0.6, 0.97, 0.3, 0.0 }), "");
    }

    // clang-format off
    INSTANTIATE_TEST_SUITE_P (Makers, ReferenceUndamagedFiles, testing::Values (
        // The flac program at its default (blocks of 4096), and others' block sizes and levels.
        Row { "flac_16bit_44k_stereo", Decoder::libflac, [] (Maker& m) { return m.flac (m.music (44100.0, 2, 8.0)); } },
        Row { "flac_24bit_96k_stereo_blocks1152", Decoder::libflac, [] (Maker& m) { return m.flac (m.music (96000.0, 2, 4.0, 24), { "-8", "--blocksize=1152" }); } },
        Row { "flac_16bit_22k_mono_blocks576", Decoder::libflac, [] (Maker& m) { return m.flac (m.music (22050.0, 1, 6.0), { "-0", "--blocksize=576" }); } },
        Row { "flac_24bit_48k_mono_blocks2048", Decoder::libflac, [] (Maker& m) { return m.flac (m.music (48000.0, 1, 6.0, 24), { "-3", "--blocksize=2048" }); } },
        // The ffmpeg program's encoder: blocks of 4608 at 48 kHz, and of the size asked for.
        Row { "ffmpegFlac_16bit_48k_stereo", Decoder::libflac, [] (Maker& m) { return m.ffmpeg (m.music (48000.0, 2, 8.0), ".flac", { "-c:a", "flac" }); } },
        Row { "ffmpegFlac_24bit_88k_mono_level12", Decoder::libflac, [] (Maker& m) { return m.ffmpeg (m.music (88200.0, 1, 4.0, 24), ".flac", { "-c:a", "flac", "-compression_level", "12" }); } },
        Row { "ffmpegFlac_16bit_32k_stereo_blocks1024", Decoder::libflac, [] (Maker& m) { return m.ffmpeg (m.music (32000.0, 2, 6.0), ".flac", { "-c:a", "flac", "-frame_size", "1024" }); } },
        // Trimmed by stream copy: the frames keep the numbers they had in the whole file, so
        // that the first is frame 1 (cut at 0.1 s), frame 2 (at 0.1 s of 96 kHz) or later.
        Row { "flacCut_at0_1s_of40s_16bit_44k_stereo", Decoder::libflac, [] (Maker& m) { return m.cut (m.flac (m.music (44100.0, 2, 40.0)), 0.1); } },
        Row { "flacCut_at0_1s_of10s_24bit_96k_stereo", Decoder::libflac, [] (Maker& m) { return m.cut (m.flac (m.music (96000.0, 2, 10.0, 24)), 0.1); } },
        Row { "flacCut_at0_5s_of40s_24bit_48k_stereo", Decoder::libflac, [] (Maker& m) { return m.cut (m.flac (m.music (48000.0, 2, 40.0, 24)), 0.5); } },
        Row { "flacCut_at3s_of40s_16bit_44k_mono", Decoder::libflac, [] (Maker& m) { return m.cut (m.flac (m.music (44100.0, 1, 40.0)), 3.0); } },
        Row { "flacCut_at17_25s_of40s_16bit_44k_stereo", Decoder::libflac, [] (Maker& m) { return m.cut (m.flac (m.music (44100.0, 2, 40.0)), 17.25); } },
        Row { "ffmpegFlacCut_at3s_of40s_16bit_44k_stereo", Decoder::libflac, [] (Maker& m) { return m.cut (m.ffmpeg (m.music (44100.0, 2, 40.0), ".flac", { "-c:a", "flac" }), 3.0); } },
        // Captured from a running stream: the header a live encoder writes (no length) and the
        // frames from the middle on; and the frames alone, from a frame's first byte.
        Row { "flacCapture_liveHeader_thenFramesFromTheMiddle", Decoder::libflac, [] (Maker& m) { return m.captureFrom (m.liveFlac (m.music (44100.0, 2, 10.0)), 0.4, true); } },
        Row { "flacCapture_framesFromTheMiddleAlone", Decoder::libflac, [] (Maker& m) { return m.captureFrom (m.flac (m.music (48000.0, 2, 10.0)), 0.4, false); } },
        // lame at constant and variable rates, with and without the Info header and tags.
        Row { "lame_cbr128_info_44k_stereo", Decoder::ffmpeg, [] (Maker& m) { return m.lame (m.music (44100.0, 2, 8.0), { "-b", "128" }); } },
        Row { "lame_cbr320_noInfo_48k_stereo", Decoder::ffmpeg, [] (Maker& m) { return m.lame (m.music (48000.0, 2, 6.0), { "-b", "320", "-t" }); } },
        Row { "lame_vbrV2_info_44k_stereo", Decoder::ffmpeg, [] (Maker& m) { return m.lame (m.music (44100.0, 2, 8.0), { "-V", "2" }); } },
        Row { "lame_vbrV6_noInfo_22k_mono", Decoder::ffmpeg, [] (Maker& m) { return m.lame (m.music (22050.0, 1, 8.0), { "-V", "6", "-t" }); } },
        Row { "lame_abr160_id3v1v2_32k_stereo", Decoder::ffmpeg, [] (Maker& m) { return m.lame (m.music (32000.0, 2, 6.0), { "--abr", "160", "--add-id3v2", "--tt", "Song", "--ta", "Band" }); } },
        Row { "lame_cbr96_id3v1_48k_mono", Decoder::ffmpeg, [] (Maker& m) { return m.lame (m.music (48000.0, 1, 6.0), { "-b", "96", "--id3v1-only", "--tt", "Song" }); } },
        Row { "lame_vbrV4_coverArt_44k_stereo", Decoder::ffmpeg, [] (Maker& m) { return m.lame (m.music (44100.0, 2, 6.0), { "-V", "4", "--ti", m.cover().getFullPathName(), "--tt", "Song" }); } },
        Row { "ffmpegMp3_192k_44k_stereo", Decoder::ffmpeg, [] (Maker& m) { return m.ffmpeg (m.music (44100.0, 2, 8.0), ".mp3", { "-c:a", "libmp3lame", "-b:a", "192k" }); } },
        // Joined byte-wise with a tag between the parts: ID3v1 at the first part's end, ID3v2
        // at the second's start, or both, behind Info headers.
        Row { "mp3Join_id3v1Between", Decoder::ffmpeg, [] (Maker& m) { return m.join ({ m.lame (m.music (44100.0, 2, 4.0), { "-b", "128", "--id3v1-only", "--tt", "One" }), m.lame (m.music (44100.0, 2, 5.0), { "-b", "128", "--id3v1-only", "--tt", "Two" }) }); } },
        Row { "mp3Join_id3v2Between", Decoder::ffmpeg, [] (Maker& m) { return m.join ({ m.lame (m.music (44100.0, 2, 4.0), { "-b", "128", "--id3v2-only", "--tt", "One" }), m.lame (m.music (44100.0, 2, 5.0), { "-b", "128", "--id3v2-only", "--tt", "Two" }) }); } },
        Row { "mp3Join_bothTagsBetween_vbr", Decoder::ffmpeg, [] (Maker& m) { return m.join ({ m.lame (m.music (44100.0, 2, 4.0), { "-V", "4", "--add-id3v2", "--tt", "One" }), m.lame (m.music (44100.0, 2, 5.0), { "-V", "4", "--add-id3v2", "--tt", "Two" }) }); } },
        // A capture from the middle of a stream: its first frames' bit reservoir lies before it.
        Row { "mp3Capture_framesFromTheMiddle", Decoder::ffmpeg, [] (Maker& m) { return m.captureFrom (m.lame (m.music (44100.0, 2, 10.0), { "-b", "128" }), 0.4, false); } },
        // Every rate of MPEG-1, 2 and 2.5, from a source at that rate or resampled by lame, in
        // each channel mode, with checksums (-p), and at variable rates without the bit reservoir.
        Row { "lame_48k_stereo_cbr320_crc", Decoder::ffmpeg, [] (Maker& m) { return m.lame (m.music (48000.0, 2, 4.0), { "-m", "s", "-b", "320", "-p" }); } },
        Row { "lame_44k_dualChannel_cbr192", Decoder::ffmpeg, [] (Maker& m) { return m.lame (m.music (44100.0, 2, 4.0), { "-m", "d", "-b", "192" }); } },
        Row { "lame_32k_joint_vbrV0_noReservoir", Decoder::ffmpeg, [] (Maker& m) { return m.lame (m.music (32000.0, 2, 4.0), { "-m", "j", "-V", "0", "--nores" }); } },
        Row { "lame_24k_mono_cbr64_crc", Decoder::ffmpeg, [] (Maker& m) { return m.lame (m.music (48000.0, 1, 4.0), { "--resample", "24", "-m", "m", "-b", "64", "-p" }); } },
        Row { "lame_22k_stereo_vbrV4_noReservoir", Decoder::ffmpeg, [] (Maker& m) { return m.lame (m.music (44100.0, 2, 4.0), { "--resample", "22.05", "-m", "s", "-V", "4", "--nores" }); } },
        Row { "lame_16k_dualChannel_cbr64_crc", Decoder::ffmpeg, [] (Maker& m) { return m.lame (m.music (48000.0, 2, 4.0), { "--resample", "16", "-m", "d", "-b", "64", "-p" }); } },
        Row { "lame_12k_joint_cbr32_crc", Decoder::ffmpeg, [] (Maker& m) { return m.lame (m.music (48000.0, 2, 4.0), { "--resample", "12", "-m", "j", "-b", "32", "-p" }); } },
        Row { "lame_11k_mono_vbrV6_noReservoir", Decoder::ffmpeg, [] (Maker& m) { return m.lame (m.music (44100.0, 1, 4.0), { "--resample", "11.025", "-m", "m", "-V", "6", "--nores" }); } },
        Row { "lame_8k_stereo_cbr24_crc", Decoder::ffmpeg, [] (Maker& m) { return m.lame (m.music (8000.0, 2, 4.0), { "-m", "s", "-b", "24", "-p" }); } },
        // Full-scale transients: clicks, steps and squares make short blocks of high global gain.
        Row { "ffmpegMp3_clicks_q0_24k_mono", Decoder::ffmpeg, [] (Maker& m) { return m.ffmpeg (m.clicks(), ".mp3", { "-c:a", "libmp3lame", "-ar", "24000", "-ac", "1", "-compression_level", "0", "-b:a", "320k" }); } },
        Row { "ffmpegMp3_clicks_q0_12k_mono_cbr64", Decoder::ffmpeg, [] (Maker& m) { return m.ffmpeg (m.clicks(), ".mp3", { "-c:a", "libmp3lame", "-ar", "12000", "-ac", "1", "-compression_level", "0", "-b:a", "64k" }); } },
        Row { "lame_clicks_q0_22k_stereo_cbr160", Decoder::ffmpeg, [] (Maker& m) { return m.lame (m.clicks(), { "-q", "0", "--resample", "22.05", "-b", "160" }); } },
        Row { "lame_square2HzJustBelowFullScale_joint_crc_q0_44k", Decoder::ffmpeg, [] (Maker& m) { return m.lame (m.square (48000.0, 2, 4.0, 2.0, -0.01), { "-m", "j", "--resample", "44.1", "-p", "-q", "0" }); } },
        Row { "lame_square2HzJustBelowFullScale_cutToStartAtItsFrameOfHighestGain", Decoder::ffmpeg, [] (Maker& m) { return m.cut (m.lame (m.square (48000.0, 2, 5.0, 2.0, -0.01), { "-m", "j", "--resample", "44.1", "-p", "-q", "0" }), 3.5); } },
        Row { "lame_stepsAtFullScale_cbr128_44k_stereo", Decoder::ffmpeg, [] (Maker& m) { return m.lame (m.steps (44100.0, 2), { "-b", "128" }); } },
        Row { "lame_stepsAtFullScale_q0_16k_mono", Decoder::ffmpeg, [] (Maker& m) { return m.lame (m.steps (48000.0, 1), { "--resample", "16", "-m", "m", "-b", "128", "-q", "0" }); } },
        Row { "lame_square440AtFullScale_vbrV0_noReservoir_48k_stereo", Decoder::ffmpeg, [] (Maker& m) { return m.lame (m.square (48000.0, 2, 3.0, 440.0, 0.0), { "-V", "0", "--nores" }); } },
        // The ffmpeg program's other MP3 encoder, which knows the MPEG-1 rates alone.
        Row { "libshine_128k_44k_stereo", Decoder::ffmpeg, [] (Maker& m) { return m.ffmpeg (m.music (44100.0, 2, 4.0), ".mp3", { "-c:a", "libshine", "-b:a", "128k" }); } },
        Row { "libshine_stepsAtFullScale_64k_32k_mono", Decoder::ffmpeg, [] (Maker& m) { return m.ffmpeg (m.steps (32000.0, 1), ".mp3", { "-c:a", "libshine", "-b:a", "64k" }); } },
        Row { "libshine_square440AtFullScale_320k_48k_stereo", Decoder::ffmpeg, [] (Maker& m) { return m.ffmpeg (m.square (48000.0, 2, 3.0, 440.0, 0.0), ".mp3", { "-c:a", "libshine", "-b:a", "320k" }); } },
        // Stream-copy cuts of the same music at constant and variable rate joined without a tag
        // between them: by the concat demuxer (behind the ID3 tag and Info header of the
        // whole), and byte-wise from cuts written without either.
        Row { "mp3Join_concatDemuxerOfCuts_cbr128_vbrV2", Decoder::ffmpegPartsAlone, [] (Maker& m)
              {
                  const auto music = m.music (44100.0, 2, 8.0);
                  return m.concat ({ m.excerpt (m.lame (music, { "-b", "128" }), 1.0, 3.0), m.excerpt (m.lame (music, { "-V", "2" }), 4.0, 3.0) });
              } },
        Row { "mp3Join_catOfBareCuts_cbr128_vbrV2", Decoder::ffmpegPartsAlone, [] (Maker& m)
              {
                  const auto music = m.music (44100.0, 2, 8.0);
                  const juce::StringArray bare { "-write_xing", "0", "-id3v2_version", "0" };
                  return m.join ({ m.excerpt (m.lame (music, { "-b", "128" }), 1.0, 3.0, bare), m.excerpt (m.lame (music, { "-V", "2" }), 4.0, 3.0, bare) });
              } },
        Row { "oggenc_q3_44k_stereo", Decoder::libvorbis, [] (Maker& m) { return m.oggenc (m.music (44100.0, 2, 8.0), { "-q", "3" }); } },
        Row { "oggenc_q0_22k_mono", Decoder::libvorbis, [] (Maker& m) { return m.oggenc (m.music (22050.0, 1, 6.0), { "-q", "0" }); } },
        Row { "oggenc_managed96k_48k_stereo", Decoder::libvorbis, [] (Maker& m) { return m.oggenc (m.music (48000.0, 2, 6.0), { "--managed", "-b", "96" }); } },
        // The ffmpeg program's own encoder writes bands of zero magnitude, which FFmpeg's decoder
        // couples otherwise than libvorbis.
        Row { "ffmpegVorbis_44k_stereo", Decoder::libvorbis, [] (Maker& m) { return m.ffmpeg (m.music (44100.0, 2, 8.0), ".ogg", { "-c:a", "vorbis", "-strict", "-2" }); } },
        // The ffmpeg program's AAC and ALAC in m4a, with cover art, and trimmed by stream copy;
        // AAC but in the first row without noise substitution, so that its jumps hold to the sample.
        Row { "aac_128k_44k_stereo_noiseSubstitution", Decoder::ffmpegToTheEditList, [] (Maker& m) { return m.ffmpeg (m.music (44100.0, 2, 8.0), ".m4a", { "-c:a", "aac", "-b:a", "128k" }); }, true },
        Row { "aac_128k_44k_stereo", Decoder::ffmpegToTheEditList, [] (Maker& m) { return m.ffmpeg (m.music (44100.0, 2, 8.0), ".m4a", { "-c:a", "aac", "-b:a", "128k", "-aac_pns", "0" }); } },
        Row { "aac_64k_48k_mono", Decoder::ffmpegToTheEditList, [] (Maker& m) { return m.ffmpeg (m.music (48000.0, 1, 6.0), ".m4a", { "-c:a", "aac", "-b:a", "64k", "-aac_pns", "0" }); } },
        Row { "aac_192k_44k_stereo_coverArt", Decoder::ffmpegToTheEditList, [] (Maker& m) { return m.aacWithCover (m.music (44100.0, 2, 6.0)); } },
        Row { "alac_16bit_44k_stereo", Decoder::ffmpegToTheEditList, [] (Maker& m) { return m.ffmpeg (m.music (44100.0, 2, 6.0), ".m4a", { "-c:a", "alac" }); } },
        Row { "alac_24bit_96k_stereo", Decoder::ffmpegToTheEditList, [] (Maker& m) { return m.ffmpeg (m.music (96000.0, 2, 4.0, 24), ".m4a", { "-c:a", "alac" }); } },
        Row { "aacCut_at3_3s", Decoder::ffmpegToTheEditList, [] (Maker& m) { return m.cut (m.ffmpeg (m.music (44100.0, 2, 10.0), ".m4a", { "-c:a", "aac", "-b:a", "160k", "-aac_pns", "0" }), 3.3); } },
        Row { "alacCut_at2_5s", Decoder::ffmpegToTheEditList, [] (Maker& m) { return m.cut (m.ffmpeg (m.music (44100.0, 2, 10.0), ".m4a", { "-c:a", "alac" }), 2.5); } },
        // Fragmented for streaming, a fragment a second behind an index of them (DASH): the
        // demuxer indexes a fragment's packets only as it reaches it.
        Row { "alac_fragmentedForDash", Decoder::ffmpegToTheEditList, [] (Maker& m) { return m.ffmpeg (m.music (44100.0, 2, 6.0), ".m4a", { "-c:a", "alac", "-movflags", "dash", "-frag_duration", "1000000" }); } },
        Row { "aac_fragmentedForDash", Decoder::ffmpegToTheEditList, [] (Maker& m) { return m.ffmpeg (m.music (48000.0, 2, 6.0), ".m4a", { "-c:a", "aac", "-b:a", "128k", "-aac_pns", "0", "-movflags", "dash", "-frag_duration", "1000000" }); } }),
        [] (const testing::TestParamInfo<Row>& param) { return std::string (param.param.name); });
    // clang-format on
}
