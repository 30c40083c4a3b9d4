/*
 * Reads pages until the assembler yields a packet, feeding it only pages with the chosen serial;
 * false once the pages run out.
 */
#include "reference/ogg/OggPacketReader.h"

OggPacketReader::OggPacketReader (juce::InputStream& stream, juce::int64 firstPage, juce::uint32 streamSerial)
    : pages (stream, firstPage), serial (streamSerial)
{
}

bool OggPacketReader::next (Packet& packet)
{
    while (! packets.next (packet))
    {
        do
        {
            if (! pages.next())
                return false;
        }
        while (OggPage::serial (pages.header()) != serial);

        packets.addPage (pages);
    }

    return true;
}
