#pragma once

#include "reference/ogg/OggPageReader.h"

#include <vector>

/** Joins the segments of one logical Ogg stream's pages into packets, each with what its page
    says of where it ends, as the demuxer the reader decodes through joins them.

    A page that goes on with a packet none was begun for begins with the rest of a packet that
    has lost its start: that is skipped. A page that does not go on with a packet left open
    breaks it off: that is lost. A page missing between them changes neither rule, but libvorbis
    then loses count of where it is until a page states it again: a gap in the pages' numbers
    is told with the next packet that has a position. */
class OggPacketAssembler
{
public:
    struct Packet
    {
        std::vector<juce::uint8> data;
        juce::int64 granule = -1;   // the page's position when the packet is the last to end on it, else -1
        bool endsStream = false;    // that page is the stream's last
        bool countLost = false;     // the page numbers skipped one since the last packet with a position
    };

    /** The stream's next page; its packets come from `next`. */
    void addPage (const OggPageReader& page);

    /** The next packet that ends on the page last added; false when none is left. */
    bool next (Packet& packet);

private:
    std::vector<juce::uint8> lacing, body, partial;
    size_t segment = 0, bodyOffset = 0;
    int lastPacketEnd = -1;        // the segment that ends the page's last packet
    juce::int64 granule = -1;
    bool endsStream = false;
    bool skipping = false;         // through the rest of a packet begun before
    juce::int64 nextSequence = -1; // the page number that follows the last page's
    bool countLost = false;
};
