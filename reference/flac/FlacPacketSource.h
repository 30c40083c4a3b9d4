#pragma once

#include "reference/flac/FlacFrames.h"

#include <juce_core/juce_core.h>

#include <deque>
#include <unordered_map>
#include <vector>

struct AVPacket;

/** Cuts a FLAC stream's bytes into packets, one frame each, so a frame of any size the format
    allows arrives whole: a frame ends at the first place after it, as far on as the longest
    frame the stream can have, where its checksum comes to zero and a whole header, a stream
    start or the stream's end follows; bytes inside a frame that look like a header do not cut
    it. A frame no such place ends is damaged: it ends at the header of the frame its number
    leads to, or at its own header again where bytes were written twice, else at the next whole
    header. Bytes no frame claims go in packets of their own, up to the next whole header. Every
    byte is looked at once, whatever the bytes hold, and a thread asked to stop gets no more
    packets. */
class FlacPacketSource
{
public:
    /** The stream's bytes from `base` on; `longestFrame` bytes the longest frame can take. */
    FlacPacketSource (juce::InputStream& stream, juce::int64 base, juce::int64 longestFrame);

    /** The next packet starts here, counted from the base. */
    void seek (juce::int64 position);

    /** The next packet into `packet`, with its position; false at the end, or on a stop. */
    bool next (AVPacket& packet);

private:
    struct Key
    {
        juce::int64 number = 0;
        bool variable = false;
        FlacFrames::Shape shape;

        bool operator== (const Key& other) const noexcept
        {
            return number == other.number && variable == other.variable && shape == other.shape;
        }
    };

    struct KeyHash
    {
        size_t operator() (const Key& key) const noexcept;
    };

    /** A whole header, a stream start or the stream's end: where a frame may end. */
    struct Place
    {
        juce::int64 at = 0;
        juce::int64 sameChecksum = -1;   // the next place whose running checksum is this one's
        bool header = false;
        int8_t whole = -1;               // a whole frame starts here: 1, none: 0, not known yet: -1
    };

    bool fill (juce::int64 upTo);
    void addPlace (juce::int64 at, bool header);
    juce::int64 firstHeaderFrom (juce::int64 from, juce::int64 windowEnd);
    juce::int64 firstWholeFrameFrom (juce::int64 from, juce::int64 windowEnd);
    int8_t wholeFrameAt (Place& place) const;
    void indexUpTo (juce::int64 upTo, bool toTheEnd);
    juce::int64 endOfPacket (juce::int64 windowEnd);
    void compact();
    const uint8_t* at (juce::int64 place) const noexcept { return buffer.data() + (place - bufferStart); }

    juce::InputStream& stream;
    const juce::int64 base;
    const juce::int64 window;      // bytes after a packet's start its end is looked for in
    juce::int64 total = 0;         // the stream's bytes from the base

    std::vector<uint8_t> buffer;
    juce::int64 bufferStart = 0;
    juce::int64 position = 0;
    juce::int64 indexed = 0;       // headers are known before this
    juce::int64 origin = 0;        // the running checksum starts here
    uint16_t running = 0;          // over the bytes from the origin to `indexed`

    // Every place ahead, counted from the first since the origin; and, by running checksum
    // brought back to the origin, the last place seen with it. Two places with the same hold
    // whole frames between them.
    std::deque<Place> places;
    juce::int64 firstPlace = 0;
    juce::int64 wholeCursor = 0;    // places before it start no whole frame a later packet can end at
    std::vector<juce::int64> lastWithChecksum;
    bool endPlaced = false;

    std::unordered_map<Key, std::deque<juce::int64>, KeyHash> byKey;   // headers by their number and shape
};
