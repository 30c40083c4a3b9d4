#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The links of an Ogg Vorbis file as its page headers tell them.

    A chained file holds several Vorbis streams one after another, as broadcast recordings
    and files joined byte-wise do. A link starts with a page marked as the first of its stream,
    whatever its serial number: tools that join files do not always give each link its own.
    Only the page headers (and each link's identification header) are read; every page's body
    is skipped by the sizes its header states. */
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
    };

    struct Link
    {
        int channels = 0;              // 0: the link holds no Vorbis stream
        int sampleRate = 0;
        juce::uint32 serial = 0;       // of its Vorbis stream
        int stream = 0;                // which of the streams starting the link that is, from 0
        juce::int64 lastGranule = 0;   // the sample position at the end of its last page
        int longestPacket = 4096;      // the most samples one audio packet can give
        std::vector<Page> pages;

        /** The samples its Vorbis stream decodes to, at most. A file cut from a longer one
            without decoding keeps the packets before the cut on its first page, which count
            from before the positions the pages state. */
        juce::int64 samplesAtMost() const noexcept;
    };

    /** Reads the page headers from the first byte of the stream to its end, and where each
        page's packets end; the stream's position is left anywhere. */
    static OggVorbisChain scan (juce::InputStream& stream);

    const std::vector<Link>& getLinks() const noexcept { return links; }

    bool isChained() const noexcept { return links.size() > 1; }

    /** Every link is Vorbis at the first link's rate and channel count. */
    bool linksShareFormat() const;

    /** The samples all links hold together, at most `cap`: a link ends at its last page's
        position, so this is an upper bound. `cap` itself when the pages broke off before the
        end of the stream or a link told no position. */
    juce::int64 samplesAtMost (juce::int64 cap) const;

private:
    std::vector<Link> links;
    bool complete = false;
};
