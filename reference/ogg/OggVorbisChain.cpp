#include "reference/ogg/OggVorbisChain.h"

#include "reference/ogg/OggPacketAssembler.h"
#include "reference/ogg/VorbisSampleCount.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
    // Packet type, "vorbis", version (4 bytes), channels (1), rate (4, little-endian), three
    // bit rates (12), the two block sizes' exponents (1).
    constexpr int identificationSize = 29;

    // Every page is read whole for its checksum: read ahead, not in three calls a page.
    constexpr int readAhead = 65536;

    /** The page begins with a Vorbis identification header. */
    bool beginsWithIdentification (const OggPageReader& page)
    {
        return page.bodySize() >= identificationSize && page.body()[0] == 1 && std::memcmp (page.body() + 1, "vorbis", 6) == 0;
    }

    /** The packets of a link's Vorbis stream. */
    struct VorbisPackets
    {
        OggPacketAssembler assembler;
        OggPacketAssembler::Packet packet;
        VorbisSampleCount count;
        juce::int64 ended = 0;   // headers included

        void take (const OggPageReader& page, OggVorbisChain::Link& link)
        {
            const auto before = ended;
            auto countLost = false;
            assembler.addPage (page);

            while (assembler.next (packet))
            {
                ++ended;
                count.add (packet);
                countLost = countLost || packet.countLost;
            }

            link.samples = count.samples();
            const auto* header = page.header();
            const auto granule = OggPage::granule (header);

            // A page on which no packet ends states -1.
            if (ended > before && granule >= 0 && ended > VorbisSampleCount::headerPackets)
                link.pages.push_back ({ page.end(), granule, ended - VorbisSampleCount::headerPackets,
                                        (OggPage::flags (header) & OggPage::lastOfStream) != 0, countLost });
        }
    };
}

OggVorbisChain OggVorbisChain::scan (juce::InputStream& source)
{
    OggVorbisChain chain;
    juce::BufferedInputStream stream (&source, readAhead, false);
    OggPageReader pages (stream, 0);
    std::unique_ptr<VorbisPackets> vorbis;   // of the last link
    auto previousStartedAStream = false;
    int streamsStarted = 0;                  // in the last link

    while (pages.next())
    {
        const auto* header = pages.header();
        const auto flags = OggPage::flags (header);
        const auto serial = OggPage::serial (header);
        // A flag on a page of the Vorbis stream being read starts nothing unless the page
        // begins that serial's link afresh: libvorbis reads on through such a page.
        const auto continuesOpenStream = vorbis != nullptr && serial == chain.links.back().serial
                                         && ! beginsWithIdentification (pages);
        const auto startsAStream = (flags & OggPage::firstOfStream) != 0 && ! continuesOpenStream;

        if (startsAStream)
        {
            // Streams multiplexed into one link all start before any other page of it.
            if (! previousStartedAStream)
            {
                chain.links.push_back ({});
                streamsStarted = 0;
                vorbis.reset();
            }

            auto& link = chain.links.back();
            const auto* identification = pages.body();

            if (link.channels == 0 && beginsWithIdentification (pages))
            {
                link.channels = identification[11];
                link.sampleRate = (int) juce::ByteOrder::littleEndianInt (identification + 12);
                link.serial = serial;
                link.stream = streamsStarted;
                vorbis = std::make_unique<VorbisPackets>();
            }

            ++streamsStarted;
        }

        if (vorbis != nullptr && serial == chain.links.back().serial)
            vorbis->take (pages, chain.links.back());

        previousStartedAStream = startsAStream;
    }

    return chain;
}

bool OggVorbisChain::linksShareFormat() const
{
    return std::all_of (links.begin(), links.end(), [this] (const Link& link)
    {
        return link.channels > 0 && link.channels == links.front().channels && link.sampleRate == links.front().sampleRate;
    });
}

juce::int64 OggVorbisChain::samples() const
{
    juce::int64 sum = 0;

    for (const auto& link : links)
    {
        if (link.samples < 0)
            return -1;

        sum += link.samples;
    }

    return links.empty() ? -1 : sum;
}
