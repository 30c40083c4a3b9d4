#pragma once

#include "reference/ReadOnlyAudioFormat.h"

#include <memory>

/** The framework's WAV or AIFF reader with its length bounded by the data.

    A header may claim more samples than the file holds; the framework's reader then reads
    zeros past the end of the file. Here the length is cut to what the bytes after the data
    offset can hold, so nothing past the real end is ever read as audio. A file whose data size
    is 0, as a recording cut off before its header was finished leaves it, is given to the
    format for unfinished files, which reads it to the end of its bytes; when that finds
    nothing either, it has no audio. A file of samples that are not whole bytes (12 or 20
    bits) is refused: the framework would read silence. So is a WAV whose header's fields
    disagree (damage): the framework would read it out of step, as full-scale noise at a
    false length. Writing is not supported. */
class BoundedPcmAudioFormat : public ReadOnlyAudioFormat
{
public:
    /** `unfinished` reads a WAV whose data size is 0; null leaves such a file empty. */
    static std::unique_ptr<BoundedPcmAudioFormat> wav (std::unique_ptr<juce::AudioFormat> unfinished);
    static std::unique_ptr<BoundedPcmAudioFormat> aiff();

    ~BoundedPcmAudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override { return format->getPossibleSampleRates(); }
    juce::Array<int> getPossibleBitDepths() override { return format->getPossibleBitDepths(); }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

private:
    BoundedPcmAudioFormat (std::unique_ptr<juce::AudioFormat> framework, std::unique_ptr<juce::AudioFormat> unfinished);

    /** The samples the file's bytes after its data offset hold, at most `claimed`. */
    juce::int64 samplesHeld (const juce::File& file, juce::int64 claimed);

    const bool readsWav;
    std::unique_ptr<juce::AudioFormat> format;
    std::unique_ptr<juce::AudioFormat> unfinishedFormat;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoundedPcmAudioFormat)
};
