#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

/** Presents a reader of more than two channels as stereo, so that what is measured, drawn and
    played is the same fold-down.

    Front left and right pass at unity; the centre and each surround or other side channel
    join their side at -3 dB (0.7071, after ITU-R BS.775); channels on the centre line behind
    or above the listener join both sides at -6 dB; LFE channels are dropped, as the
    recommendation leaves them out. Channels the file does not name are heard in the middle
    at -3 dB on both sides, like a centre. Four channels without names are quad (L R Ls Rs),
    five to eight the usual 5.0 to 7.1 orders, as the framework reads them. */
class StereoDownmixReader final : public juce::AudioFormatReader
{
public:
    explicit StereoDownmixReader (std::unique_ptr<juce::AudioFormatReader> source);
    ~StereoDownmixReader() override;

    /** More channels than the framework reads at once: no music file, but a damaged header. */
    static constexpr unsigned int maxChannels = 64;

    /** The reader itself when it has two channels or fewer, else wrapped; null when it has
        more than `maxChannels`. */
    static std::unique_ptr<juce::AudioFormatReader> toStereo (std::unique_ptr<juce::AudioFormatReader> reader);

    struct Weights { float left = 0.0f, right = 0.0f; };

    /** The share of each channel of the layout in the left and right outputs. */
    static std::vector<Weights> weightsFor (const juce::AudioChannelSet& layout);

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    std::unique_ptr<juce::AudioFormatReader> source;
    std::vector<Weights> weights;
    juce::AudioBuffer<float> scratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoDownmixReader)
};
