/*
 * Checks the LufsReadouts helpers (text formatting, colour rules, target and scale clamping, drag
 * steps, tick labels), the LufsBarGeometry that maps values onto the meter bar, and the rectangles
 * from LufsMeterLayout::compute. Most tests list input and expected output in a local case table
 * and stream the input into each failure message, so a failing row can be identified. Only the
 * colour test depends on the theme.
 */
#include "views/meters/LufsMeterLayout.h"
#include "views/meters/LufsReadouts.h"

#include "support/ComponentTestSupport.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    using namespace LufsReadouts;
    // NaN and infinity cover the non-finite paths: the formatters show them as "--" and
    // clampTarget and clampScaleRange fall back to defaults.
    constexpr auto kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr auto kInf = std::numeric_limits<float>::infinity();
}

TEST (LufsReadouts, FormatsPlainLoudnessAndRelativeReadings)
{
    // relative selects LU mode; formatLoudness takes the absolute reading plus the target (-7
    // here) and subtracts the target itself. For example, -5.7 becomes +1.3 and -4.5 becomes +2.5.
    struct Case { float value; bool relative; const char* text; };
    // The "--" floor applies to the absolute reading before the target is subtracted. So -99.5 in
    // relative mode still shows "--", even though -99.5 minus -7 would be -92.5. Small negatives
    // that round to zero print "0.0" in absolute mode and "+0.0" in relative mode, never with a
    // minus sign.
    const Case cases[] {
        { -14.2f, false, "-14.2" }, { 0.0f, false, "0.0" }, { 7.5f, false, "7.5" },
        { -99.4f, false, "-99.4" }, { -99.5f, false, "--" }, { -100.0f, false, "--" },
        { -0.04f, false, "0.0" }, { -0.0f, false, "0.0" }, { -0.06f, false, "-0.1" },
        // Relative to the target -7: tenths rounded half away from zero, -0.0 shown as +0.0.
        { -7.04f, true, "+0.0" }, { -7.06f, true, "-0.1" }, { -4.5f, true, "+2.5" },
        { -5.7f, true, "+1.3" }, { -7.0f, true, "+0.0" }, { -100.0f, true, "--" }, { -99.5f, true, "--" },
   };

    for (const auto& c : cases)
        EXPECT_EQ (formatLoudness (c.value, c.relative, -7.0f), c.text) << c.value << " relative " << c.relative;

    EXPECT_EQ (formatPlain (0.0f), "0.0") << "a ratio of exactly 0 is a reading, not the floor";
    // 0.25 is exactly representable, so this row tests that halves round away from zero in both
    // directions.
    EXPECT_EQ (formatRelative (0.25f), "+0.3");
    EXPECT_EQ (formatRelative (-0.25f), "-0.3");
    EXPECT_EQ (formatRelative (kNaN), "--");
    EXPECT_EQ (formatRelative (kInf), "--");
}

TEST (LufsReadouts, ColourRulesFollowTheAbsoluteValue)
{
    const uitest::ThemeGuard guard;
    // Theme 0 fixes the value of Theme::dimText, which is the colour expected for readings below
    // each rule's range.
    setTheme (0);
    const auto dim = juce::Colour (Theme::dimText);
    const juce::Colour r (red), o (orange), g (green);

    struct Case { ColourRule rule; float value; juce::Colour colour; };
    // Bands shown by these rows. Loudness: red at -1.0 and above, orange from -1.01 down to -8,
    // green from -9 to -23, dim below that. Dynamics: red below 4, orange at 4, green at 8. Peak:
    // red at 0, orange at -1, green at -1.1. DC: red at -40, orange at -60, green at -60.1. The
    // bright rule gives brightText even at the floor.
    const Case cases[] {
        { ColourRule::loudness, -0.5f, r }, { ColourRule::loudness, -1.0f, r }, { ColourRule::loudness, -1.01f, o },
        { ColourRule::loudness, -8.0f, o }, { ColourRule::loudness, -9.0f, g }, { ColourRule::loudness, -23.0f, g },
        { ColourRule::loudness, -23.1f, dim }, { ColourRule::loudness, -99.5f, dim },
        { ColourRule::dynamics, 0.0f, r }, { ColourRule::dynamics, 3.9f, r }, { ColourRule::dynamics, 4.0f, o },
        { ColourRule::dynamics, 8.0f, g }, { ColourRule::dynamics, -100.0f, dim },
        { ColourRule::peak, 0.0f, r }, { ColourRule::peak, -1.0f, o }, { ColourRule::peak, -1.1f, g },
        { ColourRule::peak, -100.0f, dim },
        { ColourRule::dc, -40.0f, r }, { ColourRule::dc, -60.0f, o }, { ColourRule::dc, -60.1f, g }, { ColourRule::dc, -100.0f, dim },
        { ColourRule::bright, -100.0f, juce::Colour (Theme::brightText) },
   };

    for (const auto& c : cases)
        EXPECT_EQ (colourFor (c.rule, c.value), c.colour) << (int) c.rule << " at " << c.value;
}

