/*
 * Finds FLAC frame headers in raw bytes and works out the sample each frame starts at. readHeader
 * parses a header and checks its CRC-8; leadsTo decides whether one header follows another in
 * sample numbering. A FlacFrames holds what is known of a stream: its shape, fixed block, smallest
 * frame, longest block and stated total, taken from stream info or from the first frames found.
 * Its queries scan bytes within these bounds. A Chain is fed bytes piece by piece and keeps a ring
 * of recent headers. It vouches for a header only when an earlier one leads to it, and tracks the
 * first, last and furthest sample.
 */
#include "reference/flac/FlacFrames.h"

#include "reference/flac/FlacChecksum.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    constexpr int longestBlockSamples = 65535;

    using Header = FlacFrames::FrameHeader;

    // Bytes a thread asked to stop may still look through.
    constexpr size_t stopCheckBytes = 1 << 16;

    // CRC-8 over the header bytes, most significant bit first, starting from zero. readHeader
    // compares it with the byte that follows the header.
    uint8_t crc8 (const uint8_t* data, size_t size) noexcept
    {
        uint8_t crc = 0;

        for (size_t i = 0; i < size; ++i)
        {
            crc ^= data[i];

            for (int bit = 0; bit < 8; ++bit)
                crc = (uint8_t) ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
        }

        return crc;
    }

    int rateOfCode (int code) noexcept
    {
        // Code 0 gives 0, which Shape::fits treats as agreeing with any rate. Codes 12 and up also
        // give 0 here; readHeader reads 12 to 14 from extra bytes.
        constexpr int rates[] = { 0, 88200, 176400, 192000, 8000, 16000, 22050, 24000, 32000, 44100, 48000, 96000 };
        return code < (int) std::size (rates) ? rates[code] : 0;
    }

    /** The frame header at `at`, checked by its CRC-8; false when there is none. */
    bool readHeader (const uint8_t* bytes, size_t size, size_t at, Header& header) noexcept
    {
        const auto* h = bytes + at;
        const auto left = size - at;

        // A header needs at least six bytes and must begin with 0xff, then 0xf8 or 0xf9. The low
        // bit of that second byte selects numbering by sample rather than by frame.
        if (left < 6 || h[0] != 0xff || (h[1] & 0xfe) != 0xf8)
            return false;

        const auto blockCode = h[2] >> 4, rateCode = h[2] & 0x0f;
        const auto channelCode = h[3] >> 4, bitsCode = (h[3] >> 1) & 7;

        // Reserved codes are refused: block code 0, rate code 15, channel codes 11 and up, bits
        // code 3, and a set low bit in the fourth byte.
        if (blockCode == 0 || rateCode == 15 || channelCode >= 11 || bitsCode == 3 || (h[3] & 1) != 0)
            return false;

        // The number, UTF-8 coded.
        size_t length = 0;

        // Counts the leading ones of the number's first byte. None means a one-byte number; a
        // single one marks a continuation byte, which cannot lead.
        for (auto lead = h[4]; (lead & 0x80) != 0; lead = (uint8_t) (lead << 1))
            ++length;

        if (length == 1 || length > 7)
            return false;

        length = std::max<size_t> (length, 1);
        // For a lead byte of 0xc3 the length is 2, and the mask 0x7f >> 2 keeps its low five bits,
        // giving 3. Each following byte must be 10xxxxxx and adds six bits.
        juce::int64 number = length == 1 ? h[4] : (h[4] & (0x7f >> length));
        size_t end = 4 + length;

        // Leaves room for four more bytes, so the block and rate bytes below can be read before
        // the final length check.
        if (left < end + 4)
            return false;

        for (size_t i = 5; i < end; ++i)
        {
            if ((h[i] & 0xc0) != 0x80)
                return false;

            number = (number << 6) | (h[i] & 0x3f);
        }

        int block = 0;

        // Code 1 is 192 samples and codes 2 to 5 are 576 to 4608. Codes 6 and 7 read one or two
        // bytes holding the size less one, and codes 8 to 15 are 256 up to 32768.
        if (blockCode == 1)
            block = 192;
        else if (blockCode <= 5)
            block = 576 << (blockCode - 2);
        else if (blockCode == 6)
            block = h[end++] + 1;
        else if (blockCode == 7)
        {
            block = (h[end] << 8 | h[end + 1]) + 1;
            end += 2;
        }
        else
            block = 256 << (blockCode - 8);

        auto rate = rateOfCode (rateCode);

        if (rateCode == 12)
            rate = h[end++] * 1000;
        else if (rateCode == 13 || rateCode == 14)
        {
            rate = (h[end] << 8 | h[end + 1]) * (rateCode == 14 ? 10 : 1);
            end += 2;
        }

        if (left < end + 1 || crc8 (h, end) != h[end])
            return false;

        constexpr int bitsOfCode[] = { 0, 8, 12, 0, 16, 20, 24, 32 };
        // Channel codes 8 to 10 carry two channels. Bits code 0 gives 0, a depth Shape::fits takes
        // as unknown.
        header = { number, block, (h[1] & 1) != 0, { rate, channelCode < 8 ? channelCode + 1 : 2, bitsOfCode[bitsCode] } };
        return true;
    }

    /** Whether `b` is the frame before `h`; then `start` is where `h` starts. */
    bool leadsTo (const Header& b, const Header& h, int fixedBlock, juce::int64& start) noexcept
    {
        // Both headers must number the same way and have one shape. With sample numbering, a frame
        // at 4096 of 4096 samples leads only to 8192.
        if (b.variable != h.variable || ! (b.shape == h.shape))
            return false;

        if (h.variable)
        {
            start = h.number;
            return b.number + b.block == h.number;
        }

        // With frame numbering, the stream's fixed block, or else the previous frame's, sets the
        // spacing. With 4096, frame 10 starts at 40960 and follows only frame 9 of 4096 samples.
        const auto block = fixedBlock > 0 ? fixedBlock : b.block;
        start = h.number * block;
        return b.number + 1 == h.number && b.block == block;
    }
}

