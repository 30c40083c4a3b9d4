#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** What a FLAC stream's STREAMINFO block tells of its frames: enough to judge how many samples
    damaged data can have held, from its bytes alone. (Each frame states its own first sample
    in its header, under the header's checksum: the demuxer stamps the frames with it.) */
class FlacFrames
{
public:
    /** From the codec's extra data (the 34 bytes of STREAMINFO); nothing known when it is not that. */
    FlacFrames (const uint8_t* streamInfo, int size) noexcept;

    /** The most samples this many bytes can hold: as many frames as the smallest frame fits
        into them (and one more, cut by the damage), each of the longest block. */
    juce::int64 mostSamplesIn (size_t bytes) const noexcept;

private:
    size_t smallestFrame;   // bytes
    juce::int64 longestBlock;   // samples
};
