/*
 * Checks the pure layout arithmetic in EditorLayout against hand-worked pixel values for a 1100 x
 * 600 root. That covers panel rectangles with and without chrome, overlay placement, and size
 * clamping and scaling. It also checks divider dragging, decoding of stored theme and text-scale
 * settings, and the fallback UI scale and hint when the display is too small. Each test only feeds
 * numbers in and compares results, so the helpers need no editor or message loop.
 */
#include "editor/EditorLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using juce::Rectangle;

namespace
{
    // Builds the visibility flags for one case; only the first three panels and the side width
    // vary, and every other field keeps its default, so fullscreen stays off unless a test sets
    // it.
    EditorLayout::Flags flags (bool metering = false, bool lufs = false, bool reference = false, int width = 180)
    {
        EditorLayout::Flags f;
        f.meteringVisible = metering;
        f.lufsVisible = lufs;
        f.refPanelVisible = reference;
        f.sidePanelWidth = width;
        return f;
    }
}

TEST (EditorLayout, NormalLayoutRectangles)
{
    struct Case
    {
        const char* name;
        EditorLayout::Flags flags;
        // An empty rectangle in a case means that piece should not show, which the loop turns into
        // the expected showsDivider or showsReference value.
        Rectangle<int> header, view, divider, side, reference, footer, hintBar;
    };

    // Worked sums: the 12-pixel side insets leave 1076 wide, and 40 header + 484 view + 52 footer
    // + 24 hint bar = 600. A side panel splits the 1076 as view + 5 divider + panel width, e.g.
    // 891 + 5 + 180. The reference strip takes 56 off the view's 484, leaving 428.
    const Case cases[] {
        { "plain", flags(), { 12, 0, 1076, 40 }, { 12, 40, 1076, 484 }, {}, {}, {}, { 12, 524, 1076, 52 }, { 0, 576, 1100, 24 } },
        { "stereo panel", flags (true), { 12, 0, 1076, 40 }, { 12, 40, 891, 484 }, { 903, 40, 5, 484 }, { 908, 40, 180, 484 },
          {}, { 12, 524, 1076, 52 }, { 0, 576, 1100, 24 } },
        { "loudness panel at 320", flags (false, true, false, 320), { 12, 0, 1076, 40 }, { 12, 40, 751, 484 }, { 763, 40, 5, 484 },
          { 768, 40, 320, 484 }, {}, { 12, 524, 1076, 52 }, { 0, 576, 1100, 24 } },
        { "reference strip", flags (false, false, true), { 12, 0, 1076, 40 }, { 12, 40, 1076, 428 }, {}, {}, { 12, 468, 1076, 56 },
          { 12, 524, 1076, 52 }, { 0, 576, 1100, 24 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = EditorLayout::layout ({ 0, 0, 1100, 600 }, c.flags);
        EXPECT_TRUE (r.showsChrome);
        EXPECT_EQ (r.header, c.header);
        EXPECT_EQ (r.view, c.view);
        // The divider and side panel share one visibility flag, so their rectangles are only
        // compared when it is set.
        EXPECT_EQ (r.showsDivider, ! c.divider.isEmpty());
        if (r.showsDivider)
        {
            EXPECT_EQ (r.divider, c.divider);
            EXPECT_EQ (r.sidePanel, c.side);
        }
        EXPECT_EQ (r.showsReference, ! c.reference.isEmpty());
        if (r.showsReference)
        {
            EXPECT_EQ (r.referencePanel, c.reference);
        }
        EXPECT_EQ (r.footer, c.footer);
        EXPECT_EQ (r.hintBar, c.hintBar);
    }
}

TEST (EditorLayout, FullScreenKeepsOnlyTheViewAndTheHintBar)
{
    auto f = flags (true, false, true);
    f.fullscreen = true;
    const auto r = EditorLayout::layout ({ 0, 0, 1100, 600 }, f);
    EXPECT_FALSE (r.showsChrome);
    EXPECT_FALSE (r.showsDivider);
    EXPECT_FALSE (r.showsReference);
    // Fullscreen drops the insets as well as the header, footer and panels: the view spans the
    // full width and everything above the 24-pixel hint bar.
    EXPECT_EQ (r.view, Rectangle<int> (0, 0, 1100, 576));
    EXPECT_EQ (r.hintBar, Rectangle<int> (0, 576, 1100, 24));

    // A root shorter than the hint bar must give a view of height 0 rather than a negative one.
    const auto tiny = EditorLayout::layout ({ 0, 0, 100, 10 }, f);
    EXPECT_EQ (tiny.view.getHeight(), 0);
}

TEST (EditorLayout, OverlayPlaces)
{
    const Rectangle<int> root (0, 0, 1100, 600);
    // The about box is 360 x 300 centred: (1100 - 360) / 2 = 370 and (600 - 300) / 2 = 150. The
    // odd-sized root checks that halving rounds down, since 741 / 2 also gives 370.
    EXPECT_EQ (EditorLayout::aboutBounds (root), Rectangle<int> (370, 150, 360, 300));
    EXPECT_EQ (EditorLayout::aboutBounds ({ 0, 0, 1101, 601 }), Rectangle<int> (370, 150, 360, 300));
    // Preferences and calibration share a top-right anchor, x 472 and y 36, which leaves 8 pixels
    // on the right of an 1100-wide root; only their heights differ.
    EXPECT_EQ (EditorLayout::preferencesBounds (root), Rectangle<int> (472, 36, 620, 550));
    EXPECT_EQ (EditorLayout::calibrationBounds (root), Rectangle<int> (472, 36, 620, 450));
    EXPECT_EQ (EditorLayout::performanceBounds(), Rectangle<int> (2, 2, 210, 178));
}

TEST (EditorLayout, StoredSizeIsClampedThenScaled)
{
    struct Case { int w, h; float scale; juce::Point<int> expected; };
    // Clamping runs before scaling. For example, 3000 x 100 becomes 2200 x 600 and then 3300 x 900
    // at 1.5. Likewise 0 x 5000 becomes 1100 x 1200 and then 2200 x 2400 at 2, and 1333 x 777 at
    // 0.75 gives 999.75 x 582.75, rounded to 1000 x 583.
    const Case cases[] {
        { 3000, 100, 1.5f, { 3300, 900 } },
        { 1100, 600, 1.0f, { 1100, 600 } },
        { 0, 5000, 2.0f, { 2200, 2400 } },
        { 1333, 777, 0.75f, { 1000, 583 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (EditorLayout::scaledSize (EditorLayout::clampEditorSize (c.w, c.h), c.scale), c.expected)
            << c.w << " x " << c.h << " at " << c.scale;

    EXPECT_EQ (EditorLayout::scaledSize ({ EditorLayout::minWidth, EditorLayout::minHeight }, 1.5f), juce::Point<int> (1650, 900));
    EXPECT_EQ (EditorLayout::scaledSize ({ EditorLayout::maxWidth, EditorLayout::maxHeight }, 1.5f), juce::Point<int> (3300, 1800));
}

TEST (EditorLayout, RescaleKeepsTheUnscaledSize)
{
    // Rescaling divides by the old scale and multiplies by the new, so 1650 x 900 at 1.5 is 1100 x
    // 600 unscaled and 1375 x 750 at 1.25.
    EXPECT_EQ (EditorLayout::rescaledSize ({ 1200, 700 }, 1.0f, 2.0f), juce::Point<int> (2400, 1400));
    EXPECT_EQ (EditorLayout::rescaledSize ({ 2400, 1400 }, 2.0f, 1.0f), juce::Point<int> (1200, 700));
    EXPECT_EQ (EditorLayout::rescaledSize ({ 1650, 900 }, 1.5f, 1.25f), juce::Point<int> (1375, 750));
}

TEST (EditorLayout, ARescaledSizeFitsTheRoomButNeverLeavesTheScalesLimits)
{
    struct Case { juce::Point<int> size; float scale; juce::Point<int> room, expected; };
    // The result is clamped in scaled pixels to the room but never below minimum x scale or above
    // maximum x scale. At 1.0 a 1000 x 500 room still yields 1100 x 600, and 3000 x 1500 yields
    // 2200 x 1200.
    const Case cases[] {
        { { 1950, 1096 }, 1.5f, { 1918, 1025 }, { 1918, 1025 } },    // 1300 x 731 at 150 % on 1920 x 1080
        { { 975, 548 }, 0.75f, { 1918, 1025 }, { 975, 548 } },       // fits: stays
        { { 1300, 731 }, 1.0f, { 1278, 665 }, { 1278, 665 } },       // 1280 x 720 less frame and notice
        { { 1300, 731 }, 1.0f, { 1000, 500 }, { 1100, 600 } },       // room below the minimum: the minimum
        { { 800, 400 }, 1.0f, { 4000, 4000 }, { 1100, 600 } },
        { { 3000, 1500 }, 1.0f, { 4000, 4000 }, { 2200, 1200 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (EditorLayout::sizeWithinRoom (c.size, c.scale, c.room), c.expected)
            << c.size.toString() << " at " << c.scale << " in " << c.room.toString();
}

TEST (EditorLayout, DividerDragStaysInRange)
{
    struct Case { int width; float delta, scale; int expected; };
    // The new width is the old width plus delta divided by scale, then clamped to 160..320. For
    // example, 180 + 30 / 2 = 195, 180 - 30 = 150 becomes 160, and 200 - 7 / 1.5 = 195.33
    // truncates to 195.
    const Case cases[] {
        { 180, 30.0f, 2.0f, 195 },   // to the left widens
        { 180, -30.0f, 1.0f, 160 },
        { 300, 100.0f, 1.0f, 320 },
        { 200, -7.0f, 1.5f, 195 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (EditorLayout::draggedSidePanelWidth (c.width, c.delta, c.scale), c.expected) << c.width << " " << c.delta;

    EXPECT_EQ (EditorLayout::clampSidePanelWidth (500), 320);
    EXPECT_EQ (EditorLayout::clampSidePanelWidth (10), 160);
}

TEST (EditorLayout, StoredThemeAndTextScale)
{
    // Settings 0 and 1 pass through, and any other stored value, above or below, falls back to 2.
    EXPECT_EQ (EditorLayout::themeFromSetting (7), 2);
    EXPECT_EQ (EditorLayout::themeFromSetting (1), 1);
    EXPECT_EQ (EditorLayout::themeFromSetting (0), 0);
    EXPECT_EQ (EditorLayout::themeFromSetting (-1), 2);

    struct Case { double stored; float expected; };
    // Non-finite or non-positive stored scales become 1.0, and finite ones are clamped to
    // 1.0..1.3, so 1.5 gives 1.3 and 0.8 gives 1.0.
    const Case cases[] {
        { 0.0, 1.0f }, { -1.0, 1.0f }, { std::numeric_limits<double>::quiet_NaN(), 1.0f },
        { std::numeric_limits<double>::infinity(), 1.0f }, { 1.5, 1.3f }, { 0.8, 1.0f }, { 1.15, 1.15f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (EditorLayout::textScaleFromSetting (c.stored), c.expected) << c.stored;
}

TEST (EditorLayout, UiScaleFallsToTheLargestThatFitsTheDisplay)
{
    struct Case { float wanted; juce::Point<int> room; float usable; };
    // The chosen scale is the largest that fits, not above the wanted one, for which 1100 x 600 x
    // scale fits the room. A wanted scale that fits is kept even when it is off the list, so 1430
    // x 780 is exactly 1.3.
    const Case cases[] = {
        { 2.0f, { 1918, 1025 }, 1.5f },     // 1920 x 1080 less a frame and the input notice
        { 2.0f, { 2200, 1200 }, 2.0f },     // exactly the smallest editor at 200%
        { 1.5f, { 1650, 899 }, 1.25f },
        { 1.3f, { 1430, 780 }, 1.3f },      // a stored scale off the list that fits stays
        { 1.3f, { 1400, 780 }, 1.25f },
        { 1.0f, { 1024, 738 }, 0.75f },
        { 1.0f, { 500, 300 }, 0.5f },       // nothing fits: the smallest on offer
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (EditorLayout::usableUiScale (c.wanted, c.room), c.usable) << c.wanted << " in " << c.room.toString();

    // The hint is empty when every scale fits. Otherwise it names each failing percentage and the
    // size needed by the smallest of them, e.g. 150% needs 1650 x 900.
    EXPECT_EQ (EditorLayout::unfitUiScalesHint ({ 2200, 1200 }), "");
    EXPECT_EQ (EditorLayout::unfitUiScalesHint ({ 1918, 1025 }),
               "200%: too large for this display  |  Needs 2200 x 1200, has 1918 x 1025");
    EXPECT_EQ (EditorLayout::unfitUiScalesHint ({ 1600, 850 }),
               "150% 200%: too large for this display  |  Needs 1650 x 900, has 1600 x 850");
}
