/*
 * Keeps stray frames by their packet's first byte and finds one by binary search, which only works
 * because add takes them in byte order.
 */
#include "reference/mpeg/StrayFrames.h"

#include <algorithm>

void StrayFrames::add (juce::int64 position, juce::int64 samples)
{
    strays.push_back ({ position, samples });
}

juce::int64 StrayFrames::placeAt (juce::int64 position) const noexcept
{
    const auto at = std::lower_bound (strays.begin(), strays.end(), position,
                                      [] (const Stray& stray, juce::int64 p) { return stray.position < p; });
    return at != strays.end() && at->position == position ? at->samples : 0;
}
