#pragma once

#include "reference/ReadOnlyAudioFormat.h"

#include <memory>

/** The framework's WAV or AIFF reader with its length bounded by the data.

    A header may claim more samples than the file holds; the framework's reader then reads
    zeros past the end of the file. Here the length is cut to what the bytes after the data
    offset can hold, so nothing past the real end is ever read as audio. Writing is not
    supported. */
class BoundedPcmAudioFormat : public ReadOnlyAudioFormat
{
public:
    static std::unique_ptr<BoundedPcmAudioFormat> wav();
    static std::unique_ptr<BoundedPcmAudioFormat> aiff();

    ~BoundedPcmAudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override { return format->getPossibleSampleRates(); }
    juce::Array<int> getPossibleBitDepths() override { return format->getPossibleBitDepths(); }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

private:
    explicit BoundedPcmAudioFormat (std::unique_ptr<juce::AudioFormat> framework);

    /** The samples the file's bytes after its data offset hold, at most `claimed`. */
    juce::int64 samplesHeld (const juce::File& file, juce::int64 claimed);

    std::unique_ptr<juce::AudioFormat> format;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoundedPcmAudioFormat)
};
