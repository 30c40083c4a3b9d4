/*
 * Walks an Ogg file page by page from byte 0 and reads only headers and lacing values, plus the
 * opening bytes of each page that starts a stream. Each run of first-of-stream pages opens a new
 * link. The first Vorbis identification packet found in that run makes the link Vorbis and sets
 * the serial that is followed. Pages of that serial then record where audio packets end and at
 * which granule. samplesAtMost bounds the decoded length from these records.
 */
#include "reference/OggVorbisChain.h"

#include "reference/OggPage.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Packet type, "vorbis", version (4 bytes), channels (1), rate (4, little-endian), three
    // bit rates (12), the two block sizes' exponents (1).
    constexpr int identificationSize = 29;

    // Identification, comment and setup come before the audio packets.
    constexpr int headerPackets = 3;
}

OggVorbisChain OggVorbisChain::scan (juce::InputStream& stream)
{
    OggVorbisChain chain;
    const auto total = stream.getTotalLength();
    // There is room for the largest lacing table, so one read gets both the header and the lacing.
    juce::uint8 header[OggPage::headerSize + OggPage::maxSegments];
    juce::int64 position = 0;
    juce::uint32 vorbisSerial = 0;
    juce::int64 packetsEnded = 0;   // of the last link's Vorbis stream, headers included
    auto previousStartedAStream = false;
    int streamsStarted = 0;         // in the last link

    while (position < total)
    {
        if (! stream.setPosition (position))
            return chain;

        // Near the end of the file the read returns less than the buffer holds; only the header
        // and this page's own lacing need to be there.
        const auto got = stream.read (header, (int) sizeof (header));

        if (got < OggPage::headerSize || ! OggPage::isHeader (header))
            return chain;

        const auto segments = OggPage::segments (header);
        const auto* lacing = header + OggPage::headerSize;

        if (got < OggPage::headerSize + segments)
            return chain;

        juce::int64 bodySize = 0;
        int packetEnds = 0;   // a lacing value below 255 ends a packet

        for (int i = 0; i < segments; ++i)
        {
            bodySize += lacing[i];
            packetEnds += lacing[i] < 255 ? 1 : 0;
        }

        const auto flags = OggPage::flags (header);
        const auto granule = OggPage::granule (header);
        const auto serial = OggPage::serial (header);
        const auto bodyStart = position + OggPage::headerSize + segments;
        const auto startsAStream = (flags & OggPage::firstOfStream) != 0;

        if (startsAStream)
        {
            // Streams multiplexed into one link all start before any other page of it.
            if (! previousStartedAStream)
            {
                chain.links.push_back ({});
                streamsStarted = 0;
            }

            auto& link = chain.links.back();
            juce::uint8 identification[identificationSize];

            // Only the first Vorbis stream among a link's starting streams is taken; a link that
            // has none keeps channels at 0 and is skipped below.
            if (link.channels == 0 && bodySize >= identificationSize && stream.setPosition (bodyStart)
                && stream.read (identification, identificationSize) == identificationSize
                && identification[0] == 1 && std::memcmp (identification + 1, "vorbis", 6) == 0)
            {
                link.channels = identification[11];
                link.sampleRate = (int) juce::ByteOrder::littleEndianInt (identification + 12);

                // A packet's samples are half its own block's and half the one before.
                if (const auto longBlock = identification[28] >> 4; longBlock >= 6 && longBlock <= 13)
                    link.longestPacket = (1 << longBlock) / 2;

                link.serial = serial;
                link.stream = streamsStarted;
                vorbisSerial = serial;
                // Restarting the count here keeps it right when a later link reuses the same
                // serial; the identification packet ending on this page is added below.
                packetsEnded = 0;
            }

            ++streamsStarted;
        }
        else if (! chain.links.empty() && chain.links.back().channels > 0 && serial == vorbisSerial && granule >= 0)
        {
            // A page on which no packet ends states -1.
            chain.links.back().lastGranule = granule;
        }

        if (! chain.links.empty() && chain.links.back().channels > 0 && serial == vorbisSerial)
        {
            packetsEnded += packetEnds;

            // The count includes the three header packets. With the headers ended by the second
            // page, packetsEnded is 3; a page ending four audio packets raises it to 7 and records
            // 4. Pages ending only headers are not recorded.
            if (packetEnds > 0 && granule >= 0 && packetsEnded > headerPackets)
                chain.links.back().pages.push_back ({ bodyStart + bodySize, granule, packetsEnded - headerPackets,
                                                      (flags & OggPage::lastOfStream) != 0 });
        }

        // A start page that directly follows another start page joins the same link; any other
        // page in between closes the run, so the next start page opens a new link.
        previousStartedAStream = startsAStream;
        position = bodyStart + bodySize;
    }

    // A short read or a bad header stops the walk early, and so does a body that runs past the
    // end; complete then stays false and samplesAtMost returns the cap.
    chain.complete = position == total;
    return chain;
}

bool OggVorbisChain::linksShareFormat() const
{
    return std::all_of (links.begin(), links.end(), [this] (const Link& link)
    {
        return link.channels > 0 && link.channels == links.front().channels && link.sampleRate == links.front().sampleRate;
    });
}

juce::int64 OggVorbisChain::samplesAtMost (juce::int64 cap) const
{
    if (! complete)
        return cap;

    juce::int64 sum = 0;

    for (const auto& link : links)
    {
        // A link whose last position is not above 0 gives no length, so the bound falls back to
        // the cap.
        if (link.lastGranule <= 0)
            return cap;

        // Clamping each link's count and the running sum to cap keeps the result at most cap.
        sum = std::min (cap, sum + std::min (cap, link.samplesAtMost()));
    }

    return sum;
}

juce::int64 OggVorbisChain::Link::samplesAtMost() const noexcept
{
    if (pages.empty())
        return lastGranule;

    const auto& first = pages.front();
    // Each packet on the first page can give at most longestPacket samples, and any amount above
    // that page's granule is added. For example, 10 packets of up to 1024 samples on a first page
    // stating 4000 add 10240 − 4000 = 6240. A larger granule adds nothing.
    return lastGranule + std::max ((juce::int64) 0, first.packets * longestPacket - first.granule);
}
