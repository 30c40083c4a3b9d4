#pragma once

#include "reference/mpeg/StrayFrames.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

struct AVFormatContext;

/** The parts of an MPEG audio stream joined from files of other rates or channel counts (as
    `cat jingle.mp3 song.mp3` makes them), and where each lies in the whole: the whole has the
    highest rate and the most channels among the parts, and each part lasts there as long as
    it lasts at its own rate, rounded up to a whole sample.

    Found in one pass over the stream's packets, without decoding: each frame's header tells
    its rate, channels and samples, a packet the decoder refuses (one that starts with no frame
    header, such as the ID3 tag of a part after the first) gives none, and what the demuxer
    asks the decoder to skip at the start and to drop at the end is taken off.

    A lone frame of another shape than the frames on both sides of it, which share one, is
    no part: its header is damaged. It is noted as a stray, and its place counts in the part
    it lies in.

    The pass also notes the time stamps the demuxer gives the frames. They do not always step
    by the frames' lengths: for a few frames after a change of rate the demuxer still times
    them at the rate before. Wherever they do not, an anchor ties the stamp to the part's
    sample, and a stamp places a frame only by the anchor before it. */
class MpegAudioParts
{
public:
    struct Part
    {
        int rate = 0;
        int channels = 0;
        juce::int64 samples = 0;       // decoded, at its own rate
        juce::int64 start = 0;         // in the whole
        juce::int64 length = 0;        // in the whole
        juce::int64 lastFrameTick = 0; // stream time of its last frame
        juce::int64 steadyTick = 0;    // its stamps step by the frames' lengths from here to its end
    };

    /** Where a frame lies: its part, and its first sample in the part. */
    struct Place
    {
        int part = -1;
        juce::int64 sample = 0;

        bool operator== (const Place& other) const noexcept { return part == other.part && sample == other.sample; }
        bool operator!= (const Place& other) const noexcept { return ! operator== (other); }
    };

    struct Header
    {
        int rate = 0;
        int channels = 0;
        int samples = 0;
    };

    /** The frame header a packet starts with, read as the decoder reads it (after any zero
        bytes); false when the decoder makes no samples of the packet. */
    static bool readHeader (const uint8_t* data, int size, Header& header);

    /** Reads the stream's packets from where the demuxer stands to the end. */
    static MpegAudioParts scan (AVFormatContext& container, int streamIndex);

    /** Whole file samples of a part of `samples` at `rate` in a whole at `wholeRate`. */
    static juce::int64 lengthAt (juce::int64 samples, int rate, int wholeRate) noexcept;

    const std::vector<Part>& getParts() const noexcept { return parts; }
    int getRate() const noexcept { return rate; }
    int getChannels() const noexcept { return channels; }
    juce::int64 getLength() const noexcept { return parts.empty() ? 0 : parts.back().start + parts.back().length; }

    /** The frames whose damaged headers tell another shape than the frames around them. */
    const StrayFrames& getStrays() const noexcept { return strays; }

    /** More than one rate or channel count among the parts. */
    bool differInShape() const noexcept;

    /** The part that holds the whole's sample, -1 when none does. */
    int partAt (juce::int64 sample) const noexcept;

    /** Where a frame stamped with this stream time lies; part -1 when no part's sample falls
        on it. */
    Place placeOf (juce::int64 tick) const noexcept;

    /** The part whose frames are stamped at or before this stream time, -1 before the first. */
    int partAtTick (juce::int64 tick) const noexcept;

    /** The stream time of a part's sample. */
    juce::int64 tickOf (int part, juce::int64 sample) const noexcept;

    /** Stream time per whole sample; 0 when the stamps cannot place the frames. */
    juce::int64 ticksPerSample() const noexcept;

private:
    struct Anchor
    {
        juce::int64 tick;
        int part;
        juce::int64 sample;
    };

    std::vector<Anchor>::const_iterator anchorAfter (juce::int64 tick) const noexcept;
    juce::int64 ticksPerSampleOf (int part) const noexcept;

    std::vector<Part> parts;
    std::vector<Anchor> anchors;   // in the order of their stamps
    StrayFrames strays;
    int rate = 0;
    int channels = 0;
    juce::int64 ticksPerSecond = 0;   // 0 when the stamps cannot place the frames
};
