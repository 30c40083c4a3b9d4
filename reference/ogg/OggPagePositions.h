#pragma once

#include "reference/ogg/OggVorbisChain.h"

#include <vector>

/** Where the pages of an Ogg Vorbis stream say its samples lie, held against a decode from the
    start, so that a jump can begin at a page and know where what it decodes belongs.

    A page's granule position is the sample at the end of the last packet that ends on it. On
    a pass from the start the packets are counted as the demuxer hands them over, and the
    frame of each page's last packet must end where the page says (less the offset the first
    such page shows); one that does not, and the pages are no longer trusted. The stream's last
    page is left out: its position may lie short of its packets' samples, and the decoder's end
    is trimmed to it. */
class OggPagePositions
{
public:
    OggPagePositions() = default;
    explicit OggPagePositions (std::vector<OggVorbisChain::Page> streamPages);

    bool isEmpty() const noexcept { return pages.empty(); }

    /** A pass from the start begins: packets are counted from the first again. */
    void restart() noexcept;

    /** The demuxer has handed over the stream's next packet on a pass from the start: the
        index of the page it is the last to end on, or -1. */
    int pageEndedBy() noexcept;

    const OggVorbisChain::Page& page (int index) const noexcept { return pages[(size_t) index]; }

    /** A frame decoded on a pass from the start ends at sample `end`; `page` is what
        `pageEndedBy` said of its packet. */
    void check (juce::int64 end, int page) noexcept;

    /** Pages have been checked, and every one agreed. */
    bool agree() const noexcept { return agreeing && checked > 0; }

    /** The sample (counted from the first decoded) at a granule position; the largest there
        is for a crafted position beyond it. */
    juce::int64 sampleAt (juce::int64 granule) const noexcept;

    /** Where to begin reading packets so that the decoder gives exact samples from before
        `target` on: after a checked page from which at least three packets end up to the
        last page ending at or before the target (one may have begun earlier, the first
        primes the decoder, the next gives samples). -1 when the target lies too near the start. */
    juce::int64 firstByteFor (juce::int64 target) const noexcept;

private:
    std::vector<OggVorbisChain::Page> pages;
    juce::int64 packets = 0;    // handed over on this pass
    size_t nextPage = 0;        // the first page whose last packet is still to come
    size_t checked = 0;         // pages from the first on that agreed
    juce::int64 origin = 0;
    bool agreeing = true;
};
