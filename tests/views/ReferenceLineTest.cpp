/*
 * Pins down the reference-line defaults and the spectrum interfaces they belong to. Compile-time
 * checks fix the interface hierarchy. The tests then fix the values of a default-constructed
 * ReferenceLine, the shared table of default lines, the lines made for a new index, and the
 * default order in which curves are drawn.
 */
#include "views/DefaultCurveDrawOrder.h"
#include "views/ISpectrumControls.h"
#include "views/ISpectrumDisplaySettings.h"
#include "views/ReferenceLine.h"

#include <gtest/gtest.h>

#include <type_traits>

// Both interfaces must stay abstract and deletable through a base pointer. The asserts below tie
// each of them to the narrower interfaces it combines.
static_assert (std::is_abstract_v<ISpectrumControls> && std::has_virtual_destructor_v<ISpectrumControls>);
static_assert (std::is_abstract_v<ISpectrumDisplaySettings> && std::has_virtual_destructor_v<ISpectrumDisplaySettings>);
static_assert (std::is_base_of_v<IVisualizerControls, ISpectrumControls>);
static_assert (std::is_base_of_v<IRangeSettings, ISpectrumDisplaySettings>
               && std::is_base_of_v<IColorSettings, ISpectrumDisplaySettings>
               && std::is_base_of_v<IFftSettings, ISpectrumDisplaySettings>
               && std::is_base_of_v<IReferenceLineSettings, ISpectrumDisplaySettings>);

TEST (ReferenceLine, DefaultConstructedLineIsADisabledPinkSlope)
{
    // A default-constructed line has a zero colour and no label and is off. Only its slope and
    // anchor carry values.
    const ReferenceLine line;
    EXPECT_EQ (line.slopeDbPerOct, -3.0f);
    EXPECT_EQ (line.anchorDb, -30.0f);
    EXPECT_EQ (line.colour.getARGB(), 0u);
    EXPECT_TRUE (line.label.isEmpty());
    EXPECT_FALSE (line.enabled);
}

TEST (ReferenceLine, DefaultLines)
{
    const struct { const char* label; float slope; juce::uint32 argb; } expected[] {
        { "Flat", 0.0f, 0xff888888 }, { "Pink", -3.0f, 0xff44aa88 }, { "Beige", -4.5f, 0xff8844aa }, { "Red", -6.0f, 0xffaa4444 }
    };

    const auto& lines = defaultReferenceLines();
    // defaultReferenceLines hands out one shared table, so two calls yield the same address.
    EXPECT_EQ (&lines, &defaultReferenceLines());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_EQ (lines[i].label, expected[i].label);
        EXPECT_EQ (lines[i].slopeDbPerOct, expected[i].slope);
        EXPECT_EQ (lines[i].colour.getARGB(), expected[i].argb);
        // All default lines share the -30 dB anchor and start disabled; only label, slope and
        // colour differ between them.
        EXPECT_EQ (lines[i].anchorDb, -30.0f);
        EXPECT_FALSE (lines[i].enabled);
    }
}

TEST (ReferenceLine, NewLinesCycleThroughSixColours)
{
    const struct { int index; const char* label; juce::uint32 argb; } expected[] {
        { 0, "Line 1", 0xff4488aa }, { 3, "Line 4", 0xffaa4488 }, { 4, "Line 5", 0xff44aaaa },
        { 5, "Line 6", 0xff8888aa }, { 6, "Line 7", 0xff4488aa }, { -3, "Line -2", 0xff4488aa }
    };

    for (const auto& e : expected)
    {
        const auto line = makeNewReferenceLine (e.index);
        EXPECT_EQ (line.label, e.label);
        EXPECT_EQ (line.colour.getARGB(), e.argb) << e.index;
        EXPECT_EQ (line.slopeDbPerOct, 0.0f);
        EXPECT_EQ (line.anchorDb, -30.0f);
        // Unlike the default lines, a new line is flat and starts enabled.
        EXPECT_TRUE (line.enabled);
    }
}

TEST (ReferenceLine, DefaultCurveDrawOrder)
{
    // The expected list gives curve indices in the order they are drawn: 1 first, then 2, 0, 3 and
    // 4.
    EXPECT_EQ (defaultCurveDrawOrder(), (std::vector<int> { 1, 2, 0, 3, 4 }));
}
