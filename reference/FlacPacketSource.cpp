/*
 * Splits the FLAC bytes of an input stream, counted from `base`, into packets that each end where
 * one frame seems to end, for libavcodec. `fill` reads bytes into a buffer, and `indexUpTo` scans
 * each byte once, noting candidate headers with the running checksum, headers by number, and
 * places where a frame may end. `endOfPacket` chooses a packet's end from these notes, `next`
 * copies the packet out, and `compact` drops what lies behind. `seek` clears all of this, so
 * scanning starts again at the new place.
 */
#include "reference/FlacPacketSource.h"

#include "reference/FlacChecksum.h"

extern "C"
{
#include <libavcodec/packet.h>
}

#include <algorithm>
#include <cstring>
#include <optional>

namespace
{
    constexpr auto smallestFrame = (juce::int64) FlacFrames::smallestFrameBytes;
    // Bytes asked of the stream per read: 64 KiB.
    constexpr juce::int64 readBytes = 1 << 16;
}

size_t FlacPacketSource::KeyHash::operator() (const Key& key) const noexcept
{
    // Multiplies by a fixed odd constant to spread frame numbers over the bits, then mixes in the
    // shape and the block kind, so equal keys always hash equally.
    auto h = (size_t) key.number * 0x9e3779b97f4a7c15ull;
    h ^= (size_t) key.shape.rate * 31 + (size_t) key.shape.channels * 7 + (size_t) key.shape.bits + (key.variable ? 1u : 0u);
    return h;
}

FlacPacketSource::FlacPacketSource (juce::InputStream& streamToRead, juce::int64 baseToUse, juce::int64 longestFrame)
    : stream (streamToRead), base (baseToUse), window (std::max (longestFrame, (juce::int64) 1 << 16))
{
    // Zero when `base` lies past the stream's stated length.
    total = std::max ((juce::int64) 0, stream.getTotalLength() - base);
}

void FlacPacketSource::seek (juce::int64 to)
{
    // `origin` is where the running checksum starts from zero, and the places given to `atStart`
    // are counted from it.
    position = bufferStart = indexed = origin = std::max ((juce::int64) 0, to);
    running = 0;
    buffer.clear();
    headers.clear();
    byKey.clear();
    ends.clear();
}

bool FlacPacketSource::fill (juce::int64 upTo)
{
    upTo = std::min (upTo, total);

    while (bufferStart + (juce::int64) buffer.size() < upTo)
    {
        if (juce::Thread::currentThreadShouldExit())
            return false;

        const auto from = bufferStart + (juce::int64) buffer.size();
        // Example: with 200 000 bytes still wanted, reads of 65 536, 65 536, 65 536 and then 3 392
        // bytes.
        const auto count = (int) std::min (readBytes, upTo - from);
        const auto size = buffer.size();
        buffer.resize (size + (size_t) count);

        // False leaves the bytes read so far in the buffer; `next` then gives no packet.
        if (! stream.setPosition (base + from))
            return false;

        const auto got = stream.read (buffer.data() + size, count);
        buffer.resize (size + (size_t) std::max (got, 0));

        // The stream ends sooner than it said.
        if (got <= 0)
        {
            total = from;
            break;
        }
    }

    return true;
}

void FlacPacketSource::indexUpTo (juce::int64 upTo, bool toTheEnd)
{
    const auto available = bufferStart + (juce::int64) buffer.size();
    // Except at the stream's end, scanning stops `longestHeader` short of the buffered bytes, so
    // `headerAt` always sees a whole header.
    const auto end = toTheEnd ? available : std::min (upTo, available - (juce::int64) FlacFrames::longestHeader);

    for (; indexed < end; ++indexed)
    {
        const auto* byte = at (indexed);
        FlacFrames::FrameHeader header;

        if (FlacFrames::headerAt (buffer.data(), buffer.size(), (size_t) (indexed - bufferStart), header))
        {
            headers.push_back ({ indexed, FlacChecksum::atStart (running, indexed - origin) });
            byKey[{ header.number, header.variable, header.shape }].push_back (indexed);
            // A header's start is also a place where the frame before it may end.
            ends[headers.back().checksum].push_back (indexed);
        }
        else if (*byte == 'f' && FlacFrames::isStreamStart (byte, (size_t) (available - indexed)))
        {
            // A new "fLaC" stream start can end the last frame of the stream before it.
            addEnd (indexed);
        }

        // The checksum is advanced only after the byte is noted, so the value at a place covers
        // just the bytes before it.
        running = FlacChecksum::update (running, byte, 1);
    }

    if (indexed == total)
        addEnd (total);
}

