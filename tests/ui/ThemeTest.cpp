/*
 * Checks the global Theme palette, index and text scale that setTheme and setTextScale rewrite.
 * The palette is read as a fixed-order vector of colours and compared with one expected column per
 * theme. A snapshot taken during static initialisation checks the state before any call. Tests
 * that change the theme hold a ThemeGuard for their whole body. Each text-scale case first sets a
 * different scale, so it can only pass on the strength of its own write.
 */
#include "support/ComponentTestSupport.h"

#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
    std::vector<juce::uint32> currentPalette()
    {
        // This order must match the expected columns below, entry for entry.
        return { Theme::windowBackground, Theme::pillBackground, Theme::panelBackground, Theme::controlBackground,
                 Theme::border, Theme::secondarySurface, Theme::dimText, Theme::mutedText, Theme::text,
                 Theme::brightText, Theme::brightText80, Theme::text70, Theme::pink70, Theme::accentGreen,
                 Theme::accentYellow, Theme::lightBlue, Theme::interactiveBlue, Theme::accentPink, Theme::olive };
    }

    // Taken during static initialisation, before any test can call setTheme.
    const auto startupPalette = currentPalette();
    // Copied alongside the palette, so all three describe the same moment before any test runs.
    const auto startupIndex = Theme::index;
    const auto startupScale = Theme::textScale;

    // Each column lists one theme's colours in currentPalette order.
    const std::vector<juce::uint32> darkColumn { 0xff0d0f0d, 0xff0d0f0d, 0xff111411, 0xff1a1f1a, 0xff2a2d2b,
                                                 0xff1e221e, 0xff556055, 0xff666666, 0xffe0e0e0, 0xffffffff,
                                                 0xccffffff, 0xb3ffffff, 0xb3ffb6c1, 0xff3dcc6e, 0xffffff00,
                                                 0xff4499ff, 0xff1e6ecc, 0xffff66aa, 0xff807820 };
    const std::vector<juce::uint32> lightColumn { 0xffffffff, 0xffffffff, 0xffffffff, 0xffb6b3ac, 0xff9c988f,
                                                  0xffaaa69e, 0xff5c626d, 0xff888e99, 0xff2c313a, 0xff15181d,
                                                  0xcc15181d, 0xb32c313a, 0xb3d47896, 0xff165b33, 0xff885810,
                                                  0xff236f9e, 0xff1e5a8e, 0xffa53c80, 0xff6e747f };
    const std::vector<juce::uint32> balancedColumn { 0xff1a1c24, 0xff1a1c24, 0xff2c3038, 0xff363c46, 0xff474e58,
                                                     0xff3c4450, 0xff8893a0, 0xff93a0af, 0xffd2dae4, 0xfff4f7fa,
                                                     0xccf4f7fa, 0xb3f4f7fa, 0xb3ffb3c7, 0xff45b97c, 0xffcf9a3d,
                                                     0xff5ea9f2, 0xff4c8bd8, 0xffe075ac, 0xff807820 };
}

TEST (Theme, StartsAsBalancedBeforeAnyCall)
{
    EXPECT_EQ (startupIndex, 2);
    EXPECT_FLOAT_EQ (startupScale, 1.0f);
    EXPECT_EQ (startupPalette, balancedColumn);
}

TEST (Theme, EachIndexSelectsItsWholeColumn)
{
    uitest::ThemeGuard guard;

    struct Case { int index; const std::vector<juce::uint32>* column; };
    // Index 1 comes again after 2 to show that switching back restores the whole column. The
    // indices -1 and 7 are out of range, and each expects the index-0 column.
    const Case cases[] = { { 0, &darkColumn }, { 1, &lightColumn }, { 2, &balancedColumn },
                           { 1, &lightColumn }, { -1, &darkColumn }, { 7, &darkColumn } };

    for (const auto& c : cases)
    {
        setTheme (c.index);
        // Out-of-range inputs must leave Theme::index at 0, matching the palette they select.
        EXPECT_EQ (Theme::index, c.index == 1 || c.index == 2 ? c.index : 0) << "the index names the palette on show";
        EXPECT_EQ (currentPalette(), *c.column) << "theme " << c.index;
    }
}

TEST (Theme, NamedSpotChecks)
{
    uitest::ThemeGuard guard;

    setTheme (1);
    EXPECT_EQ (Theme::windowBackground, 0xffffffffu);
    EXPECT_EQ (Theme::text, 0xff2c313au);
    EXPECT_EQ (Theme::brightText80, 0xcc15181du);

    setTheme (0);
    EXPECT_EQ (Theme::windowBackground, 0xff0d0f0du);
    EXPECT_EQ (Theme::accentYellow, 0xffffff00u);
    EXPECT_EQ (Theme::olive, 0xff807820u);
}

TEST (Theme, TextScaleIsClampedAndNonFiniteGivesOne)
{
    uitest::ThemeGuard guard;

    struct Case { float in; float out; };
    // In-range inputs such as 1.15 and 1.3 pass through unchanged. The cases show clamping to 1.0
    // below and 1.3 above, while negative, infinite and NaN inputs all give 1.0.
    const Case cases[] = { { 1.15f, 1.15f }, { 1.0f, 1.0f }, { 1.3f, 1.3f }, { 0.8f, 1.0f }, { 2.0f, 1.3f },
                           { -5.0f, 1.0f },
                           { std::numeric_limits<float>::infinity(), 1.0f },
                           { -std::numeric_limits<float>::infinity(), 1.0f },
                           { std::numeric_limits<float>::quiet_NaN(), 1.0f } };

    for (const auto& c : cases)
    {
        // No expected output equals 1.2, so a setTextScale that ignored its input would fail every
        // case.
        setTextScale (1.2f);
        setTextScale (c.in);
        EXPECT_FLOAT_EQ (Theme::textScale, c.out) << "input " << c.in;
    }
}
