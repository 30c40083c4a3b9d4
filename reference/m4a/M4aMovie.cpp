#include "reference/m4a/M4aMovie.h"

#include <cstring>
#include <limits>

namespace
{
    struct Box
    {
        juce::int64 content = 0;     // where its fields start
        juce::int64 end = 0;
        char type[4] {};
    };

    juce::uint64 bigEndian (const unsigned char* bytes, int count)
    {
        juce::uint64 value = 0;

        for (int i = 0; i < count; ++i)
            value = (value << 8) | bytes[i];

        return value;
    }

    /** The box that starts at `at` and ends by `limit`; false where none does. */
    bool readBox (juce::InputStream& file, juce::int64 at, juce::int64 limit, Box& box)
    {
        unsigned char header[16];

        if (limit - at < 8 || ! file.setPosition (at) || file.read (header, 8) != 8)
            return false;

        auto size = bigEndian (header, 4);
        box.content = at + 8;
        std::memcpy (box.type, header + 4, 4);

        if (size == 1)
        {
            if (limit - at < 16 || file.read (header + 8, 8) != 8)
                return false;

            size = bigEndian (header + 8, 8);
            box.content = at + 16;
        }
        else if (size == 0)
        {
            size = (juce::uint64) (limit - at);
        }

        if (size < (juce::uint64) (box.content - at) || size > (juce::uint64) (limit - at))
            return false;

        box.end = at + (juce::int64) size;
        return true;
    }

    /** The first box of the type among those from `from` to `to`. */
    bool findBox (juce::InputStream& file, juce::int64 from, juce::int64 to, const char* type, Box& found)
    {
        Box box;

        for (auto at = from; readBox (file, at, to, box); at = box.end)
        {
            if (juce::Thread::currentThreadShouldExit())
                return false;

            if (std::memcmp (box.type, type, 4) == 0)
            {
                found = box;
                return true;
            }
        }

        return false;
    }

    /** `count` bytes of the box's fields from `offset` on; false where the box is shorter. */
    bool readFields (juce::InputStream& file, const Box& box, juce::int64 offset, unsigned char* bytes, int count)
    {
        return box.end - box.content >= offset + count && file.setPosition (box.content + offset) && file.read (bytes, count) == count;
    }

    /** A 32-bit field of a box with a version, after its version and flags and `before` times
        (of 32 bits in version 0, of 64 in version 1). */
    bool readAfterTimes (juce::InputStream& file, const Box& box, int before, juce::uint64& value)
    {
        unsigned char bytes[4];

        if (! readFields (file, box, 0, bytes, 1) || bytes[0] > 1)
            return false;

        if (! readFields (file, box, 4 + before * (bytes[0] == 1 ? 8 : 4), bytes, 4))
            return false;

        value = bigEndian (bytes, 4);
        return true;
    }
}

M4aMovie M4aMovie::read (juce::InputStream& file, int trackId)
{
    M4aMovie movie;
    const auto length = file.getTotalLength();
    Box box, header, track, extends;
    juce::uint64 timescale = 0;

    if (length <= 0 || ! findBox (file, 0, length, "moov", box) || ! findBox (file, box.content, box.end, "mvhd", header)
        || ! readAfterTimes (file, header, 2, timescale) || timescale == 0 || timescale > 0x7fffffff)
        return movie;

    movie.timescale = (juce::int64) timescale;
    movie.fragmented = findBox (file, box.content, box.end, "mvex", extends);

    for (auto at = box.content; findBox (file, at, box.end, "trak", track); at = track.end)
    {
        Box trackHeader, edits, list;
        juce::uint64 id = 0;

        if (! findBox (file, track.content, track.end, "tkhd", trackHeader) || ! readAfterTimes (file, trackHeader, 2, id)
            || id != (juce::uint64) trackId)
            continue;

        unsigned char fields[16];

        if (! findBox (file, track.content, track.end, "edts", edits) || ! findBox (file, edits.content, edits.end, "elst", list)
            || ! readFields (file, list, 0, fields, 8) || fields[0] > 1 || bigEndian (fields + 4, 4) != 1)
            break;

        // Its one entry: the duration, then the media time (all ones for an empty edit).
        const auto width = fields[0] == 1 ? 8 : 4;

        if (! readFields (file, list, 8, fields, 2 * width))
            break;

        const auto duration = bigEndian (fields, width);
        const auto start = bigEndian (fields + width, width);

        if (start != (width == 8 ? ~(juce::uint64) 0 : 0xffffffffu) && duration <= (juce::uint64) std::numeric_limits<juce::int64>::max())
            movie.editDuration = (juce::int64) duration;

        break;
    }

    return movie;
}
