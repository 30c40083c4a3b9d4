#pragma once

#include "reference/ogg/OggPacketAssembler.h"

/** The packets of one logical Ogg stream, read straight from its pages from a page boundary
    on, each with what its page says of where it ends.

    A packet begun before the first page read has lost its start and is skipped. Pages of
    other streams are passed over, and so is what is no whole page (see OggPageReader). */
class OggPacketReader
{
public:
    OggPacketReader (juce::InputStream& stream, juce::int64 firstPage, juce::uint32 serial);

    using Packet = OggPacketAssembler::Packet;

    /** The next whole packet; false at the end of the stream. */
    bool next (Packet& packet);

private:
    OggPageReader pages;
    OggPacketAssembler packets;
    juce::uint32 serial;
};
