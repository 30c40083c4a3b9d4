#include "reference/flac/FlacParts.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{

    // "fLaC", a metadata block header and STREAMINFO.
    constexpr size_t streamStartSize = 8 + FlacFrames::streamInfoSize;

    // A part's first frames are found within this many bytes of its start.
    constexpr juce::int64 headBytes = 1 << 18;

    // A stream's first whole frame is looked for this far, behind a lost start.
    constexpr juce::int64 mostFramesBefore = 1 << 24;

    // A file of many appended parts is read for so many; the whole ends before the rest.
    constexpr size_t mostParts = 256;

    constexpr juce::int64 chunkBytes = 1 << 20;

    // Longer than any frame can be: 65535 samples of 8 channels of 32 bits, and their headers.
    constexpr juce::int64 mostFrameBytes = 1 << 22;

    // More than any file carries: the metadata of a part that has more is taken for junk.
    constexpr int mostMetadataBlocks = 1024;

    /** The bytes from `from` on; false when there are fewer, or the thread is asked to stop:
        the reader then ends at once, and what it gives is thrown away. */
    bool readAt (juce::InputStream& stream, juce::int64 from, juce::int64 count, juce::MemoryBlock& bytes)
    {
        if (count < 0 || ! stream.setPosition (from))
            return false;

        bytes.setSize ((size_t) count);
        juce::int64 got = 0;

        while (got < count && ! juce::Thread::currentThreadShouldExit())
        {
            const auto n = stream.read (static_cast<char*> (bytes.getData()) + got, (int) std::min (count - got, (juce::int64) 1 << 16));

            if (n <= 0)
                break;

            got += n;
        }

        return got == count;
    }

    const uint8_t* dataOf (const juce::MemoryBlock& bytes) noexcept
    {
        return static_cast<const uint8_t*> (bytes.getData());
    }

    /** The first part's frames, followed while the file is read for its stream starts, so a
        file of one stream is read once. */
    struct FirstPart
    {
        FlacFrames frames;
        juce::int64 firstByte = 0;
        FlacFrames::Chain chain { frames, true };
        juce::int64 next = 0;          // where the chain's next piece starts
        bool followed = false;         // to the part's end, or to the frame that completes it

        FirstPart (const FlacFrames& f, juce::int64 first) noexcept : frames (f), firstByte (first), next (first) {}

        /** The chunk's bytes up to `end` (exclusive), `last` where the part ends there. */
        void take (const uint8_t* chunk, juce::int64 from, juce::int64 end, bool last) noexcept
        {
            if (followed || next < from)
                return;

            if (next >= end)
            {
                followed = last;
                return;
            }

            next = chain.take (chunk + (next - from), (size_t) (end - next), next, last);
            followed = last || chain.complete() || chain.stopped() || chain.restartPosition() >= 0;
        }
    };

    /** Where each "fLaC" that opens a stream (its STREAMINFO follows) lies among the bytes;
        `first`, when given, follows the first part's frames on the way. */
    std::vector<juce::int64> streamStartsIn (juce::InputStream& stream, juce::int64 total, FirstPart* first)
    {
        std::vector<juce::int64> starts;
        juce::MemoryBlock chunk;
        constexpr auto overlap = (juce::int64) streamStartSize - 1;

        // Chunks overlap by a stream start less a byte, so one across their border is whole in the next.
        for (juce::int64 from = 0; from < total && starts.size() <= mostParts; from += chunkBytes - overlap)
        {
            if (! readAt (stream, from, std::min (chunkBytes, total - from), chunk))
                break;

            const auto* bytes = dataOf (chunk);
            const auto size = chunk.getSize();
            const auto chunkEnd = from + (juce::int64) size;

            for (auto at = FlacFrames::streamStartIn (bytes, size, 0); at < size; at = FlacFrames::streamStartIn (bytes, size, at + 1))
                if (starts.empty() || from + (juce::int64) at > starts.back())
                    starts.push_back (from + (juce::int64) at);

            if (first != nullptr)
            {
                // Up to the file's second stream start, where the first part ends, or to where
                // one that begins in the next chunk could begin (the chain looks at all but a
                // header's length of what it takes).
                const auto after = std::upper_bound (starts.begin(), starts.end(), (juce::int64) 0);

                if (after != starts.end())
                    first->take (bytes, from, *after, true);
                else if (chunkEnd >= total)
                    first->take (bytes, from, total, true);
                else
                    first->take (bytes, from, chunkEnd - overlap + (juce::int64) FlacFrames::longestHeader, false);
            }

            if (chunkEnd >= total)
                break;
        }

        return starts;
    }

    /** Where the frames after a stream start's metadata blocks begin; -1 when the blocks run past `limit`. */
    juce::int64 framesAfter (juce::InputStream& stream, juce::int64 start, juce::int64 limit)
    {
        juce::MemoryBlock header;
        auto blocks = 0;

        for (auto at = start + 4; at + 4 <= limit && ++blocks <= mostMetadataBlocks;)
        {
            if (! readAt (stream, at, 4, header))
                return -1;

            const auto* h = dataOf (header);
            at += 4 + (juce::int64) (h[1] << 16 | h[2] << 8 | h[3]);

            if ((h[0] & 0x80) != 0)
                return at <= limit ? at : -1;
        }

        return -1;
    }

    /** Follows a part's frames from its first byte to its end, or to the frame that completes it. */
    void follow (juce::InputStream& stream, FlacFrames::Chain& chain, juce::int64 firstByte, juce::int64 endByte)
    {
        juce::MemoryBlock bytes;

        for (auto from = firstByte; from < endByte && ! chain.complete() && ! chain.stopped() && chain.restartPosition() < 0;)
        {
            const auto count = std::min (chunkBytes, endByte - from);

            if (! readAt (stream, from, count, bytes))
                break;

            from = chain.take (dataOf (bytes), bytes.getSize(), from, from + count >= endByte);
        }
    }

    /** Where the frames of a part the chain followed end, within the samples the part states.
        `completedAt`: where the frame that reaches them starts, -1 when none does. */
    juce::int64 endOf (juce::InputStream& stream, const FlacFrames& frames, const FlacFrames::Chain& chain, juce::int64 endByte,
                       juce::int64& completedAt)
    {
        juce::MemoryBlock bytes;
        auto end = chain.end();
        completedAt = chain.complete() ? chain.completingPosition() : -1;

        // A stream of one whole frame: its checksum vouches for it.
        if (end < 0 && chain.lastPosition() >= 0 && endByte - chain.lastPosition() <= mostFrameBytes
            && readAt (stream, chain.lastPosition(), endByte - chain.lastPosition(), bytes)
            && FlacFrames::endsWhole (dataOf (bytes), bytes.getSize(), 0))
            end = frames.firstSampleOf (chain.lastHeader()) + chain.lastHeader().block;

        const auto stated = frames.statedSamples();

        if (stated > 0)
            return end >= 0 ? std::min (end, stated) : stated;

        return end;
    }

    /** The first frame a later one vouches for between the bytes, and where it lies; -1 when none. */
    juce::int64 firstVouchedIn (juce::InputStream& stream, const FlacFrames& frames, juce::int64 from, juce::int64 to,
                                FlacFrames::FrameHeader& header)
    {
        FlacFrames::Chain chain (frames);
        juce::MemoryBlock bytes;

        while (from < to && chain.firstPosition() < 0 && ! chain.stopped())
        {
            const auto count = std::min (chunkBytes, to - from);

            if (! readAt (stream, from, count, bytes))
                return -1;

            from = chain.take (dataOf (bytes), bytes.getSize(), from, from + count >= to);
        }

        header = chain.firstHeader();
        return chain.firstPosition();
    }
}