bool FlacFrames::Shape::fits (const Shape& stream) const noexcept
{
    const auto same = [] (int a, int b) { return a == 0 || b == 0 || a == b; };
    return same (rate, stream.rate) && same (channels, stream.channels) && same (bits, stream.bits);
}

bool FlacFrames::Shape::operator== (const Shape& other) const noexcept
{
    return rate == other.rate && channels == other.channels && bits == other.bits;
}

FlacFrames::FlacFrames() noexcept
    : smallestFrame (FlacFrames::smallestFrameBytes), longestBlock (longestBlockSamples), fixedBlock (0)
{
}

FlacFrames::FlacFrames (const uint8_t* streamInfo, int size) noexcept
    : FlacFrames()
{
    if (streamInfo == nullptr || size < streamInfoSize)
        return;

    // Big-endian fields: minimum and maximum block (16 bits each), minimum and maximum frame
    // (24 bits each), rate (20), channels less one (3), bits less one (5), samples (36).
    const auto* s = streamInfo;
    const auto minBlock = (int) (s[0] << 8 | s[1]);
    const auto maxBlock = (int) (s[2] << 8 | s[3]);
    const auto minFrame = (size_t) (s[4] << 16 | s[5] << 8 | s[6]);

    if (maxBlock > 0)
        longestBlock = maxBlock;

    if (minFrame > smallestFrameBytes)
        smallestFrame = minFrame;

    // Equal minimum and maximum blocks give the size that frame numbers convert by; otherwise 0
    // leaves each frame's own block to do it.
    fixedBlock = minBlock == maxBlock ? maxBlock : 0;
    streamShape = { s[10] << 12 | s[11] << 4 | s[12] >> 4, ((s[12] >> 1) & 7) + 1, ((s[12] & 1) << 4 | s[13] >> 4) + 1 };
    totalSamples = (juce::int64) (s[13] & 0x0f) << 32 | (juce::int64) ((juce::uint32) s[14] << 24 | (juce::uint32) s[15] << 16
                                                                       | (juce::uint32) s[16] << 8 | s[17]);
}

