/*
 * Checks how the frequency axis maps hertz to a pixel position across a given width and back, on
 * its default logarithmic scale and on the linear one (scale 1). The mapping tests cover values
 * below zero, values outside the range, a zero width and an empty range. A last test checks that
 * the three label tables rise in value, have the expected size and end values, and that each text
 * spells out its value.
 */
#include "views/AxisLabels.h"
#include "views/FrequencyAxis.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>

TEST (FrequencyAxis, LogarithmicMapping)
{
    const FrequencyAxis axis;
    // Twenty hertz to twenty kilohertz is a ratio of 1000, so the default span is log2(1000),
    // about 9.97 octaves.
    EXPECT_NEAR (axis.octaves, std::log2 (1000.0f), 1.0e-5f);

    // 632.456 Hz is the geometric middle of 20 and 20000, so it lands at half the width. Zero and
    // negative hertz give 0, but other out-of-range values are not clamped: 40000 Hz is one octave
    // above the top, and one octave is 1000 / 9.966, about 100.343 px, hence 1100.343.
    const struct { float hz, x; } points[] { { 20.0f, 0.0f }, { 20000.0f, 1000.0f }, { 632.456f, 500.0f },
                                             { 0.0f, 0.0f }, { -5.0f, 0.0f }, { 40000.0f, 1100.343f }, { 10.0f, -100.343f } };
    for (const auto& p : points)
        EXPECT_NEAR (axis.frequencyToX (p.hz, 1000.0f), p.x, 0.01f) << p.hz;

    EXPECT_NEAR (axis.xToFrequency (500.0f, 1000.0f), 632.456f, 0.01f);
    // The inverse clamps to 20..20000 Hz, and a zero width gives the lowest frequency.
    EXPECT_FLOAT_EQ (axis.xToFrequency (-10.0f, 1000.0f), 20.0f);
    EXPECT_FLOAT_EQ (axis.xToFrequency (2000.0f, 1000.0f), 20000.0f);
    EXPECT_FLOAT_EQ (axis.xToFrequency (300.0f, 0.0f), 20.0f);

    for (const auto hz : { 25.0f, 100.0f, 1234.5f, 19000.0f })
        EXPECT_NEAR (axis.xToFrequency (axis.frequencyToX (hz, 777.0f), 777.0f), hz, hz * 1.0e-5f);
}

TEST (FrequencyAxis, LinearMapping)
{
    FrequencyAxis axis;
    axis.scale = 1;
    // 10010 Hz is the middle of 20..20000, so it maps to half of 999.
    EXPECT_NEAR (axis.frequencyToX (10010.0f, 999.0f), 499.5f, 1.0e-3f);
    EXPECT_NEAR (axis.frequencyToX (20.0f, 999.0f), 0.0f, 1.0e-4f);
    EXPECT_NEAR (axis.xToFrequency (499.5f, 999.0f), 10010.0f, 0.01f);
    EXPECT_FLOAT_EQ (axis.xToFrequency (5000.0f, 999.0f), 20000.0f);
    EXPECT_EQ (axis.frequencyToX (-1.0f, 999.0f), 0.0f);
}

TEST (FrequencyAxis, EmptyRangeMapsEverythingToZero)
{
    FrequencyAxis axis;
    axis.minFreq = axis.maxFreq = 1000.0f;
    axis.octaves = 0.0f;

    for (const auto scale : { 0, 1 })
    {
        axis.scale = scale;
        for (const auto hz : { 1.0f, 1000.0f, 50000.0f })
            EXPECT_EQ (axis.frequencyToX (hz, 640.0f), 0.0f) << scale << " " << hz;
        EXPECT_EQ (axis.xToFrequency (320.0f, 640.0f), 1000.0f);
    }
}

TEST (AxisLabels, TextsNameTheirValues)
{
    // "1k" for 1000 Hz, "+3" for 3 dB: every text must spell out the value it marks.
    const auto spell = [] (float value, bool signedLevel)
    {
        if (signedLevel)
            return (value > 0.0f ? "+" : "") + juce::String ((int) value);
        return value >= 1000.0f ? juce::String ((int) value / 1000) + "k" : juce::String ((int) value);
    };

    const struct { const AxisLabelTable& table; int size; float first, last; bool level; } tables[] {
        { logFrequencyLabels, 16, 2.0f, 40000.0f, false },
        { linearFrequencyLabels, 17, 2000.0f, 48000.0f, false },
        { levelLabels, 19, -130.0f, 10.0f, true },
    };

    for (const auto& t : tables)
    {
        ASSERT_EQ (t.table.size, t.size);
        EXPECT_EQ (t.table.values[0], t.first);
        EXPECT_EQ (t.table.values[t.size - 1], t.last);
        for (int i = 0; i < t.size; ++i)
        {
            EXPECT_EQ (juce::String (t.table.texts[i]), spell (t.table.values[i], t.level)) << i;
            if (i > 0)
            {
                EXPECT_GT (t.table.values[i], t.table.values[i - 1]);
            }
        }
    }
}
