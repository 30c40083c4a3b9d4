#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The links of an Ogg Vorbis file as its pages tell them.

    A chained file holds several Vorbis streams one after another, as broadcast recordings
    and files joined byte-wise do. A link starts with a page marked as the first of its stream,
    whatever its serial number: tools that join files do not always give each link its own.
    Pages are taken in as the decoder takes them (see OggPageReader), and the packets of each
    link's Vorbis stream are counted and measured, not decoded. */
class OggVorbisChain
{
public:
    /** A page of a link's Vorbis stream on which audio packets end. */
    struct Page
    {
        juce::int64 end = 0;           // the byte after it
        juce::int64 granule = 0;       // the sample position at the end of its last packet
        juce::int64 packets = 0;       // the link's audio packets that end on it or before
        bool endsStream = false;
        bool countLost = false;        // the pages' numbers skipped one since the page before with a position
    };

    struct Link
    {
        int channels = 0;              // 0: the link holds no Vorbis stream
        int sampleRate = 0;
        juce::uint32 serial = 0;       // of its Vorbis stream
        int stream = 0;                // which of the streams starting the link that is, from 0
        juce::int64 samples = -1;      // what its Vorbis stream decodes to; -1 when its headers are none
        std::vector<Page> pages;
    };

    /** Reads the pages from the first byte of the stream to its end; the stream's position is
        left anywhere. */
    static OggVorbisChain scan (juce::InputStream& stream);

    const std::vector<Link>& getLinks() const noexcept { return links; }

    bool isChained() const noexcept { return links.size() > 1; }

    /** Every link is Vorbis at the first link's rate and channel count. */
    bool linksShareFormat() const;

    /** The samples all links decode to, one after another; -1 when there is no link, or one
        whose samples are not known. */
    juce::int64 samples() const;

private:
    std::vector<Link> links;
};