FlacFrames FlacFrames::fromFirstFrames (const uint8_t* bytes, size_t size, bool toTheEnd, size_t& position) noexcept
{
    FlacFrames frames;
    // A result of size means nothing was found; it stays so unless a first frame is settled.
    position = size;

    if (bytes == nullptr)
        return frames;

    // A default FlacFrames has no shape, so headers of any rate, channels and depth are followed.
    // The first confirmed header then sets the shape and fixed block.
    const FlacFrames anyShape;
    Chain chain (anyShape);
    chain.take (bytes, size, 0, true);

    auto firstAt = chain.firstPosition();
    auto first = chain.firstHeader();

    // A stream of one whole frame: its checksum vouches for it.
    if (firstAt < 0 && toTheEnd && chain.lastPosition() >= 0 && endsWhole (bytes, size, (size_t) chain.lastPosition()))
    {
        firstAt = chain.lastPosition();
        first = chain.lastHeader();
    }

    if (firstAt >= 0 && ! chain.stopped())
    {
        frames.streamShape = first.shape;
        frames.fixedBlock = first.variable ? 0 : first.block;
        position = (size_t) firstAt;
    }

    return frames;
}

FlacFrames FlacFrames::startingWith (const FrameHeader& first) const noexcept
{
    auto frames = withoutLength();
    frames.streamShape = first.shape;
    frames.fixedBlock = first.variable ? 0 : first.block;
    frames.longestBlock = std::max (longestBlock, (juce::int64) first.block);
    return frames;
}

bool FlacFrames::isStreamStart (const uint8_t* bytes, size_t size) noexcept
{
    // The marker, then a metadata block of type 0 (STREAMINFO) and its size.
    if (bytes == nullptr || size < 8 + (size_t) streamInfoSize || std::memcmp (bytes, "fLaC", 4) != 0
        || (bytes[4] & 0x7f) != 0 || bytes[5] != 0 || bytes[6] != 0 || bytes[7] != streamInfoSize)
        return false;

    // Bytes 10 and 11 are the stream info's maximum block. The start is accepted only with a rate
    // and a maximum block of at least 16.
    const FlacFrames info (bytes + 8, streamInfoSize);
    const auto maxBlock = bytes[10] << 8 | bytes[11];
    return info.streamShape.rate > 0 && maxBlock >= 16;
}

size_t FlacFrames::streamStartIn (const uint8_t* bytes, size_t size, size_t from) noexcept
{
    for (auto at = from; bytes != nullptr && at + 4 <= size; ++at)
    {
        const auto* found = static_cast<const uint8_t*> (memmem (bytes + at, size - at, "fLaC", 4));

        if (found == nullptr)
            break;

        at = (size_t) (found - bytes);

        if (isStreamStart (found, size - at))
            return at;
    }

    return size;
}

size_t FlacFrames::streamStartIn (const uint8_t* bytes, size_t size) noexcept
{
    // The search begins at 1, so a marker at offset 0 is not counted; finding none gives 0 rather
    // than size.
    const auto at = streamStartIn (bytes, size, 1);
    return at < size ? at : 0;
}

juce::int64 FlacFrames::mostSamplesIn (size_t bytes) const noexcept
{
    // A bound, not a count: each smallest frame's worth of bytes may hold a frame, and one more
    // may start in the rest. With 100-byte smallest frames and 4096-sample blocks, 1000 bytes give
    // 11 × 4096 = 45056.
    return ((juce::int64) (bytes / smallestFrame) + 1) * longestBlock;
}

bool FlacFrames::frameAt (const uint8_t* bytes, size_t size, juce::int64& firstSample, int& block) const noexcept
{
    bool otherShape = false;
    return frameAt (bytes, size, firstSample, block, otherShape);
}

bool FlacFrames::frameAt (const uint8_t* bytes, size_t size, juce::int64& firstSample, int& block, bool& otherShape) const noexcept
{
    Header header;
    otherShape = false;

    if (bytes == nullptr || ! readHeader (bytes, size, 0, header))
        return false;

    if (! header.shape.fits (streamShape))
    {
        otherShape = true;
        return false;
    }

    // A frame of a stream of one block size counts in blocks of that size, whatever its own
    // header claims (the last is shorter).
    firstSample = header.variable ? header.number : header.number * (fixedBlock > 0 ? fixedBlock : header.block);
    block = header.block;
    return true;
}

