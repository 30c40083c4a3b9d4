#pragma once

#include "reference/flac/FlacFrames.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The FLAC files a stream is made of, where one was appended to another (`cat a.flac b.flac`):
    each begins again with "fLaC" and a STREAMINFO of its own, its frames numbered from its own
    first. The whole plays them one after another, each from its first whole frame to the end
    of its last (within the samples its STREAMINFO states), as long as they share the first's
    shape; it ends where one of another rate, channel count or sample size begins. A stream of
    one file is one part.

    A part's first sample is the one its first whole frame states: a file cut by stream copy,
    or captured from a running stream, starts there. Found at open, from the bytes alone: the
    first part's first frame from decoding, the others' from their first bytes. */
class FlacParts
{
public:
    /** Reads the stream's bytes, and leaves it where it stood. */
    static FlacParts scan (juce::InputStream& stream);

    /** Where the stream's data starts: its first byte, or, where no "fLaC" comes before its
        frames (a capture, a start lost to damage), its first whole frame's. */
    juce::int64 dataStart() const noexcept { return parts.front().streamInfo.empty() ? parts.front().firstByte : 0; }

    /** Where the first part's frames begin, behind its metadata. */
    juce::int64 firstFrameByte() const noexcept { return parts.front().firstByte; }

    /** The most bytes a frame of any part can take. */
    juce::int64 longestFrame() const noexcept;

    /** Where the first part's first whole frame starts, as decoding finds it. */
    void setFirstOrigin (juce::int64 origin) noexcept;

    /** The frames of a part; of the first for a part beyond them. */
    const FlacFrames& framesOf (int part) const noexcept;

    /** A part's STREAMINFO block (34 bytes), empty when it has none. */
    const std::vector<uint8_t>& streamInfoOf (int part) const noexcept;

    /** The whole's samples, -1 when where the last part ends is unknown. */
    juce::int64 length() const noexcept;

    /** The part that holds the whole's sample. */
    int partAt (juce::int64 sample) const noexcept;

    /** Where a part's first whole frame starts, in the part. */
    juce::int64 originOf (int part) const noexcept;

    /** The whole's sample of the part's own. */
    juce::int64 wholeSample (int part, juce::int64 sample) const noexcept;

    /** Whether the frame whose header starts these bytes is the first of the given part:
        placed by that part's frames where its first whole frame lies. */
    bool beginsPart (int part, const uint8_t* bytes, size_t size) const noexcept;

    /** Whether a part holds any bytes after its metadata: a stream start right before another
        holds none. */
    bool holdsFrames (int part) const noexcept { return parts[(size_t) part].endByte > parts[(size_t) part].firstByte; }

    /** Parts the whole plays. */
    int count() const noexcept { return playable; }

private:
    struct Part
    {
        FlacFrames frames;
        std::vector<uint8_t> streamInfo;
        juce::int64 firstByte = 0;   // of its first frame
        juce::int64 endByte = 0;     // where the next part's "fLaC" starts, or the stream ends
        juce::int64 origin = -1;     // its first whole frame's first sample; -1 when unknown
        juce::int64 end = -1;        // where its last whole frame ends; -1 when unknown
        juce::int64 offset = 0;      // its first sample in the whole
    };

    void placeParts() noexcept;

    std::vector<Part> parts;
    int playable = 1;
};
