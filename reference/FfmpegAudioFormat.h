#pragma once

#include "reference/ReadOnlyAudioFormat.h"

#include <vector>

/** Reads compressed audio (m4a, MP3, FLAC, Ogg Vorbis), and WAV files the framework refuses,
    through the system's decoder libraries.

    Each instance is fixed to one demuxer and the codecs it may carry: the file is read only
    through the given stream, nothing is probed, and no other protocol or external reference
    is ever opened. Samples come out as float at the file's own rate, without the encoder's
    delay and padding; any read starts at exactly the sample asked for, and reads past the
    end give zeros.

    The length a header claims is only an upper bound. When decoding ends before it, because
    the data ends or the decoder refuses what follows, lengthInSamples shrinks to the samples
    really decoded; a stream whose packets the decoder mostly refuses shrinks to nothing.
    Writing is not supported. */
class FfmpegAudioFormat : public ReadOnlyAudioFormat
{
public:
    static std::unique_ptr<FfmpegAudioFormat> m4a();   // AAC or ALAC in MP4
    static std::unique_ptr<FfmpegAudioFormat> mp3();   // MPEG audio layers I to III
    static std::unique_ptr<FfmpegAudioFormat> flac();
    static std::unique_ptr<FfmpegAudioFormat> ogg();   // Vorbis

    /** Uncompressed WAV, RF64 and BW64, also 64-bit float and with a data size never written:
        for the files the framework's reader refuses. */
    static std::unique_ptr<FfmpegAudioFormat> wav();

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