size_t FlacFrames::nextFrameIn (const uint8_t* bytes, size_t size) const noexcept
{
    Header first;

    if (bytes == nullptr || ! readHeader (bytes, size, 0, first))
        return 0;

    // Bytes inside a frame can pass for a header; one whose number lies beyond what the bytes
    // before it can hold, or not ahead at all, is not the next frame's.
    for (auto at = smallestFrame; at + 1 < size; ++at)
    {
        Header next;

        if (bytes[at] != 0xff || ! readHeader (bytes, size, at, next) || next.variable != first.variable
            || next.number <= first.number || ! next.shape.fits (streamShape))
            continue;

        // The most frames that fit before this offset. With 20-byte smallest frames, an offset of
        // 100 allows 5, so under frame numbering a jump from 7 to 13 is refused.
        const auto frames = (juce::int64) (at / smallestFrame);

        if (next.number - first.number <= (first.variable ? frames * longestBlock : frames))
            return at;
    }

    return 0;
}

size_t FlacFrames::firstFrameIn (const uint8_t* bytes, size_t size) const noexcept
{
    for (size_t at = 1; bytes != nullptr && at + 1 < size; ++at)
    {
        Header header;

        if (bytes[at] == 0xff && readHeader (bytes, size, at, header) && header.shape.fits (streamShape))
            return at;
    }

    return 0;
}

juce::int64 FlacFrames::endOfLastFrame (const uint8_t* bytes, size_t size, bool toTheEnd) const noexcept
{
    Chain chain (*this);
    chain.take (bytes, size, 0, true);

    if (chain.end() >= 0 || chain.stopped())
        return chain.end();

    // A stream of one whole frame: its checksum vouches for it.
    if (toTheEnd && chain.lastPosition() >= 0 && endsWhole (bytes, size, (size_t) chain.lastPosition()))
        return firstSampleOf (chain.lastHeader()) + chain.lastHeader().block;

    return -1;
}

juce::int64 FlacFrames::startOfFirstFrame (const uint8_t* bytes, size_t size) const noexcept
{
    Chain chain (*this);
    chain.take (bytes, size, 0, true);
    return chain.firstPosition() >= 0 ? firstSampleOf (chain.firstHeader()) : -1;
}

bool FlacFrames::headerAt (const uint8_t* bytes, size_t size, size_t at, FrameHeader& header) noexcept
{
    return bytes != nullptr && at < size && bytes[at] == 0xff && readHeader (bytes, size, at, header);
}

juce::int64 FlacFrames::longestFrame() const noexcept
{
    // Unknown: as many channels and bits as a frame can have.
    const auto channels = streamShape.channels > 0 ? streamShape.channels : 8;
    const auto bits = streamShape.bits > 0 ? streamShape.bits : 32;
    // An upper bound in bytes. For 4096 samples of two 16-bit channels, (4096 × 2 × 17 + 7) / 8 =
    // 17408, plus the longest header and 64.
    return (longestBlock * channels * (bits + 1) + 7) / 8 + (juce::int64) longestHeader + 64;
}

juce::int64 FlacFrames::firstSampleOf (const FrameHeader& header) const noexcept
{
    return header.variable ? header.number : header.number * (fixedBlock > 0 ? fixedBlock : header.block);
}

bool FlacFrames::endsWhole (const uint8_t* bytes, size_t size, size_t at) noexcept
{
    // A whole frame's checksum, its own included, comes to zero. So zero from the header to the
    // end of the bytes means they end with that frame; fewer than eight bytes are refused.
    return bytes != nullptr && size >= at + 8 && FlacChecksum::of (bytes + at, size - at) == 0;
}

//==============================================================================
FlacFrames::Chain::Chain (const FlacFrames& framesToFollow, bool restarts) noexcept
    : frames (&framesToFollow), findRestarts (restarts)
{
}

