#include "reference/ogg/LibvorbisTrim.h"

#include <algorithm>

LibvorbisTrim::Cut LibvorbisTrim::next (juce::int64 count, juce::int64 granule, bool endsStream, bool countLost) noexcept
{
    Cut cut;
    samples += count;

    // libvorbis counts afresh from the first packet after the gap, which the cut is taken by.
    if (countLost)
    {
        position = -1;
        samples = 0;
        beyond = false;
    }

    if (position < 0)
    {
        if (granule >= 0)
        {
            position = granule;
            (endsStream ? cut.back : cut.front) = std::clamp (samples - granule, (juce::int64) 0, count);
        }

        return cut;
    }

    // A crafted position so near the largest that the samples after it do not fit trims
    // nothing, as libvorbis's wrapped one does not, until the next page's position stands.
    beyond = beyond || __builtin_add_overflow (position, count, &position);

    if (granule >= 0)
    {
        if (endsStream && ! beyond && position > granule)
            cut.back = std::min (count, position - granule);

        position = granule;
        beyond = false;
    }

    return cut;
}
