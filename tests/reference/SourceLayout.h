#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace damagesweep
{
    /** A stretch of a file's data that decodes as one: a packet, or an Ogg page with the
        packets that start in it. Its bytes, and its samples in the file's decode, counted from
        the decode's first. */
    struct Unit
    {
        juce::int64 position = 0;
        juce::int64 size = 0;
        juce::int64 firstSample = 0;
        juce::int64 samples = 0;

        juce::int64 endSample() const noexcept { return firstSample + samples; }
    };

    /** Where an undamaged file's parts lie: the fields of its container's header, the units of
        its data and the bytes where a file appended to it begins. */
    struct SourceLayout
    {
        std::vector<juce::Range<juce::int64>> headerFields;
        std::vector<Unit> units;
        std::vector<juce::int64> joins;
        juce::int64 size = 0;

        /** The file's header fields and its units as the ffmpeg tools find its packets, their
            samples at the rate. */
        static SourceLayout of (const juce::File& file, double rate);

        /** The index of the unit the byte lies in: -1 before the first, units.size() past the last. */
        int unitAt (juce::int64 byte) const noexcept;
    };
}
