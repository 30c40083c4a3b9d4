#pragma once

#include <juce_core/juce_core.h>

extern "C"
{
#include <libavutil/rational.h>
}

struct AVStream;

/** What an MP4 track's stamps count in. The media header states it (its timescale), and the
    demuxer reads every stamp, the track's length and the end of its edit list through it.
    One damaged bit of the timescale scales them all, while the sample table still holds what
    it held: its packets' durations, against the decoder's frames, tell what they count in. */
class M4aTimeBase
{
public:
    enum class Source
    {
        header,      // the header agrees with the packets, or too few packets to tell
        packets,     // the header's timescale is damaged: the packets' durations tell the base
        none         // the header disagrees with packets of varying durations: decoding counts
    };

    /** Judged by the stream's index (the sample table as the demuxer keeps it, after its edit
        list) against `frameSamples`, the length of a whole frame the decoder gives at `rate`. */
    static M4aTimeBase judge (AVStream& stream, juce::int64 frameSamples, int rate);

    AVRational base { 0, 1 };
    Source source = Source::header;
};
