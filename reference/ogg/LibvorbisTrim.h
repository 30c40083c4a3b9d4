#pragma once

#include <juce_core/juce_core.h>

/** How libvorbis's decoder cuts the samples of each packet by its pages' granule positions,
    packet by packet as a decode from the start gives them.

    The first page that states a position, when its packets hold more than it says, loses the
    surplus from the start of its last packet's samples: files made by the encoder lose what
    comes before the first sample, and files cut from a longer one lose at most that one
    packet's samples. The stream's last packet loses what lies past the position of its page;
    on a page that is both, the end is cut. After a gap in the pages' numbers libvorbis has
    lost count, and takes the next position it is given as if from the start. */
class LibvorbisTrim
{
public:
    struct Cut
    {
        juce::int64 front = 0, back = 0;   // samples cut from the packet's start and end
    };

    /** The next packet gave `count` samples; `granule` is its page's position when it is the
        last packet to end on that page (else -1), `endsStream` when that page ends the stream,
        `countLost` when the pages' numbers skipped one since the last position given. */
    Cut next (juce::int64 count, juce::int64 granule, bool endsStream, bool countLost = false) noexcept;

private:
    juce::int64 position = -1;   // where libvorbis takes itself to be, once a page has said
    juce::int64 samples = 0;     // given since the start
    bool beyond = false;         // counting on from a position passed the largest there is
};
