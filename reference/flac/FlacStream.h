#pragma once

#include "reference/flac/FlacPacketSource.h"
#include "reference/flac/FlacParts.h"

#include <juce_core/juce_core.h>

#include <vector>

struct AVPacket;

/** A FLAC stream as the reader decodes it: its packets, cut from its bytes one frame each and
    stamped with the place in the whole their own headers state, across the files appended one
    to another that it is made of (FlacParts). The decoder drops what follows a frame it refuses
    in the same packet, so a packet holding more than one frame is split: the rest waits. */
class FlacStream
{
public:
    /** Reads the stream's bytes to find its parts, and leaves it where it stood. */
    explicit FlacStream (juce::InputStream& input);

    /** Where the demuxer is to take the file's start: its first byte, or, where no "fLaC" comes
        before its frames (a capture, a start lost to damage), its first whole frame's. */
    juce::int64 dataStart() const noexcept { return parts.dataStart(); }

    /** The whole's samples, -1 when unknown. */
    juce::int64 length() const noexcept { return parts.length(); }

    /** The part the packets last read lie in, and its STREAMINFO (empty for one without). */
    int part() const noexcept { return current; }
    const std::vector<uint8_t>& streamInfo() const noexcept { return parts.streamInfoOf (current); }

    /** Back to the first frame. */
    void rewind();

    /** On from the frame at `position` (counted from dataStart()), which holds the whole's `sample`. */
    void jumpTo (juce::int64 sample, juce::int64 position);

    /** The next packet of bytes into `packet`: false at the end, or on a stop. */
    bool nextPacket (AVPacket& packet) { return packets.next (packet); }

    enum class Packet
    {
        frame,         // a whole frame, stamped; or bytes no frame claims, unstamped
        otherShape,    // a whole header of another shape: damage, whose place stays
        behind,        // a frame whose place was played already: bytes written twice
        beginsPart,    // the next part begins here: its own decoder first, then take it again
        endsStream     // a part of another shape begins here, or none is left to begin
    };

    /** Stamps the packet by its frame's header. `rest`: where the bytes after its first frame
        begin, 0 when the packet holds no more. */
    Packet take (AVPacket& packet, size_t& rest);

    /** The decoder took the frame of the packet last stamped, which ends at `end` in the whole. */
    void decoded (juce::int64 end) noexcept;

    /** The most samples this many bytes can hold, in the part the last packet lies in. */
    juce::int64 mostSamplesIn (size_t bytes) const noexcept { return parts.framesOf (current).mostSamplesIn (bytes); }

private:
    FlacParts parts;
    FlacPacketSource packets;
    int current = 0;                // the part the packet last read lies in
    juce::int64 lastEnd = -1;       // where the last whole frame read ends, in the whole
    juce::int64 decodedEnd = -1;    // and the furthest the decoder took in this part
    bool originTaken = false;
};
