#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

struct SwrContext;

/** Converts one part of a stream joined from parts of other rates or channel counts to the
    whole's rate and channel count: up to the higher rate through the system's resampler, with
    the filter the ffmpeg program converts with, and a mono part on both sides.

    The resampler steps through exact fractions of a sample. A conversion started at a multiple
    of `landingStep` of the part's samples gives, `settle` samples of the part later, exactly
    what a conversion from the part's first sample gives; and a whole part converts to
    MpegAudioParts::lengthAt samples, the last of them coming with `finish`. */
class PartConverter
{
public:
    PartConverter();
    ~PartConverter();

    /** The part's samples after a landing until the conversion gives what one from the part's start gives. */
    static constexpr int settle = 256;

    /** The spacing of the part's samples that fall on the whole's. */
    static juce::int64 landingStep (int rate, int wholeRate) noexcept;

    /** Starts a conversion of samples in the given sample format (an AVSampleFormat). */
    bool start (int sampleFormat, int rate, int channels, int wholeRate, int wholeChannels);

    int getFormat() const noexcept { return format; }

    /** Converts `count` samples, from the `first` of the frame's data (one plane a channel, or
        all channels in the first), into `out` after its first `used` samples, growing it to hold
        them. Returns how many it wrote, or -1 on a fault. */
    int convert (const uint8_t* const* data, int first, int count, juce::AudioBuffer<float>& out, int used);

    /** Converts `count` samples of silence likewise: the place of frames the decoder refused. */
    int silence (juce::int64 count, juce::AudioBuffer<float>& out, int used);

    /** Writes what the resampler still holds likewise, and ends the conversion. */
    int finish (juce::AudioBuffer<float>& out, int used);

private:
    int write (const uint8_t** input, int count, juce::AudioBuffer<float>& out, int used);

    struct Deleter { void operator() (SwrContext*) const; };
    std::unique_ptr<SwrContext, Deleter> resampler;
    int format = -1;
    int channels = 0;
    int wholeChannels = 0;
    std::vector<const uint8_t*> inputs;
    std::vector<uint8_t> zeros;     // silence in the format, a block of it
    std::vector<uint8_t*> outputs;

    JUCE_DECLARE_NON_COPYABLE (PartConverter)
};
