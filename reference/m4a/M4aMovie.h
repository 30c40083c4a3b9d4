#pragma once

#include <juce_core/juce_core.h>

/** What an MP4 file's boxes state of a track's end, beside the media header through which the
    demuxer reads it (its timescale and duration, either of which may be damaged): the track's
    one edit, in the movie's timescale, and whether the movie comes in fragments, whose
    packets the demuxer indexes only as it reaches them. */
class M4aMovie
{
public:
    /** Read for the track with the given ID. */
    static M4aMovie read (juce::InputStream& file, int trackId);

    /** The track has one edit, which shows its media from some time on. */
    bool hasEdit() const noexcept { return editDuration > 0; }

    juce::int64 editDuration = 0;    // in the movie's timescale
    juce::int64 timescale = 0;       // the movie's
    bool fragmented = false;
};
