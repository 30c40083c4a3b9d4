/*
 * Reads one logical stream's packets by walking pages forward from a byte position. readPage loads
 * each page of the wanted serial: its lacing values and its body. next joins lacing segments into
 * packets, across page boundaries when a packet spans pages. The current page's lacing, body,
 * segment index and body offset, and the partial packet, carry over between calls. The skipping
 * flag throws away the tail of a packet whose start came before the first page read.
 */
#include "reference/OggPacketReader.h"

#include "reference/OggPage.h"

OggPacketReader::OggPacketReader (juce::InputStream& source, juce::int64 firstPage, juce::uint32 streamSerial)
    : stream (source), position (firstPage), serial (streamSerial)
{
}

bool OggPacketReader::next (Packet& packet)
{
    for (;;)
    {
        // The first call finds lacing empty, so it reads the first page; each later page is read
        // once its last segment is used.
        if (segment >= lacing.size())
        {
            if (! readPage())
                return false;

            continue;
        }

        const auto size = lacing[segment];
        const auto index = (int) segment++;

        if (! skipping)
            partial.insert (partial.end(), body.begin() + (std::ptrdiff_t) bodyOffset,
                            body.begin() + (std::ptrdiff_t) (bodyOffset + size));

        bodyOffset += size;

        // A lacing value of 255 means the packet goes on in the next segment, perhaps on the next
        // page; any smaller value, 0 included, ends it.
        if (size == 255)
            continue;

        if (skipping)
        {
            skipping = false;
            continue;
        }

        // The swap gives the caller the bytes without copying them, and leaves partial holding the
        // caller's old buffer, which clear then empties.
        packet.data.swap (partial);
        partial.clear();
        // For lacing 255, 100, 50, 255, lastPacketEnd is 2: the packet ending at segment 1 gets
        // -1, the one ending at segment 2 gets the page's granule, and segment 3 carries on to the
        // next page.
        packet.granule = index == lastPacketEnd ? granule : -1;
        packet.endsStream = index == lastPacketEnd && endsStream;
        return true;
    }
}

bool OggPacketReader::readPage()
{
    for (;;)
    {
        juce::uint8 header[OggPage::headerSize];

        // A failed seek, a short read or a bad header ends the stream, and next then returns
        // false.
        if (! stream.setPosition (position) || stream.read (header, OggPage::headerSize) != OggPage::headerSize
            || ! OggPage::isHeader (header))
            return false;

        const auto segments = OggPage::segments (header);
        lacing.resize ((size_t) segments);

        if (stream.read (lacing.data(), segments) != segments)
            return false;

        int bodySize = 0;
        lastPacketEnd = -1;

        for (int i = 0; i < segments; ++i)
        {
            bodySize += lacing[(size_t) i];

            if (lacing[(size_t) i] < 255)
                lastPacketEnd = i;
        }

        body.resize ((size_t) bodySize);

        if (stream.read (body.data(), bodySize) != bodySize)
            return false;

        // The position moves past the page before the serial check, so pages of other streams are
        // passed over whole.
        position += OggPage::headerSize + segments + bodySize;

        if (OggPage::serial (header) != serial)
            continue;

        const auto continued = (OggPage::flags (header) & OggPage::continuedPacket) != 0;

        // A page that does not go on with the packet before breaks it off: that packet is lost.
        // One that goes on with a packet not read here begins with what is left of it.
        if (! continued)
        {
            partial.clear();
            skipping = false;
        }
        else if (partial.empty())
        {
            skipping = true;
        }

        segment = 0;
        bodyOffset = 0;
        granule = OggPage::granule (header);
        endsStream = (OggPage::flags (header) & OggPage::lastOfStream) != 0;
        return true;
    }
}
