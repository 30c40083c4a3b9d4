#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <unordered_map>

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

    /** Where a FLAC stream starts among these bytes, at or after `from`; `size` when none does. */
    static size_t streamStartIn (const uint8_t* bytes, size_t size, size_t from) noexcept;

    /** Where a FLAC stream starts among these bytes, after the first; 0 when none does. */
    static size_t streamStartIn (const uint8_t* bytes, size_t size) noexcept;

    const Shape& shape() const noexcept { return streamShape; }

    /** Whether frames as these, found in the stream, show its STREAMINFO damaged: of another
        shape, or of a block it does not allow. */
    bool contradictedBy (const FlacFrames& found) const noexcept
    {
        return ! found.streamShape.fits (streamShape) || found.fixedBlock > longestBlock
            || (found.fixedBlock > 0 && fixedBlock > 0 && found.fixedBlock != fixedBlock);
    }

    /** These frames, of a stream whose length is not known. */
    FlacFrames withoutLength() const noexcept
    {
        auto frames = *this;
        frames.totalSamples = 0;
        return frames;
    }

    /** The samples STREAMINFO states, 0 when it states none. */
    juce::int64 statedSamples() const noexcept { return totalSamples; }

    /** The most samples this many bytes can hold: as many frames as the smallest frame fits
        into them (and one more, cut by the damage), each of the longest block. */
    juce::int64 mostSamplesIn (size_t bytes) const noexcept;

    /** Where the frames of this stream among these bytes (a stream's end) end, in samples from
        the stream's first, as their whole headers state: at the samples STREAMINFO states once a
        frame reaches them, else at the end of the furthest frame a header after it vouches for;
        -1 when no header vouches for another, nor, where the bytes end the stream, the last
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

    struct FrameHeader
    {
        juce::int64 number = 0;   // the frame's, or its first sample's
        int block = 0;
        bool variable = false;
        Shape shape;
    };

    /** The frames of another stream of no stated length, found among these by its first
        frame: that frame's shape, and its block the block of every frame where they have one. */
    FlacFrames startingWith (const FrameHeader& first) const noexcept;

    /** Follows the frames of this stream through its bytes, given in order a piece at a time:
        which header a later one vouches for (its number follows on), and how far they reach.
        Each byte costs a bounded amount, whatever the bytes hold, and a thread asked to stop
        ends the work at once.

        With `findRestarts`, frames whose numbers go back to places already reached are told
        apart: the same frames again (bytes written twice: each as long as before, and ending
        with the same checksum) belong to the stream, and are passed over; others are another
        stream's, put in, and the stream ends where they begin. */
    class Chain
    {
    public:
        explicit Chain (const FlacFrames& frames, bool findRestarts = false) noexcept;

        /** The stream's bytes from `position` on. Headers are looked for in all but the last
            few bytes (a header cut by the piece's end), unless `last`. Returns where the next
            piece must start. */
        juce::int64 take (const uint8_t* bytes, size_t size, juce::int64 position, bool last) noexcept;

        /** The first header a later one vouched for, and where it lies; -1 when none. */
        juce::int64 firstPosition() const noexcept { return firstAt; }
        const FrameHeader& firstHeader() const noexcept { return first; }

        /** Where the frames vouched for end: at the samples STREAMINFO states once a frame
            reaches them, else at the furthest; -1 when none was. */
        juce::int64 end() const noexcept { return furthest; }

        /** A frame reached the samples STREAMINFO states: what follows is not this stream's. */
        bool complete() const noexcept { return reachedStated; }

        /** Where the frame that reached the stated samples starts, -1 when none did. */
        juce::int64 completingPosition() const noexcept { return completingAt; }

        /** The last header of this stream's shape taken, and where it lies; -1 when none. */
        juce::int64 lastPosition() const noexcept { return lastAt; }
        const FrameHeader& lastHeader() const noexcept { return last; }

        bool stopped() const noexcept { return stop; }

        /** Where frames of another stream begin, numbered back into this one's, and the
            first's header; -1 when none do. */
        juce::int64 restartPosition() const noexcept { return restartAt; }
        const FrameHeader& restartHeader() const noexcept { return restart; }

    private:
        static constexpr int recent = 16;   // headers a later one is compared with
        static constexpr size_t mostKnownFrames = 1 << 19;

        void takeHeader (const FrameHeader& header, juce::int64 position, uint32_t footer) noexcept;
        bool ended() const noexcept { return reachedStated || restartAt >= 0; }

        const FlacFrames* frames;
        FrameHeader ring[recent];
        juce::int64 ringAt[recent] {};
        juce::int64 ringFurthest[recent] {};   // how far frames reached before each came
        int ringCount = 0, ringNext = 0;
        FrameHeader first, last;
        juce::int64 firstAt = -1, lastAt = -1, furthest = -1, completingAt = -1;
        bool reachedStated = false, stop = false;

        bool findRestarts = false;
        std::unordered_map<juce::int64, juce::uint64> known;   // each frame's length and checksum, by its first sample
        uint32_t before = 0;                                     // the two bytes before the next piece
        FrameHeader restart;
        juce::int64 restartAt = -1;
    };

    /** The whole frame header of any shape at `at` among these bytes; false when there is none. */
    static bool headerAt (const uint8_t* bytes, size_t size, size_t at, FrameHeader& header) noexcept;

    /** The most bytes a frame of this stream can take: its longest block of every channel
        stored verbatim (the side channel a bit wider), with its header and checksum. */
    juce::int64 longestFrame() const noexcept;

    /** The first sample of the frame this header starts, in a stream of these frames. */
    juce::int64 firstSampleOf (const FrameHeader& header) const noexcept;

    /** Whether the bytes from `at` to their end are whole frames by their checksums. The
        checksum comes back to zero after every whole frame, so this holds after a run of whole
        frames as well as after one: it tells nothing of how many there are. */
    static bool endsWhole (const uint8_t* bytes, size_t size, size_t at) noexcept;

    /** The size of a STREAMINFO block, in bytes. */
    static constexpr int streamInfoSize = 34;

    /** The smallest frame there can be, in bytes: a header of six bytes, a constant subframe
        of a mono stream of four bits, and the frame's checksum. */
    static constexpr size_t smallestFrameBytes = 10;

    /** The longest a frame header can be, in bytes. */
    static constexpr size_t longestHeader = 16;

private:
    FlacFrames() noexcept;

    size_t smallestFrame;       // bytes
    juce::int64 longestBlock;   // samples
    int fixedBlock;             // samples, when STREAMINFO tells every frame's but the last
    Shape streamShape;
    juce::int64 totalSamples = 0;
};