FlacParts FlacParts::scan (juce::InputStream& stream)
{
    const auto position = stream.getPosition();
    const auto total = std::max ((juce::int64) 0, stream.getTotalLength());
    juce::MemoryBlock bytes;
    FlacParts result;

    // A file that begins with a stream start has its first part's frames followed as it is
    // read for the others.
    std::unique_ptr<FirstPart> firstPart;

    if (readAt (stream, 0, streamStartSize, bytes) && FlacFrames::isStreamStart (dataOf (bytes), bytes.getSize()))
        if (const auto firstByte = framesAfter (stream, 0, total); firstByte > 0)
            firstPart = std::make_unique<FirstPart> (FlacFrames (dataOf (bytes) + 8, FlacFrames::streamInfoSize), firstByte);

    const auto starts = streamStartsIn (stream, total, firstPart.get());

    // Where no stream start comes first (behind any tag), the first whole frame starts the
    // stream, as far into it as damage may have reached.
    if (starts.empty() || starts.front() > 0)
    {
        const auto before = starts.empty() ? total : starts.front();
        const auto limit = std::min (before, mostFramesBefore);

        for (auto window = headBytes;; window *= 4)
        {
            const auto count = std::min (window, limit);

            if (! readAt (stream, 0, count, bytes))
                break;

            size_t at = 0;
            const auto frames = FlacFrames::fromFirstFrames (dataOf (bytes), bytes.getSize(), count == total, at);

            if ((juce::int64) at < count)
            {
                result.parts.push_back ({ frames, {}, (juce::int64) at, before });
                break;
            }

            if (count >= limit)
                break;
        }
    }

    size_t later = 0;

    if (result.parts.empty() && ! starts.empty())
    {
        const auto endByte = starts.size() > 1 ? starts[1] : total;

        if (readAt (stream, starts.front() + 8, FlacFrames::streamInfoSize, bytes))
        {
            Part part { FlacFrames (dataOf (bytes), FlacFrames::streamInfoSize), { dataOf (bytes), dataOf (bytes) + FlacFrames::streamInfoSize },
                        std::max ((juce::int64) 0, framesAfter (stream, starts.front(), endByte)), endByte };

            // A STREAMINFO its own frames contradict was damaged: they tell the stream's shape,
            // and the decoder goes by their headers.
            size_t at = 0;

            if (readAt (stream, part.firstByte, std::min (headBytes, endByte - part.firstByte), bytes))
                if (const auto seen = FlacFrames::fromFirstFrames (dataOf (bytes), bytes.getSize(), false, at);
                    at < bytes.getSize() && part.frames.contradictedBy (seen))
                {
                    part.frames = seen;
                    part.streamInfo.clear();
                }

            result.parts.push_back (part);
        }

        later = 1;
    }

    if (result.parts.empty())
        result.parts.push_back ({ FlacFrames (nullptr, 0), {}, 0, starts.empty() ? total : starts.front() });

    for (auto s = later; s < starts.size() && result.parts.size() < mostParts; ++s)
    {
        const auto endByte = s + 1 < starts.size() ? starts[s + 1] : total;

        if (! readAt (stream, starts[s] + 8, FlacFrames::streamInfoSize, bytes))
            break;

        Part part { FlacFrames (dataOf (bytes), FlacFrames::streamInfoSize), { dataOf (bytes), dataOf (bytes) + FlacFrames::streamInfoSize }, -1, endByte };

        // Metadata damaged: the frames begin at the first whole one, of whatever shape (the
        // STREAMINFO may be damaged too). A start with no frames after it is passed over.
        auto framesStart = framesAfter (stream, starts[s], endByte);
        FlacFrames::FrameHeader first;

        if (framesStart < 0)
            framesStart = firstVouchedIn (stream, FlacFrames (nullptr, 0), starts[s] + (juce::int64) streamStartSize, endByte, first);

        if (framesStart < 0)
        {
            if (! result.parts.empty())
                result.parts.back().endByte = endByte;

            continue;
        }

        part.firstByte = framesStart;

        if (readAt (stream, framesStart, std::min (headBytes, endByte - framesStart), bytes))
        {
            // A STREAMINFO whose shape its own frames contradict was damaged: they tell it.
            size_t at = 0;
            const auto seen = FlacFrames::fromFirstFrames (dataOf (bytes), bytes.getSize(), false, at);

            if (at < bytes.getSize() && part.frames.contradictedBy (seen))
            {
                part.frames = seen;
                part.streamInfo.clear();
            }

            part.origin = part.frames.startOfFirstFrame (dataOf (bytes), bytes.getSize());
        }

        result.parts.push_back (part);
    }

    for (size_t p = 0; p < result.parts.size(); ++p)
    {
        auto& part = result.parts[p];
        const auto followed = p == 0 && firstPart != nullptr && firstPart->followed && firstPart->firstByte == part.firstByte
                              && firstPart->frames.shape() == part.frames.shape() && ! part.streamInfo.empty();
        FlacFrames::Chain chain (part.frames, true);

        if (followed)
            chain = firstPart->chain;
        else
            follow (stream, chain, part.firstByte, part.endByte);

        // A stream start right before another holds no frame at all.
        juce::int64 completedAt = -1;
        part.end = part.endByte > part.firstByte ? endOf (stream, part.frames, chain, part.endByte, completedAt) : 0;

        // Frames after the last its STREAMINFO states are another file's, appended where its
        // marker was lost: a part of its own, of the same shape, numbered from its own first.
        // So are frames numbered back into the part that are not its own written again: a
        // file's frames put into it, or the rest of it after them. Either may have frames of
        // a block size of its own.
        FlacFrames::FrameHeader first = chain.restartHeader();
        auto found = result.parts.size() >= mostParts ? -1 : chain.restartPosition();

        if (found < 0 && completedAt >= 0 && result.parts.size() < mostParts)
        {
            const auto ofAnyBlock = part.frames.startingWith ({ 0, 0, true, part.frames.shape() });
            found = firstVouchedIn (stream, ofAnyBlock, completedAt + 1, part.endByte, first);
        }

        if (found > part.firstByte)
        {
            const auto frames = part.frames.startingWith (first);
            const auto endByte = part.endByte;
            part.endByte = found;
            result.parts.insert (result.parts.begin() + (std::ptrdiff_t) p + 1,
                                 Part { frames, {}, found, endByte, frames.firstSampleOf (first) });
        }
    }

    // Played on while the parts share the first's shape, and each one before tells where it ends.
    const auto& shape = result.parts.front().frames.shape();
    result.playable = 1;

    while (result.playable < (int) result.parts.size())
    {
        const auto& next = result.parts[(size_t) result.playable];

        if (! next.frames.shape().fits (shape) || next.origin < 0 || result.parts[(size_t) result.playable - 1].end < 0)
            break;

        ++result.playable;
    }

    result.placeParts();
    stream.setPosition (position);
    return result;
}

