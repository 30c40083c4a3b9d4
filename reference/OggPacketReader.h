#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The packets of one logical Ogg stream, read straight from its pages from a page boundary
    on, each with what its page says of where it ends.

    A packet begun before the first page read has lost its start and is skipped. Pages of
    other streams are passed over; a page that breaks off ends the stream. */
class OggPacketReader
{
public:
    OggPacketReader (juce::InputStream& stream, juce::int64 firstPage, juce::uint32 serial);

    struct Packet
    {
        std::vector<juce::uint8> data;
        juce::int64 granule = -1;   // the page's position when the packet is the last to end on it, else -1
        bool endsStream = false;    // that page is the stream's last
    };

    /** The next whole packet; false at the end of the stream. */
    bool next (Packet& packet);

private:
    bool readPage();

    juce::InputStream& stream;
    juce::int64 position;
    juce::uint32 serial;

    std::vector<juce::uint8> lacing, body, partial;
    size_t segment = 0, bodyOffset = 0;
    int lastPacketEnd = -1;        // the segment that ends the page's last packet
    juce::int64 granule = -1;
    bool endsStream = false;
    bool skipping = false;         // through the rest of a packet begun before
};
