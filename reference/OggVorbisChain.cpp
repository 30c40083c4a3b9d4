#include "reference/OggVorbisChain.h"

#include <algorithm>
#include <cstring>

namespace
{
    constexpr int pageHeaderSize = 27;
    constexpr int maxSegments = 255;
    constexpr juce::uint8 firstPageOfStream = 0x02;

    // Packet type, "vorbis", version (4 bytes), channels (1), rate (4, little-endian).
    constexpr int identificationSize = 16;
}

OggVorbisChain OggVorbisChain::scan (juce::InputStream& stream)
{
    OggVorbisChain chain;
    const auto total = stream.getTotalLength();
    juce::uint8 header[pageHeaderSize + maxSegments];
    juce::int64 position = 0;
    juce::uint32 vorbisSerial = 0;
    auto previousStartedAStream = false;

    while (position < total)
    {
        if (! stream.setPosition (position))
            return chain;

        const auto got = stream.read (header, (int) sizeof (header));

        if (got < pageHeaderSize || std::memcmp (header, "OggS", 4) != 0 || header[4] != 0)
            return chain;

        const int segments = header[26];

        if (got < pageHeaderSize + segments)
            return chain;

        juce::int64 bodySize = 0;

        for (int i = 0; i < segments; ++i)
            bodySize += header[pageHeaderSize + i];

        const auto flags = header[5];
        const auto granule = (juce::int64) juce::ByteOrder::littleEndianInt64 (header + 6);
        const auto serial = juce::ByteOrder::littleEndianInt (header + 14);
        const auto bodyStart = position + pageHeaderSize + segments;
        const auto startsAStream = (flags & firstPageOfStream) != 0;

        if (startsAStream)
        {
            // Streams multiplexed into one link all start before any other page of it.
            if (! previousStartedAStream)
                chain.links.push_back ({});

            auto& link = chain.links.back();
            juce::uint8 identification[identificationSize];

            if (link.channels == 0 && bodySize >= identificationSize && stream.setPosition (bodyStart)
                && stream.read (identification, identificationSize) == identificationSize
                && identification[0] == 1 && std::memcmp (identification + 1, "vorbis", 6) == 0)
            {
                link.channels = identification[11];
                link.sampleRate = (int) juce::ByteOrder::littleEndianInt (identification + 12);
                vorbisSerial = serial;
            }
        }
        else if (! chain.links.empty() && chain.links.back().channels > 0 && serial == vorbisSerial && granule >= 0)
        {
            // A page on which no packet ends states -1.
            chain.links.back().lastGranule = granule;
        }

        previousStartedAStream = startsAStream;
        position = bodyStart + bodySize;
    }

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
        if (link.lastGranule <= 0)
            return cap;

        sum = std::min (cap, sum + std::min (cap, link.lastGranule));
    }

    return sum;
}