void FlacParts::setFirstOrigin (juce::int64 origin) noexcept
{
    parts.front().origin = origin;
    placeParts();
}

void FlacParts::placeParts() noexcept
{
    for (size_t p = 1; p < parts.size(); ++p)
    {
        const auto& before = parts[p - 1];
        parts[p].offset = before.offset + std::max ((juce::int64) 0, before.end - std::max ((juce::int64) 0, before.origin));
    }
}

const std::vector<uint8_t>& FlacParts::streamInfoOf (int part) const noexcept
{
    return parts[(size_t) juce::jlimit (0, (int) parts.size() - 1, part)].streamInfo;
}

const FlacFrames& FlacParts::framesOf (int part) const noexcept
{
    return parts[(size_t) juce::jlimit (0, (int) parts.size() - 1, part)].frames;
}

juce::int64 FlacParts::longestFrame() const noexcept
{
    juce::int64 longest = 0;

    for (const auto& part : parts)
        longest = std::max (longest, part.frames.longestFrame());

    return longest;
}

juce::int64 FlacParts::length() const noexcept
{
    const auto& last = parts[(size_t) playable - 1];

    if (last.end < 0)
        return -1;

    return last.offset + std::max ((juce::int64) 0, last.end - std::max ((juce::int64) 0, last.origin));
}

int FlacParts::partAt (juce::int64 sample) const noexcept
{
    auto part = 0;

    while (part + 1 < playable && parts[(size_t) part + 1].offset <= sample)
        ++part;

    return part;
}

juce::int64 FlacParts::originOf (int part) const noexcept
{
    return std::max ((juce::int64) 0, parts[(size_t) juce::jlimit (0, (int) parts.size() - 1, part)].origin);
}

juce::int64 FlacParts::wholeSample (int part, juce::int64 sample) const noexcept
{
    const auto& p = parts[(size_t) juce::jlimit (0, (int) parts.size() - 1, part)];
    return p.offset + sample - std::max ((juce::int64) 0, p.origin);
}

bool FlacParts::beginsPart (int part, const uint8_t* bytes, size_t size) const noexcept
{
    if (part <= 0 || part >= (int) parts.size() || parts[(size_t) part].origin < 0)
        return false;

    juce::int64 first = 0;
    int block = 0;
    return parts[(size_t) part].frames.frameAt (bytes, size, first, block) && first == parts[(size_t) part].origin;
}