TEST (LufsReadouts, TargetAndScaleRangeAreClamped)
{
    struct TargetCase { float in, out; };
    // Non-finite targets fall back to -7; finite targets are clamped into -40..0.
    const TargetCase targetCases[] { { kNaN, -7.0f }, { kInf, -7.0f }, { 5.0f, 0.0f }, { -50.0f, -40.0f }, { -12.5f, -12.5f } };
    for (const auto& c : targetCases)
        EXPECT_EQ (clampTarget (c.in), c.out) << c.in;

    struct RangeCase { float min, max, outMin, outMax; };
    // The results clamp the range to -60..12 and widen any span narrower than 6 to 6. 0..3 becomes
    // 0..6. For 10..11 the widened range would pass the 12 ceiling, so the minimum moves down
    // instead, giving 6..12. Non-finite input gives the default -15..2.
    const RangeCase ranges[] {
        { kNaN, kNaN, -15.0f, 2.0f }, { 0.0f, 3.0f, 0.0f, 6.0f }, { -70.0f, 20.0f, -60.0f, 12.0f },
        { 10.0f, 11.0f, 6.0f, 12.0f }, { -30.0f, -10.0f, -30.0f, -10.0f }, { -kInf, kInf, -15.0f, 2.0f },
   };

    for (const auto& c : ranges)
    {
        const auto r = clampScaleRange (c.min, c.max);
        EXPECT_EQ (r.min, c.outMin) << c.min << ".." << c.max;
        EXPECT_EQ (r.max, c.outMax) << c.min << ".." << c.max;
    }
}

TEST (LufsReadouts, DragStepsAndTargetNumberRound)
{
    // Upward drags are negative distances: half a unit per 4 pixels, the first after 2.
    struct Case { float dy, target; };
    // Rows starting from -7: a drag of 1 pixel does nothing, 1.5 and 2 pixels give one half step,
    // and 6 pixels gives a full unit. Downward drags of 2, 6 and 10 pixels give -7.5, -8 and -8.5.
    const Case cases[] { { -1.0f, -7.0f }, { -2.0f, -6.5f }, { -6.0f, -6.0f }, { -1.5f, -6.5f },
                         { -0.5f, -7.0f }, { 2.0f, -7.5f }, { 6.0f, -8.0f }, { 10.0f, -8.5f } };
    for (const auto& c : cases)
        EXPECT_EQ (dragTarget (-7.0f, c.dy), c.target) << c.dy;

    EXPECT_EQ (targetNumber (-7.0f), "-7");
    // Both halves land on the even neighbour: -6.5 becomes -6 and -7.5 becomes -8. -0.4 prints "0"
    // with no sign.
    EXPECT_EQ (targetNumber (-6.5f), "-6");
    EXPECT_EQ (targetNumber (-7.5f), "-8");
    EXPECT_EQ (targetNumber (-0.4f), "0");
    // The target inside hint and tooltip texts uses one decimal without a negative zero, so -0.04
    // reads "0.0".
    EXPECT_EQ (targetHint (-0.04f), "LU target 0.0 LUFS  |  also in Meters tab");
    EXPECT_EQ (pillTooltip (-0.04f), "Absolute LUFS, or LU relative to 0.0 LUFS (set in Meters preferences)");
    EXPECT_EQ (tickLabel (3), "+3");
    EXPECT_EQ (tickLabel (0), "0");
    EXPECT_EQ (tickLabel (-3), "-3");
}

