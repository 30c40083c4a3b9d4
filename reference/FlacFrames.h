#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** What a FLAC stream's STREAMINFO block tells of its frames: enough to judge how many samples
    damaged data can have held, from its bytes alone, and which frame headers are the stream's.
    Each frame states in its header, under the header's checksum, its own first sample (or its
    number) and its shape: rate, channels and sample size. A header of another shape is not a
    frame of this stream. */
class FlacFrames
{
public:
    /** Rate, channels and bits a sample; 0 where unknown, which any frame matches. */
    struct Shape
    {
        int rate = 0;
        int channels = 0;
        int bits = 0;

        /** Whether a frame of this shape belongs to a stream of `stream`'s. */
        bool fits (const Shape& stream) const noexcept;
        bool operator== (const Shape& other) const noexcept;
    };

    /** From the codec's extra data (the 34 bytes of STREAMINFO); nothing known when it is not that. */
    FlacFrames (const uint8_t* streamInfo, int size) noexcept;

    /** A stream without STREAMINFO (a capture of a running stream): the first frame among these
        bytes whose whole header the next one vouches for tells the shape, and its block the
        block of every frame of a stream of one block size; where the bytes end the stream, a
        lone frame whose checksum holds to their end. `position`: where that frame starts, or
        `size` when there is none. */
    static FlacFrames fromFirstFrames (const uint8_t* bytes, size_t size, bool toTheEnd, size_t& position) noexcept;

    /** Whether these bytes start a FLAC stream: "fLaC" and a STREAMINFO block. */
    static bool isStreamStart (const uint8_t* bytes, size_t size) noexcept;

    /** Where a FLAC stream starts among these bytes, after the first; 0 when none does. */
    static size_t streamStartIn (const uint8_t* bytes, size_t size) noexcept;

    const Shape& shape() const noexcept { return streamShape; }

    /** The samples STREAMINFO states, 0 when it states none. */
    juce::int64 statedSamples() const noexcept { return totalSamples; }

    /** The most samples this many bytes can hold: as many frames as the smallest frame fits
        into them (and one more, cut by the damage), each of the longest block. */
    juce::int64 mostSamplesIn (size_t bytes) const noexcept;

    /** Where the last frame of this stream whose header is whole among these bytes (a stream's
        end) ends, in samples from the stream's first, as the header states; -1 when no two
        headers in a row vouch for each other, nor, where the bytes end the stream, the last
        frame's checksum for it. */
    juce::int64 endOfLastFrame (const uint8_t* bytes, size_t size, bool toTheEnd) const noexcept;

    /** Where the first frame of this stream among these bytes (a stream's start) starts, as its
        header states and the one after it vouches; -1 when unknown. */
    juce::int64 startOfFirstFrame (const uint8_t* bytes, size_t size) const noexcept;

    /** The frame of this stream whose whole header starts these bytes: its first sample, as
        its number tells it (counted in STREAMINFO's block where every frame has one size),
        and the block its header claims; false when no whole header of this stream's shape
        starts them. `otherShape` tells when a whole header of another shape does. */
    bool frameAt (const uint8_t* bytes, size_t size, juce::int64& firstSample, int& block) const noexcept;
    bool frameAt (const uint8_t* bytes, size_t size, juce::int64& firstSample, int& block, bool& otherShape) const noexcept;

    /** Where the frame after the one these bytes start with begins: at the first whole header
        whose number follows that frame's by no more frames than the bytes between can hold;
        0 when there is none, or no whole header starts them. */
    size_t nextFrameIn (const uint8_t* bytes, size_t size) const noexcept;

    /** Where the first whole header of this stream among these bytes lies, after the first
        byte; 0 when there is none. */
    size_t firstFrameIn (const uint8_t* bytes, size_t size) const noexcept;

private:
    FlacFrames() noexcept;

    size_t smallestFrame;       // bytes
    juce::int64 longestBlock;   // samples
    int fixedBlock;             // samples, when STREAMINFO tells every frame's but the last
    Shape streamShape;
    juce::int64 totalSamples = 0;
};
