/*
 * Defines the three axis label tables as parallel arrays of display text and value. makeTable
 * wraps them into AxisLabelTable views that point at static arrays, and a compile-time check keeps
 * each pair of arrays the same length.
 */
#include "views/AxisLabels.h"

#include <cstddef>

namespace
{
    // Values rise in order and match their text by index, so a new tick needs an entry at the same
    // position in both arrays.
    constexpr const char* logFrequencyTexts[] { "2", "5", "10", "20", "40", "80", "120", "200", "500",
                                                "1k", "2k", "5k", "10k", "20k", "30k", "40k" };
    constexpr float logFrequencyValues[] { 2.0f, 5.0f, 10.0f, 20.0f, 40.0f, 80.0f, 120.0f, 200.0f, 500.0f,
                                           1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f, 30000.0f, 40000.0f };

    constexpr const char* linearFrequencyTexts[] { "2k", "4k", "6k", "8k", "10k", "12k", "14k", "16k", "18k",
                                                   "20k", "24k", "28k", "32k", "36k", "40k", "44k", "48k" };
    constexpr float linearFrequencyValues[] { 2000.0f, 4000.0f, 6000.0f, 8000.0f, 10000.0f, 12000.0f, 14000.0f,
                                              16000.0f, 18000.0f, 20000.0f, 24000.0f, 28000.0f, 32000.0f,
                                              36000.0f, 40000.0f, 44000.0f, 48000.0f };

    constexpr const char* levelTexts[] { "-130", "-120", "-110", "-100", "-90", "-80", "-70", "-60", "-50", "-40",
                                         "-30", "-20", "-10", "-6", "-3", "0", "+3", "+6", "+10" };
    constexpr float levelValues[] { -130.0f, -120.0f, -110.0f, -100.0f, -90.0f, -80.0f, -70.0f, -60.0f, -50.0f,
                                    -40.0f, -30.0f, -20.0f, -10.0f, -6.0f, -3.0f, 0.0f, 3.0f, 6.0f, 10.0f };

    // The sizes come from the array references, so a count can never drift from its data, and any
    // mismatch fails to compile.
    template <size_t numTexts, size_t numValues>
    constexpr AxisLabelTable makeTable (const char* const (&texts)[numTexts], const float (&values)[numValues])
    {
        static_assert (numTexts == numValues, "every label needs its value");
        return { texts, values, (int) numValues };
    }
}

const AxisLabelTable logFrequencyLabels = makeTable (logFrequencyTexts, logFrequencyValues);
const AxisLabelTable linearFrequencyLabels = makeTable (linearFrequencyTexts, linearFrequencyValues);
const AxisLabelTable levelLabels = makeTable (levelTexts, levelValues);
