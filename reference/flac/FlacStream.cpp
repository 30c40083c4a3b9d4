#include "reference/flac/FlacStream.h"

#include "reference/flac/FlacChecksum.h"

extern "C"
{
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

#include <algorithm>
#include <cstdlib>
#include <utility>

FlacStream::FlacStream (juce::InputStream& input)
    : parts (FlacParts::scan (input)),
      packets (input, parts.dataStart(), parts.longestFrame())
{
    rewind();
}

void FlacStream::rewind()
{
    current = 0;
    lastEnd = decodedEnd = -1;

    while (! parts.holdsFrames (current) && current + 1 < parts.count())
        ++current;

    packets.seek (parts.firstFrameByte() - parts.dataStart());
}

void FlacStream::jumpTo (juce::int64 sample, juce::int64 position)
{
    current = parts.partAt (sample);
    lastEnd = decodedEnd = -1;
    packets.seek (position);
}

void FlacStream::decoded (juce::int64 end) noexcept
{
    decodedEnd = std::max (decodedEnd, end);
}

FlacStream::Packet FlacStream::take (AVPacket& packet, size_t& rest)
{
    const auto size = (size_t) packet.size;
    juce::int64 first = 0;
    int block = 0;
    bool otherShape = false;
    const auto whole = parts.framesOf (current).frameAt (packet.data, size, first, block, otherShape);
    rest = 0;

    // A file appended begins again from its own first frame: the frame that starts it lies
    // nearer where the frame before ended as its first than as one of the part before.
    if (lastEnd >= 0 && (whole || otherShape) && parts.beginsPart (current + 1, packet.data, size)
        && (! whole || std::abs (parts.wholeSample (current + 1, parts.originOf (current + 1)) - lastEnd)
                           < std::abs (parts.wholeSample (current, first) - lastEnd)))
    {
        if (current + 1 >= parts.count())
            return Packet::endsStream;

        // Its own decoder: the one before holds no frame, as a packet is read only then.
        ++current;
        lastEnd = decodedEnd = -1;
        return Packet::beginsPart;
    }

    packet.pts = packet.dts = AV_NOPTS_VALUE;
    packet.duration = 0;

    // Bytes written twice: the frame's place, as its header states it, was played already by
    // a frame the decoder took.
    const auto vouched = whole && FlacChecksum::of (packet.data, size) == 0;
    const auto behind = whole && decodedEnd >= 0 && parts.wholeSample (current, first) + block <= decodedEnd;

    if (whole && ! behind)
    {
        // The stream starts at its first whole frame, whatever came before it.
        if (! std::exchange (originTaken, true))
            parts.setFirstOrigin (first);

        packet.pts = packet.dts = parts.wholeSample (current, first);
        packet.duration = block;
        lastEnd = packet.pts + block;
    }

    // A packet its checksum vouches for is one whole frame, whatever its bytes look like.
    // Bytes before the first whole header (a capture's start, the metadata of a file
    // appended) go on their own, unstamped.
    const auto& frames = parts.framesOf (current);

    if (! vouched)
    {
        rest = whole ? frames.nextFrameIn (packet.data, size) : frames.firstFrameIn (packet.data, size);

        if (whole && rest == 0)
            rest = FlacFrames::streamStartIn (packet.data, size);
    }

    if (behind)
        return Packet::behind;

    return whole || ! otherShape ? Packet::frame : Packet::otherShape;
}
