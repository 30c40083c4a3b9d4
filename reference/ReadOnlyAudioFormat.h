#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** A format the reference track only reads: mono or stereo, and no writer. */
class ReadOnlyAudioFormat : public juce::AudioFormat
{
public:
    using juce::AudioFormat::AudioFormat;

    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

    using juce::AudioFormat::createWriterFor;
};
