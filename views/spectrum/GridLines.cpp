/*
 * Picks the spectrum's grid lines. Minor frequency and level lines come back as plain values, and
 * major ticks as indexes into the label tables, each filtered to the axis's visible range.
 */
#include "views/spectrum/GridLines.h"

#include <algorithm>
#include <cmath>

namespace GridLines
{
    std::vector<float> minorFrequencies (const FrequencyAxis& axis)
    {
        std::vector<float> lines;
        const auto add = [&] (int f)
        {
            if ((float) f >= axis.minFreq && (float) f <= axis.maxFreq)
                lines.push_back ((float) f);
        };

        // Scale 1 is linear, with a line every 250 Hz. Otherwise the scale is logarithmic: 1–9,
        // 10–90 and 100–900 Hz in their decade steps, then every 500 Hz from 1 kHz to 20 kHz.
        if (axis.scale == 1)
        {
            for (int f = 250; f <= 20000; f += 250)
                add (f);
        }
        else
        {
            for (int decade = 1; decade <= 100; decade *= 10)
                for (int k = 1; k <= 9; ++k)
                    add (k * decade);
            for (int f = 1000; f <= 20000; f += 500)
                add (f);
        }

        // Above 20 kHz there is a line every kHz up to maxFreq, capped at 400 kHz. A non-finite or
        // negative maxFreq gives 0, which leaves the loop empty.
        const auto upper = std::isfinite (axis.maxFreq) && axis.maxFreq >= 0.0f ? (int) std::min (axis.maxFreq, 400000.0f) : 0;
        for (int f = 21000; f <= upper; f += 1000)
            add (f);

        return lines;
    }

    const AxisLabelTable& frequencyLabels (const FrequencyAxis& axis) noexcept
    {
        return axis.scale == 1 ? linearFrequencyLabels : logFrequencyLabels;
    }

    std::vector<int> majorFrequencyTicks (const FrequencyAxis& axis)
    {
        const auto& table = frequencyLabels (axis);
        std::vector<int> ticks;
        // Keeps the index of each in-range entry, so the label text at the same index goes with
        // it.
        for (int i = 0; i < table.size; ++i)
            if (table.values[i] >= axis.minFreq && table.values[i] <= axis.maxFreq)
                ticks.push_back (i);
        return ticks;
    }

    std::vector<float> minorLevels (float minDb, float maxDb)
    {
        std::vector<float> lines;
        // Lines fall at -125, -115, … -5, 5 dB, keeping those inside minDb..maxDb.
        for (int level = -125; level <= 5; level += 10)
            if ((float) level >= minDb && (float) level <= maxDb)
                lines.push_back ((float) level);
        return lines;
    }

    std::vector<int> majorLevelTicks (float minDb, float maxDb)
    {
        std::vector<int> ticks;
        for (int i = 0; i < levelLabels.size; ++i)
            if (levelLabels.values[i] >= minDb && levelLabels.values[i] <= maxDb)
                ticks.push_back (i);
        return ticks;
    }
}
