/*
 * Cuts the stream into packets by reading it in 64 KiB pieces into a buffer and indexing each byte
 * once, in order, for whole headers and stream starts ("places"). A running checksum from the
 * origin is linked across places, so that two places with the same value bracket whole frames.
 * next() fills the buffer past the window and indexes up to the window's end. It then asks
 * endOfPacket where the frame at the current position ends, copies those bytes out, advances, and
 * lets compact drop what lies behind. seek resets the whole index, so the checksum's origin moves
 * with it.
 */
#include "reference/flac/FlacPacketSource.h"

#include "reference/flac/FlacChecksum.h"

extern "C"
{
#include <libavcodec/packet.h>
}

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace
{
    constexpr auto smallestFrame = (juce::int64) FlacFrames::smallestFrameBytes;
    constexpr juce::int64 readBytes = 1 << 16;
}

size_t FlacPacketSource::KeyHash::operator() (const Key& key) const noexcept
{
    // Only the fields operator== compares go into the hash, so equal keys hash equal; the
    // multiplication spreads the number over the bits, and the shape and variable flag are folded
    // in by xor.
    auto h = (size_t) key.number * 0x9e3779b97f4a7c15ull;
    h ^= (size_t) key.shape.rate * 31 + (size_t) key.shape.channels * 7 + (size_t) key.shape.bits + (key.variable ? 1u : 0u);
    return h;
}

FlacPacketSource::FlacPacketSource (juce::InputStream& streamToRead, juce::int64 baseToUse, juce::int64 longestFrame)
    : stream (streamToRead), base (baseToUse), window (std::max (longestFrame, (juce::int64) 1 << 16))
{
    // A base past the stream's end leaves no bytes rather than a negative count.
    total = std::max ((juce::int64) 0, stream.getTotalLength() - base);
    seek (0);
}

void FlacPacketSource::seek (juce::int64 to)
{
    // Moving the origin here restarts the running checksum, so places before and after a seek are
    // never linked.
    position = bufferStart = indexed = origin = std::max ((juce::int64) 0, to);
    running = 0;
    buffer.clear();
    places.clear();
    firstPlace = wholeCursor = 0;
    // One slot for each 16-bit checksum value, -1 where no place has that value yet.
    lastWithChecksum.assign (1 << 16, -1);
    endPlaced = false;
    byKey.clear();
}

bool FlacPacketSource::fill (juce::int64 upTo)
{
    upTo = std::min (upTo, total);

    while (bufferStart + (juce::int64) buffer.size() < upTo)
    {
        if (juce::Thread::currentThreadShouldExit())
            return false;

        // Whole pieces, however little more is wanted: a packet's few bytes at a time would
        // cost a read of the file each.
        const auto from = bufferStart + (juce::int64) buffer.size();
        const auto count = (int) std::min (readBytes, total - from);
        const auto size = buffer.size();
        buffer.resize (size + (size_t) count);

        if (! stream.setPosition (base + from))
            return false;

        const auto got = stream.read (buffer.data() + size, count);
        // The buffer shrinks back to what was read; a failed read counts as nothing.
        buffer.resize (size + (size_t) std::max (got, 0));

        // The stream ends sooner than it said.
        if (got <= 0)
        {
            // Shrinking total makes later fills and the end place stop at the real end.
            total = from;
            break;
        }
    }

    return true;
}

void FlacPacketSource::indexUpTo (juce::int64 upTo, bool toTheEnd)
{
    const auto available = bufferStart + (juce::int64) buffer.size();
    // Without toTheEnd, indexing stops a longest header short of the buffer's end so headerAt sees
    // whole headers: with 1000 bytes available and 16 for a header, it stops at 984.
    const auto end = toTheEnd ? available : std::min (upTo, available - (juce::int64) FlacFrames::longestHeader);

    for (; indexed < end; ++indexed)
    {
        const auto* byte = at (indexed);
        FlacFrames::FrameHeader header;

        if (FlacFrames::headerAt (buffer.data(), buffer.size(), (size_t) (indexed - bufferStart), header))
        {
            addPlace (indexed, true);
            byKey[{ header.number, header.variable, header.shape }].push_back (indexed);
        }
        else if (*byte == 'f' && FlacFrames::isStreamStart (byte, (size_t) (available - indexed)))
        {
            addPlace (indexed, false);
        }

        // The checksum is advanced after the place is added, so a place carries the checksum of
        // the bytes before it.
        running = FlacChecksum::update (running, byte, 1);
    }

    // The exchange places the stream's end once, however often indexing reaches it.
    if (indexed == total && ! std::exchange (endPlaced, true))
        addPlace (total, false);
}

void FlacPacketSource::addPlace (juce::int64 place, bool header)
{
    // The previous place with this checksum links forward to this one; places already popped are
    // below firstPlace and are left alone.
    auto& last = lastWithChecksum[FlacChecksum::atStart (running, place - origin)];
    const auto index = firstPlace + (juce::int64) places.size();

    if (last >= firstPlace)
        places[(size_t) (last - firstPlace)].sameChecksum = index;

    places.push_back ({ place, -1, header });
    last = index;
}

juce::int64 FlacPacketSource::firstHeaderFrom (juce::int64 from, juce::int64 windowEnd)
{
    for (const auto& place : places)
        if (place.at >= from && place.header)
            return std::min (place.at, windowEnd);

    return windowEnd;
}