juce::int64 FlacFrames::Chain::take (const uint8_t* bytes, size_t size, juce::int64 position, bool lastPiece) noexcept
{
    // Unless this is the last piece, the final longestHeader bytes are left unsearched, since a
    // header cut there would fail to parse. The returned position marks where searching stopped.
    const auto searched = lastPiece ? size : (size > longestHeader ? size - longestHeader : 0);

    for (size_t at = 0; at < searched && ! ended();)
    {
        if (juce::Thread::currentThreadShouldExit())
        {
            stop = true;
            break;
        }

        // A header starts with a byte of all ones: the rest are passed over a stretch at a time.
        for (const auto stretchEnd = std::min (searched, at + stopCheckBytes); at < stretchEnd && ! ended(); ++at)
        {
            // memchr skips to the next 0xff, the only byte a header starts with; without one, the
            // whole stretch is passed.
            const auto* found = static_cast<const uint8_t*> (std::memchr (bytes + at, 0xff, stretchEnd - at));

            if (found == nullptr)
            {
                at = stretchEnd;
                break;
            }

            at = (size_t) (found - bytes);
            Header header;

            if (readHeader (bytes, size, at, header) && header.shape.fits (frames->streamShape))
            {
                // The checksum that ends the frame before, if that is where it ends.
                const auto footer = at >= 2 ? (uint32_t) (bytes[at - 2] << 8 | bytes[at - 1])
                                  : at == 1 ? (uint32_t) ((before & 0xff) << 8 | bytes[0]) : before;
                // When the header sits at offset 0 or 1, the two bytes before it come partly or
                // wholly from the previous piece, through before.
                takeHeader (header, position + (juce::int64) at, footer);
            }
        }
    }

    // Keeps the last two searched bytes for a header at the very start of the next piece. With one
    // byte searched, the older byte shifts up.
    if (searched >= 2)
        before = (uint32_t) (bytes[searched - 2] << 8 | bytes[searched - 1]);
    else if (searched == 1)
        before = (uint32_t) ((before & 0xff) << 8 | bytes[0]);

    return position + (juce::int64) searched;
}

void FlacFrames::Chain::takeHeader (const FrameHeader& header, juce::int64 position, uint32_t footer) noexcept
{
    const auto furthestBefore = furthest;
    last = header;
    lastAt = position;

    // The nearest header before this one that it follows on from vouches for both.
    for (int i = 0; i < ringCount; ++i)
    {
        // Newest first: i of 0 is the header just before this one.
        const auto slot = (ringNext - 1 - i + recent) % recent;
        juce::int64 start = 0;

        if (! leadsTo (ring[slot], header, frames->fixedBlock, start))
        {
            // Frames that follow one another in blocks of another size than every frame of
            // this stream has: another stream's, put in.
            juce::int64 elsewhere = 0;

            // For example, frames 5 and 6 of 1152 samples each, in a stream of 4096-sample blocks,
            // mark frame 5 as a restart.
            if (findRestarts && i == 0 && frames->fixedBlock > 0 && ! header.variable && ring[slot].block != frames->fixedBlock
                && header.block == ring[slot].block && leadsTo (ring[slot], header, 0, elsewhere))
            {
                restart = ring[slot];
                restartAt = ringAt[slot];
                break;
            }

            continue;
        }

        auto end = start + header.block;

        // Only the header just before this one is known to end where this one starts.
        if (findRestarts && i == 0)
        {
            const auto firstSample = frames->firstSampleOf (ring[slot]);
            // The earlier frame is identified by its length up to this header, above the checksum
            // that ends it: 1200 bytes and 0xabcd give 1200 << 16 | 0xabcd.
            const auto identity = (juce::uint64) (position - ringAt[slot]) << 16 | footer;
            const auto seen = known.find (firstSample);

            // Numbered back into places reached before it came, and not the frame seen there.
            if (firstSample + ring[slot].block <= ringFurthest[slot] && seen != known.end() && seen->second != identity)
            {
                restart = ring[slot];
                restartAt = ringAt[slot];
                break;
            }

            // Only the first identity for a sample is kept, and at most mostKnownFrames of them,
            // so the map stays bounded.
            if (seen == known.end() && known.size() < mostKnownFrames)
                known.emplace (firstSample, identity);
        }

        if (firstAt < 0)
        {
            first = ring[slot];
            firstAt = ringAt[slot];
        }

        const auto stated = frames->totalSamples;

        // With a stated total of 100000, a frame from 98304 of 4096 samples ends at 102400 and is
        // cut to 100000.
        if (stated > 0 && end >= stated)
        {
            // The stream's last frame: what comes after is another's.
            end = stated;
            reachedStated = true;
            completingAt = position;
        }

        furthest = std::max (furthest, end);
        break;
    }

    ring[ringNext] = header;
    ringAt[ringNext] = position;
    // Each slot keeps the header, its byte position and the furthest sample reached before it.
    // Once the ring is full, the oldest entry is overwritten.
    ringFurthest[ringNext] = furthestBefore;
    ringNext = (ringNext + 1) % recent;
    ringCount = std::min (ringCount + 1, recent);
}
