/*
 * Holds the stream's pages. On a pass from the start it counts packets to find the page each one
 * ends, and checks each frame's end against that page's granule. While all agree, firstByteFor
 * maps a target sample back to a byte to begin reading at.
 */
#include "reference/ogg/OggPagePositions.h"

#include <algorithm>
#include <limits>

namespace
{
    // One packet may have begun before the first page read, the next primes the decoder.
    constexpr juce::int64 packetsToSettle = 3;
}

OggPagePositions::OggPagePositions (std::vector<OggVorbisChain::Page> streamPages)
    : pages (std::move (streamPages))
{
}

void OggPagePositions::restart() noexcept
{
    packets = 0;
    nextPage = 0;
}

int OggPagePositions::pageEndedBy() noexcept
{
    ++packets;

    // Pages are in packet order, so nextPage only moves forward; a packet with no page at its
    // exact count gives -1.
    while (nextPage < pages.size() && pages[nextPage].packets < packets)
        ++nextPage;

    if (nextPage >= pages.size() || pages[nextPage].packets != packets)
        return -1;

    return (int) nextPage++;
}

void OggPagePositions::check (juce::int64 end, int page) noexcept
{
    if (page < 0 || ! agreeing || pages[(size_t) page].endsStream)
        return;

    const auto granule = pages[(size_t) page].granule;

    // The first checked page fixes origin: granule 1000 with a frame ending at 0 gives sampleAt
    // (1000) = 0.
    if (checked == 0)
        origin = granule - end;
    else if (sampleAt (granule) != end)
        agreeing = false;

    if (agreeing)
        checked = std::max (checked, (size_t) page + 1);
}

juce::int64 OggPagePositions::sampleAt (juce::int64 granule) const noexcept
{
    juce::int64 sample = 0;
    return __builtin_sub_overflow (granule, origin, &sample) ? std::numeric_limits<juce::int64>::max() : sample;
}

juce::int64 OggPagePositions::firstByteFor (juce::int64 target) const noexcept
{
    if (! agree())
        return -1;

    const auto end = pages.begin() + (std::ptrdiff_t) checked;
    auto last = std::upper_bound (pages.begin(), end, target, [this] (juce::int64 t, const OggVorbisChain::Page& p)
    {
        return t < sampleAt (p.granule);
    });

    if (last == pages.begin())
        return -1;

    // Counts three packets back from the last page at or before the target, then reads from the
    // end of the last page at or below that count. For example, a page at packet 10 gives 7.
    const auto wanted = std::prev (last)->packets - packetsToSettle;
    const auto from = std::upper_bound (pages.begin(), end, wanted, [] (juce::int64 w, const OggVorbisChain::Page& p)
    {
        return w < p.packets;
    });

    return from == pages.begin() ? -1 : std::prev (from)->end;
}
