/*
 * Copies each added page's lacing values and body, then hands out packets segment by segment:
 * bytes gather in partial until a segment shorter than 255 ends a packet. Only the page's last
 * packet carries its position. partial and skipping carry an open packet from one page to the
 * next.
 */
#include "reference/ogg/OggPacketAssembler.h"

#include <utility>

void OggPacketAssembler::addPage (const OggPageReader& page)
{
    const auto* header = page.header();
    lacing.assign (page.lacing(), page.lacing() + page.segments());
    body.assign (page.body(), page.body() + page.bodySize());
    lastPacketEnd = -1;

    // The last segment under 255 ends the page's last packet; a page of only 255s ends none and
    // keeps -1.
    for (size_t i = 0; i < lacing.size(); ++i)
        if (lacing[i] < 255)
            lastPacketEnd = (int) i;

    // A page that does not go on with the packet before breaks it off: that packet is lost.
    // One that goes on with a packet not read here begins with what is left of it.
    if ((OggPage::flags (header) & OggPage::continuedPacket) == 0)
    {
        partial.clear();
        skipping = false;
    }
    else if (partial.empty())
    {
        skipping = true;
    }

    const auto sequence = OggPage::sequence (header);
    // countLost stays set until a packet with a position takes it, so a gap reaches that packet
    // even when pages in between end none.
    countLost = countLost || (nextSequence >= 0 && sequence != nextSequence);
    nextSequence = (juce::int64) sequence + 1;

    segment = 0;
    bodyOffset = 0;
    granule = OggPage::granule (header);
    endsStream = (OggPage::flags (header) & OggPage::lastOfStream) != 0;
}

bool OggPacketAssembler::next (Packet& packet)
{
    while (segment < lacing.size())
    {
        const auto size = lacing[segment];
        const auto index = (int) segment++;

        if (! skipping)
            partial.insert (partial.end(), body.begin() + (std::ptrdiff_t) bodyOffset,
                            body.begin() + (std::ptrdiff_t) (bodyOffset + size));

        bodyOffset += size;

        if (size == 255)
            continue;

        // The end of a packet whose start was never read: its bytes were not gathered, and it is
        // dropped.
        if (skipping)
        {
            skipping = false;
            continue;
        }

        packet.data.swap (partial);
        partial.clear();
        packet.granule = index == lastPacketEnd ? granule : -1;
        packet.endsStream = index == lastPacketEnd && endsStream;
        packet.countLost = index == lastPacketEnd && granule >= 0 && std::exchange (countLost, false);
        return true;
    }

    return false;
}
