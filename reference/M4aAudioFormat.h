#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** Reads AAC and ALAC audio from MP4/M4A files through the system's decoder libraries.

    The container is read only through the given stream with the MP4/MOV demuxer fixed: no
    probing, no other protocol and no external reference is ever opened. Samples come out
    as float at the file's own rate; any read starts at exactly the sample asked for, and
    reads past the end give zeros. Writing is not supported. */
class M4aAudioFormat : public juce::AudioFormat
{
public:
    M4aAudioFormat();
    ~M4aAudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

    using juce::AudioFormat::createWriterFor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (M4aAudioFormat)
};
