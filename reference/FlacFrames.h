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

    /** Where the last frame whose header is whole among these bytes (a stream's end) ends, in
        samples from the stream's first, as the header states; -1 when no two headers in a row
        vouch for each other. A stream of frames of one size numbers them: `fixedBlock` is
        that size when the stream's STREAMINFO tells it, else 0 (the frame before tells). */
    static juce::int64 endOfLastFrame (const uint8_t* bytes, size_t size, int fixedBlock) noexcept;

    /** Where the first frame among these bytes (a stream's start) starts, as its header
        states and the one after it vouches; -1 when unknown. */
    static juce::int64 startOfFirstFrame (const uint8_t* bytes, size_t size, int fixedBlock) noexcept;

    /** STREAMINFO's block size when every frame but the last has it, else 0. */
    static int fixedBlockOf (const uint8_t* streamInfo, int size) noexcept;

    /** The frame whose whole header starts these bytes: its first sample, as its number tells
        it (counted in STREAMINFO's block where every frame has one size), and the block its
        header claims; false when no whole header starts them. */
    bool frameAt (const uint8_t* bytes, size_t size, juce::int64& firstSample, int& block) const noexcept;

    /** Where the frame after the one these bytes start with begins: at the first whole header
        whose number follows that frame's by no more frames than the bytes between can hold;
        0 when there is none, or no whole header starts them. */
    size_t nextFrameIn (const uint8_t* bytes, size_t size) const noexcept;

private:
    size_t smallestFrame;   // bytes
    juce::int64 longestBlock;   // samples
    int fixedBlock;         // samples, when STREAMINFO tells every frame's but the last
};
