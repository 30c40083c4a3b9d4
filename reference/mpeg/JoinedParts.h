#pragma once

#include "reference/mpeg/MpegAudioParts.h"
#include "reference/mpeg/PartConverter.h"

struct AVFrame;

/** Turns the decoded frames of a stream joined from parts of other rates or channel counts
    into the whole's samples: each part converted on its own, one after the other, where
    MpegAudioParts places them.

    From the start, the frames are counted into the parts. After a jump, their time stamps
    place them: the frames before the landing only settle the decoder, and the conversion
    resumes at a landing from which it gives what a conversion from the part's start gives.
    A frame that does not lie where the parts say it must is refused. */
class JoinedParts
{
public:
    explicit JoinedParts (MpegAudioParts parts);

    /** Decoding starts again from the start: the next frame is the first part's first. */
    void restart() noexcept;

    struct Landing
    {
        juce::int64 sample = -1;     // the whole's sample the converted samples resume at
        int part = -1;
        juce::int64 partSample = 0;  // the part's sample the conversion resumes at
        juce::int64 seekTick = 0;    // stream time to resume decoding at
        juce::int64 latestTick = 0;  // the latest stream time the first frame decoded may start at
    };

    /** Where a jump to the whole's sample lands, resuming decoding `preRoll` (whole samples)
        before it and refusing a landing that leaves the decoder less than `settle`; sample -1
        when only a decode from the start gives it exactly. */
    Landing landingFor (juce::int64 target, juce::int64 preRoll, juce::int64 settle) const;

    /** Whether a jump may resume decoding at a packet of this stream time: decoding resumed
        there stamps the frames as a pass from the start does. */
    bool resumesAt (juce::int64 tick) const noexcept;

    /** Decoding goes on from the landing. */
    void land (const Landing& landing) noexcept;

    enum class Outcome { converted, settling, refused };

    /** Takes a decoded frame, `lost` the most samples (of their parts) the frames the decoder
        refused since the one before may have held. Converted: `out`'s first `count` samples
        are the whole's from `start` (any tail of the part before, then the frame's). After
        refused frames, a frame whose stamp places it up to that many samples later than
        counted lies there, the lost frames' place silent. */
    Outcome take (const AVFrame& frame, juce::int64 lost, juce::AudioBuffer<float>& out, juce::int64& start, int& count);

    /** The data has ended: the last part's tail, once; refused after it, or when the data
        ended inside a part. */
    Outcome finish (juce::AudioBuffer<float>& out, juce::int64& start, int& count);

    /** Every frame decoded from the start lay at its time stamp. */
    bool timestampsAgree() const noexcept { return agree; }

private:
    /** Where the frame lies; `afterLoss` when refused frames before it left it to its stamp. */
    MpegAudioParts::Place placeOf (const AVFrame& frame, juce::int64 lost, bool& afterLoss);

    /** Whether `later` lies after `earlier`, by at most `lost` samples. */
    bool withinLost (const MpegAudioParts::Place& earlier, const MpegAudioParts::Place& later, juce::int64 lost) const noexcept;

    MpegAudioParts parts;
    PartConverter converter;
    bool fromStart = true;
    bool agree = true;
    bool placed = false;                // after a jump: a frame has been placed
    Landing landing;
    MpegAudioParts::Place expected;     // where the next frame must lie
    int converting = -1;                // the part the converter takes
    juce::int64 fed = 0;                // the part's samples it has taken
    juce::int64 next = 0;               // the whole's sample it gives next
};