int8_t FlacPacketSource::wholeFrameAt (Place& place) const
{
    if (place.whole >= 0)
        return place.whole;

    if (! place.header)
        return place.whole = 0;

    // Later places with the same checksum are walked in order; the first at least a smallest frame
    // on, and within the window, shows a whole frame.
    for (auto next = place.sameChecksum; next >= firstPlace;)
    {
        const auto& later = places[(size_t) (next - firstPlace)];

        if (later.at > place.at + window)
            break;

        if (later.at >= place.at + smallestFrame)
            return place.whole = 1;

        next = later.sameChecksum;
    }

    // Known only once every place its frame could end at has been seen.
    return indexed > place.at + window || indexed >= total ? (place.whole = 0) : -1;
}

juce::int64 FlacPacketSource::firstWholeFrameFrom (juce::int64 from, juce::int64 windowEnd)
{
    // wholeCursor persists between calls, so places already judged are not judged again.
    for (wholeCursor = std::max (wholeCursor, firstPlace); wholeCursor < firstPlace + (juce::int64) places.size(); ++wholeCursor)
    {
        auto& place = places[(size_t) (wholeCursor - firstPlace)];

        if (place.at < from)
            continue;

        const auto whole = wholeFrameAt (place);

        // An undecided place ends the search, so a later whole frame is never chosen over it.
        if (whole < 0)
            return -1;

        if (whole > 0)
            return place.at <= windowEnd ? place.at : -1;
    }

    return -1;
}

juce::int64 FlacPacketSource::endOfPacket (juce::int64 windowEnd)
{
    // Places behind the packet can no longer end one.
    std::optional<Place> start;

    // The place exactly at the position, when it is a header, is kept so its checksum chain can
    // still be walked after it is popped.
    while (! places.empty() && places.front().at <= position)
    {
        if (places.front().at == position && places.front().header)
            start = places.front();

        places.pop_front();
        ++firstPlace;
    }

    FlacFrames::FrameHeader header;

    // Bytes that start no frame form a packet up to the next header, or to the window's end.
    if (! start.has_value() || ! FlacFrames::headerAt (buffer.data(), buffer.size(), (size_t) (position - bufferStart), header))
        return firstHeaderFrom (position, windowEnd);

    // The frame is whole up to the first place its checksum comes to zero.
    for (auto next = start->sameChecksum; next >= firstPlace;)
    {
        const auto& place = places[(size_t) (next - firstPlace)];

        // With the position at 100 and a smallest frame of 10, a place at 105 is passed over and
        // one at 110 ends the frame, if it lies within the window.
        if (place.at >= position + smallestFrame)
        {
            if (place.at <= windowEnd)
                return place.at;

            break;
        }

        next = place.sameChecksum;
    }

    // Damaged: it ends where the next whole frame starts, its own checksum vouching for it.
    if (const auto whole = firstWholeFrameFrom (position + smallestFrame, windowEnd); whole > 0)
        return whole;

    // None known: the frame after this one, its number following on. Or this frame's header
    // again, where bytes were written twice: this one was cut short by them, and its copy
    // after them is whole.
    const Key after { header.variable ? header.number + header.block : header.number + 1, header.variable, header.shape };
    const Key again { header.number, header.variable, header.shape };
    // One past the window's end means no header was found.
    auto end = windowEnd + 1;

    for (const auto& key : { after, again })
    {
        if (const auto found = byKey.find (key); found != byKey.end())
        {
            auto& placesOfKey = found->second;

            // Entries too close to be the next frame's start are dropped for good.
            while (! placesOfKey.empty() && placesOfKey.front() < position + smallestFrame)
                placesOfKey.pop_front();

            if (! placesOfKey.empty())
                end = std::min (end, placesOfKey.front());
        }
    }

    if (end <= windowEnd)
        return end;

    // None: frames were lost, or another stream begins; the frame ends at the next whole header.
    return firstHeaderFrom (position + smallestFrame, windowEnd);
}

void FlacPacketSource::compact()
{
    const auto behind = position - bufferStart;

    // With a window of 65536, bytes are erased only once 262144 lie behind, so the erase runs
    // rarely.
    if (behind < (juce::int64) 4 * window)
        return;

    buffer.erase (buffer.begin(), buffer.begin() + (std::ptrdiff_t) behind);
    bufferStart = position;

    // Keys whose places all lie behind are dropped, so the index holds the window alone.
    for (auto i = byKey.begin(); i != byKey.end();)
    {
        auto& placesOfKey = i->second;

        while (! placesOfKey.empty() && placesOfKey.front() < position)
            placesOfKey.pop_front();

        i = placesOfKey.empty() ? byKey.erase (i) : std::next (i);
    }
}

bool FlacPacketSource::next (AVPacket& packet)
{
    // The buffer is filled a longest header past the window, so a header starting at the window's
    // end can be read whole.
    if (position >= total || ! fill (position + window + (juce::int64) FlacFrames::longestHeader))
        return false;

    const auto available = bufferStart + (juce::int64) buffer.size();

    if (position >= available)
        return false;

    const auto windowEnd = std::min (position + window, available);
    // Indexing runs to one past the window's end so that a place right at that end is known.
    indexUpTo (windowEnd + 1, available >= total);
    // Each packet holds at least one byte, so every call moves the position on.
    const auto end = std::max (position + 1, std::min (endOfPacket (windowEnd), available));

    if (av_new_packet (&packet, (int) (end - position)) < 0)
        return false;

    std::memcpy (packet.data, at (position), (size_t) (end - position));
    packet.pos = position;
    position = end;
    compact();
    return true;
}