void FlacPacketSource::addEnd (juce::int64 place)
{
    auto& places = ends[FlacChecksum::atStart (running, place - origin)];

    if (places.empty() || places.back() != place)
        places.push_back (place);
}

juce::int64 FlacPacketSource::endOfPacket (juce::int64 windowEnd)
{
    // Headers behind the packet can no longer end one.
    std::optional<uint16_t> checksum;

    // Headers at or before `position` can't end this packet; the one at `position` gives the
    // frame's starting checksum.
    while (! headers.empty() && headers.front().at <= position)
    {
        if (headers.front().at == position)
            checksum = headers.front().checksum;

        headers.pop_front();
    }

    FlacFrames::FrameHeader header;

    if (! checksum.has_value() || ! FlacFrames::headerAt (buffer.data(), buffer.size(), (size_t) (position - bufferStart), header))
        return headers.empty() || headers.front().at > windowEnd ? windowEnd : headers.front().at;

    // The frame is whole up to the first place its checksum comes to zero where it may end.
    if (const auto found = ends.find (*checksum); found != ends.end())
    {
        auto& places = found->second;

        // Places closer than the smallest frame can't end it; they are dropped for good, since
        // `position` only grows until `seek`.
        while (! places.empty() && places.front() < position + smallestFrame)
            places.pop_front();

        if (! places.empty() && places.front() <= windowEnd)
            return places.front();
    }

    // The frame after this one: its number follows on (a frame's, or its first sample's). Or
    // this frame's header again, where bytes were written twice: this one was cut short by
    // them, and its copy after them is whole.
    const Key after { header.variable ? header.number + header.block : header.number + 1, header.variable, header.shape };
    const Key again { header.number, header.variable, header.shape };
    // One past the window means no key matched.
    auto end = windowEnd + 1;

    for (const auto& key : { after, again })
    {
        if (const auto found = byKey.find (key); found != byKey.end())
        {
            auto& places = found->second;

            while (! places.empty() && places.front() < position + smallestFrame)
                places.pop_front();

            if (! places.empty())
                end = std::min (end, places.front());
        }
    }

    if (end <= windowEnd)
        return end;

    // None: frames were lost, or another stream begins; the frame ends at the next whole header.
    while (! headers.empty() && headers.front().at < position + smallestFrame)
        headers.pop_front();

    return headers.empty() || headers.front().at > windowEnd ? windowEnd : headers.front().at;
}

void FlacPacketSource::compact()
{
    const auto behind = position - bufferStart;

    // Waits until four windows lie behind, so the buffer is shifted rarely.
    if (behind < (juce::int64) 4 * window)
        return;

    buffer.erase (buffer.begin(), buffer.begin() + (std::ptrdiff_t) behind);
    bufferStart = position;

    // Keys whose places all lie behind are dropped, so the index holds the window alone.
    const auto dropBehind = [this] (auto& index)
    {
        for (auto i = index.begin(); i != index.end();)
        {
            auto& places = i->second;

            while (! places.empty() && places.front() < position)
                places.pop_front();

            i = places.empty() ? index.erase (i) : std::next (i);
        }
    };

    dropBehind (byKey);
    dropBehind (ends);
}

bool FlacPacketSource::next (AVPacket& packet)
{
    if (position >= total || ! fill (position + window + (juce::int64) FlacFrames::longestHeader))
        return false;

    const auto available = bufferStart + (juce::int64) buffer.size();

    if (position >= available)
        return false;

    const auto windowEnd = std::min (position + window, available);
    indexUpTo (windowEnd + 1, available >= total);
    // At least one byte, so `position` always advances; at most the buffered bytes.
    const auto end = std::max (position + 1, std::min (endOfPacket (windowEnd), available));

    if (av_new_packet (&packet, (int) (end - position)) < 0)
        return false;

    std::memcpy (packet.data, at (position), (size_t) (end - position));
    // Counted from `base`, not from the start of the stream.
    packet.pos = position;
    position = end;
    compact();
    return true;
}
