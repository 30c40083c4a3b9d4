#pragma once

#include "reference/ReadOnlyAudioFormat.h"

#include <vector>

/** Reads compressed audio (m4a, MP3, FLAC, Ogg Vorbis), and WAV and AIFF files the framework
    refuses, through the system's decoder libraries.

    Each instance is fixed to one demuxer and the codecs it may carry: the file is read only
    through the given stream, nothing is probed, and no other protocol or external reference
    is ever opened. Samples come out as float at the file's own rate, without the encoder's
    delay and padding; any read starts at exactly the sample asked for, and reads past the
    end give zeros.

    A frame the decoder refuses (damage) costs its own samples: where the next frame's time
    stamp tells where it lies, the refused frame's place stays silent and the rest keeps its
    place; else the rest follows on. The stamp is believed only as far as the refused packets
    can have held samples, judged by the codec's frames and the packets' bytes (never by the
    durations the container declares), and within the length the file states; a packet that
    holds no frame of the stream (a tag between the parts of a joined MP3) costs nothing.
    FLAC frames are cut from the bytes and placed by their own headers (FlacStream): a stream starts at its first frame whose
    header is whole (one cut by stream copy, captured from a running stream or whose start was
    lost starts there), a run of damaged frames after it keeps its place, and so do damaged
    frames at the end of a stream, as far as their own headers reach, within the length its
    STREAMINFO states. FLAC files appended one to another play one after another while they
    share the first's shape (FlacParts). An m4a's sample table places every packet: a refused first
    packet keeps its place, and decoding goes on after any run of refused packets. In other
    files decoding ends after a long run of refused frames. (FrameTimeline places the frames.)

    The length a header claims is only an upper bound. When decoding ends before it, because
    the data ends or the decoder refuses what follows, lengthInSamples shrinks to the samples
    really decoded; a stream whose packets the decoder mostly refuses shrinks to nothing.

    On a juce::Thread asked to stop, the file is read no further: opening and reading end as
    at the end of the data, at once, and what they give is not the file. Writing is not
    supported. */
class FfmpegAudioFormat : public ReadOnlyAudioFormat
{
public:
    static std::unique_ptr<FfmpegAudioFormat> m4a();   // AAC or ALAC in MP4
    /** MPEG audio layers I to III; the length at open is its frames' count. A file joined
        from parts of other rates or channel counts reads whole, at the highest rate and with
        the most channels among them, each part converted to that (a mono part on both sides).
        A damaged layer III stream never plays louder than its music: no frame decodes its bit
        reservoir from bytes lost or inserted before it (those granules stay silent), a frame
        whose bytes run into junk keeps its place silent, and a frame of impossible gain is
        refused. */
    static std::unique_ptr<FfmpegAudioFormat> mp3();
    static std::unique_ptr<FfmpegAudioFormat> flac();
    /** Vorbis, also chained: links one after another play as one file when they share rate
        and channel count, and the file is refused when they do not. Of several Vorbis streams
        in one link the first is read, and its samples start and end as libvorbis gives them.
        Its pages tell its length exactly when it is opened. */
    static std::unique_ptr<FfmpegAudioFormat> ogg();

    /** WAV, RF64 and BW64 in PCM (also 64-bit float, samples of part bytes such as 12 or 20
        bits, and with a data size never written),
        A-law, µ-law, IMA and Microsoft ADPCM, and big-endian WAV ("RIFX") in PCM: for the
        files the framework's reader refuses. PCM whose block align is not one frame of the
        samples the decoder reads is refused: damage that would be heard as noise. */
    static std::unique_ptr<FfmpegAudioFormat> wav();

    /** AIFF and AIFF-C in PCM (also in24, in32, fl64, sowt and samples of part bytes), ulaw,
        alaw and ima4: for the files the framework's reader refuses. */
    static std::unique_ptr<FfmpegAudioFormat> aiff();

    ~FfmpegAudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

private:
    FfmpegAudioFormat (const juce::String& name, const juce::StringArray& extensions,
                       const char* demuxer, std::vector<int> codecs);

    const char* demuxer;
    std::vector<int> codecs;   // AVCodecID values the stream may carry

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FfmpegAudioFormat)
};