TEST (LufsReadouts, TickStepAndTicks)
{
    // The tick step grows as the pixel height shrinks: 1 at 400 pixels, 3 at 100, 20 at 10. A
    // second argument of 0 falls back to a step of 1.
    EXPECT_EQ (tickStep (400.0f, 17.0f), 1);
    EXPECT_EQ (tickStep (100.0f, 17.0f), 3);
    EXPECT_EQ (tickStep (10.0f, 17.0f), 20);
    EXPECT_EQ (tickStep (100.0f, 0.0f), 1);

    // A 100-pixel bar: the meter column is 12 pixels taller.
    const LufsBarGeometry small ({ 0, 0, 48, 112 }, -15.0f, 2.0f);
    std::vector<int> labels;
    for (const auto& t : small.ticks (0.0f, false, 0.0f))
        labels.push_back (t.value);
    // With a step of 3 on -15..2, the ticks are the multiples of 3 inside the range. 2 is not a
    // multiple, so the list ends at 0.
    EXPECT_EQ (labels, (std::vector<int> { -15, -12, -9, -6, -3, 0 }));

    // Relative to -7 on a 400-pixel bar: LU from the target, its own tick left out.
    const LufsBarGeometry tall ({ 0, 0, 48, 412 }, -15.0f, 2.0f);
    const auto targetY = tall.valueToY (-7.0f);
    labels.clear();
    for (const auto& t : tall.ticks (-7.0f, true, targetY))
        labels.push_back (t.value);
    // LU ticks run from -15 - (-7) = -8 to 2 - (-7) = +9 with a step of 1. The 0 tick is left out
    // because it sits on the target's own line, at targetY.
    EXPECT_EQ (labels, (std::vector<int> { -8, -7, -6, -5, -4, -3, -2, -1, 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
}

TEST (LufsReadouts, BarMapsValuesOntoItsScale)
{
    const LufsBarGeometry geometry ({ 6, 45, 48, 400 }, -15.0f, 2.0f);
    // In a 48-wide meter column the bar is 14 wide, with its right edge at 52, 2 pixels inside the
    // column's right edge at 54. It is inset 6 pixels at top and bottom, so its height is 400 - 12
    // = 388.
    EXPECT_EQ (geometry.bar, (juce::Rectangle<float> (38.0f, 51.0f, 14.0f, 388.0f)));
    EXPECT_FLOAT_EQ (geometry.valueToY (2.0f), 51.0f);
    // Values outside -15..2 are clamped to the bar ends, never drawn beyond them.
    EXPECT_FLOAT_EQ (geometry.valueToY (20.0f), 51.0f);
    EXPECT_FLOAT_EQ (geometry.valueToY (-15.0f), 439.0f);
    EXPECT_FLOAT_EQ (geometry.valueToY (-100.0f), 439.0f);
    // A peak of -0.5 dBFS sits 2.5 units below the top of the default scale.
    EXPECT_FLOAT_EQ (geometry.valueToY (-0.5f), 51.0f + 2.5f / 17.0f * 388.0f);
}

TEST (LufsMeterLayout, RowsAndCellsGrowWithTheBody)
{
    struct Case { int bodyHeight, big, small, gap, cell; };
    // Each row lists a body height with the big row height, small row height, gap and max-cell
    // height expected at that size. All four grow together.
    const Case cases[] { { 379, 44, 35, 8, 34 }, { 400, 46, 37, 9, 36 }, { 438, 50, 40, 12, 40 } };
    for (const auto& c : cases)
    {
        // The header and margins take 57 pixels. The body starts at y 45 and the divider line sits
        // at y 33.
        const auto panelHeight = c.bodyHeight + 57;
        const auto layout = LufsMeterLayout::compute ({ 0, 0, 240, panelHeight }, 50, 34);
        SCOPED_TRACE (c.bodyHeight);

        EXPECT_EQ (layout.body, (juce::Rectangle<int> (6, 45, 228, c.bodyHeight)));
        EXPECT_EQ (layout.dividerY, 33);
        EXPECT_EQ (layout.meter, (juce::Rectangle<int> (6, 45, 48, c.bodyHeight)));
        EXPECT_EQ (layout.readouts.getX(), 60);

        EXPECT_EQ (layout.rows[0], (juce::Rectangle<int> (60, 45, 174, c.big)));
        EXPECT_EQ (layout.rows[1].getY(), 45 + c.big);
        EXPECT_EQ (layout.rows[2].getY(), 45 + 2 * c.big + c.gap);
        for (size_t i = 2; i < 7; ++i)
            EXPECT_EQ (layout.rows[i].getHeight(), c.small) << i;

        // The three cells end exactly at the body's bottom at these heights.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (layout.maxCells[(size_t) i], (juce::Rectangle<int> (60, 45 + c.bodyHeight - 3 * c.cell - 6 + i * (c.cell + 3), 174, c.cell)));
        EXPECT_LE (layout.rows[6].getBottom(), layout.maxCells[0].getY());
    }
}

TEST (LufsMeterLayout, HeaderHoldsPillsTargetLabelAndReset)
{
    const auto layout = LufsMeterLayout::compute ({ 0, 0, 240, 457 }, 50, 34);
    // The 18-pixel reset button sits 6 pixels in from the right edge. The pills take the widths
    // passed to compute (50 and 34), 4 pixels apart. The label fills from x 100 to 6 pixels before
    // the button.
    EXPECT_EQ (layout.resetButton, (juce::Rectangle<int> (216, 8, 18, 18)));
    EXPECT_EQ (layout.absolutePill, (juce::Rectangle<int> (6, 6, 50, 22)));
    EXPECT_EQ (layout.relativePill, (juce::Rectangle<int> (60, 6, 34, 22)));
    EXPECT_EQ (layout.targetLabel, (juce::Rectangle<int> (100, 6, 110, 22)));

    // Narrow: the pills share what is left, the label box shrinks to nothing.
    const auto narrow = LufsMeterLayout::compute ({ 0, 0, 80, 457 }, 50, 34);
    EXPECT_EQ (narrow.absolutePill.getWidth(), 23);
    EXPECT_EQ (narrow.relativePill.getWidth(), 23);
    EXPECT_EQ (narrow.targetLabel.getWidth(), 0);

    // Very short: the cells keep their height and reach past the body.
    const auto shortPanel = LufsMeterLayout::compute ({ 0, 0, 240, 200 }, 50, 34);
    EXPECT_EQ (shortPanel.maxCells[2].getHeight(), 34);
    EXPECT_GE (shortPanel.maxCells[2].getBottom(), shortPanel.body.getBottom());
}
