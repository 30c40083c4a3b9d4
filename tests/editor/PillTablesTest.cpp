/*
 * Tests the pill tables and the functions that map stored values back to pill indexes. Labels are
 * kept to one width. Decay and slope values match only when they lie strictly inside a tolerance,
 * and each value that matches nothing falls back to a fixed index. Waterfall indexes are clamped
 * to their tables. Each item text must agree in count or text with its value array.
 */
#include "editor/PillTables.h"
#include "ui/Typography.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (PillTables, ReferenceLabelKeepsOneWidth)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Reference", "REF  Reference" },     // exactly nine characters: unchanged
        { "LongTrackName", "REF  LongTr..." }, // longer: six characters and an ellipsis
        { "Mix", "REF  Mix      " },           // shorter: padded with six blanks
        { "NO SOURCE", "REF  NO SOURCE" },
        { "", "REF           " },
    };

    const auto font = Typography::monoFont (14.0f).boldened();
    // The nine-character name sets the reference width. Every label is "REF  " plus nine
    // characters, 14 in all, so in a monospaced font each one measures the same.
    const auto width = font.getStringWidthFloat (cases[0].second);

    for (const auto& [name, expected] : cases)
    {
        // A name longer than nine characters keeps six and adds "...", and a shorter one is padded
        // with blanks.
        const auto label = formatReferenceLabel (name);
        EXPECT_EQ (label, juce::String (expected)) << name;
        EXPECT_FLOAT_EQ (font.getStringWidthFloat (label), width) << name;
    }
}

TEST (PillTables, ValuesMapBackToPillIndexes)
{
    // Factors missing from the table, such as 3, 0 and 128, fall back to index 1.
    const std::pair<int, int> overlaps[] = { { 2, 0 }, { 4, 1 }, { 3, 1 }, { 8, 2 }, { 16, 3 }, { 32, 4 }, { 64, 5 }, { 0, 1 }, { 128, 1 } };
    for (const auto& [factor, index] : overlaps)
    {
        EXPECT_EQ (overlapFactorToIndex (factor), index) << factor;
        EXPECT_EQ (overlapItems[index], juce::String (overlapFactors[(size_t) index]) + "x");
    }

    // 0.8505 is 0.0005 from 0.85, inside 0.001, so it maps to 1. Unlisted values such as 0.9, 1.0
    // and -0.5 fall back to 2.
    const std::pair<float, int> decays[] = { { 0.0f, 0 }, { 0.85f, 1 }, { 0.8505f, 1 }, { 0.95f, 2 }, { 0.99f, 3 }, { 0.9f, 2 }, { 1.0f, 2 }, { -0.5f, 2 } };
    for (const auto& [value, index] : decays)
        EXPECT_EQ (curveDecayToIndex (value, 0.001f), index) << value;

    EXPECT_EQ (decayItems[curveDecayToIndex (0.9f, 0.001f)], "Med");

    // 4.505 is 0.005 from 4.5, inside 0.01, so it maps to 3. Unlisted slopes such as -3 and 2 fall
    // back to 0, which shows "0".
    const std::pair<float, int> slopes[] = { { 0.0f, 0 }, { 1.5f, 1 }, { 3.0f, 2 }, { 4.5f, 3 }, { 6.0f, 4 }, { 4.505f, 3 }, { -3.0f, 0 }, { 2.0f, 0 } };
    for (const auto& [value, index] : slopes)
        EXPECT_EQ (slopeDbToIndex (value, 0.01f), index) << value;

    EXPECT_EQ (slopeItems[slopeDbToIndex (-3.0f, 0.01f)], "0");
}

TEST (PillTables, ToleranceIsStrict)
{
    // A value exactly one tolerance away does not match, whichever side it lies.
    for (const auto sign : { 1.0f, -1.0f })
    {
        // The tolerance is set to the value's exact float distance from 0.85, so equality is
        // tested, not a rounded 0.001.
        const auto value = 0.85f + sign * 0.001f;
        const auto distance = std::abs (value - 0.85f);
        EXPECT_EQ (curveDecayToIndex (value, distance), 2) << "no match shows Med";
        // The next float above the distance makes the match strict-inside, so 0.85's index 1 is
        // found.
        EXPECT_EQ (curveDecayToIndex (value, std::nextafter (distance, 1.0f)), 1);

        const auto slope = 1.5f + sign * 0.01f;
        const auto slopeDistance = std::abs (slope - 1.5f);
        EXPECT_EQ (slopeDbToIndex (slope, slopeDistance), 0);
        EXPECT_EQ (slopeDbToIndex (slope, std::nextafter (slopeDistance, 1.0f)), 1);
    }
}

TEST (PillTables, WaterfallIndexesAreClampedToTheirTables)
{
    // Index -1 clamps to the first order, 11, and 5 clamps to the last, 13.
    const std::pair<int, int> orders[] = { { -1, 11 }, { 0, 11 }, { 1, 12 }, { 2, 13 }, { 5, 13 } };
    for (const auto& [index, order] : orders)
        EXPECT_EQ (waterfallFftOrderForIndex (index), order) << index;

    // -3 clamps to 30 and 9 clamps to 240.
    const std::pair<int, int> speeds[] = { { -3, 30 }, { 0, 30 }, { 1, 60 }, { 2, 120 }, { 3, 240 }, { 9, 240 } };
    for (const auto& [index, speed] : speeds)
        EXPECT_EQ (waterfallScrollSpeedForIndex (index), speed) << index;
}

TEST (PillTables, ItemTextsMatchTheValues)
{
    ASSERT_EQ (fftSizeItems.size(), (int) fftOrders.size());
    for (int i = 0; i < fftSizeItems.size(); ++i)
        EXPECT_EQ (fftSizeItems[i], juce::String (1 << fftOrders[(size_t) i]));

    EXPECT_EQ (overlapItems.size(), (int) overlapFactors.size());
    EXPECT_EQ (decayItems.size(), (int) curveDecays.size());
    EXPECT_EQ (slopeItems.size(), (int) slopesDb.size());
    // Smoothing has no value array to compare with, so its count of four is fixed here.
    EXPECT_EQ (smoothingItems.size(), 4);
    EXPECT_EQ (verticalScaleItems.size(), (int) verticalScaleFactors.size());
    EXPECT_EQ (waterfallFftItems.size(), (int) waterfallFftOrders.size());
    EXPECT_EQ (waterfallSpeedItems.size(), (int) waterfallScrollSpeeds.size());

    for (int i = 0; i < waterfallSpeedItems.size(); ++i)
        EXPECT_EQ (waterfallSpeedItems[i], juce::String (waterfallScrollSpeeds[(size_t) i]));

    // Fixed-width labels keep the footer's controls from moving.
    for (const auto& item : viewModeItems)
        EXPECT_EQ (item.length(), 5) << item;
}
