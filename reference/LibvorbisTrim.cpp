/*
 * Tracks decoded sample counts against granule positions to tell how many samples to cut from a
 * block's front or back.
 */
#include "reference/LibvorbisTrim.h"

#include <algorithm>

LibvorbisTrim::Cut LibvorbisTrim::next (juce::int64 count, juce::int64 granule, bool endsStream) noexcept
{
    Cut cut;
    samples += count;

    if (position < 0)
    {
        if (granule >= 0)
        {
            // First granule: e.g. 1100 samples so far, granule 1000 and count 300 give a cut of
            // 100.
            position = granule;
            (endsStream ? cut.back : cut.front) = std::clamp (samples - granule, (juce::int64) 0, count);
        }

        return cut;
    }

    position += count;

    if (granule >= 0)
    {
        if (endsStream && position > granule)
            cut.back = std::min (count, position - granule);

        position = granule;
    }

    return cut;
}
