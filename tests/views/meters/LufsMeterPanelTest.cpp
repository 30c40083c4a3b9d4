/*
 * Tests the loudness meter panel against a fake ILufsSource that logs every getter call and
 * answers from a name-to-value map. The fixture stops the panel's timer so readings change only
 * when a test calls processNewSamples or timerCallback. It records the relative-mode and target
 * callbacks and the hint manager's last hint. The tests cover the polling order, the reset button,
 * clamping setters, the absolute/relative pills, dragging the target label, shortening the label
 * text, selecting maximum cells and hover hints. Rendered pixels are checked for the off-scale
 * target triangle, the peak maximum mark and near-zero values.
 */
#include "views/meters/LufsMeterPanel.h"
#include "views/meters/LufsReadouts.h"

#include "support/ComponentTestSupport.h"
#include "ui/HintManager.h"
#include "ui/Theme.h"
#include "ui/Typography.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

namespace
{
    /** Records the order of the getters and answers with fixed readings. */
    struct RecordingLufsSource : ILufsSource
    {
        // Logs the getter's name and returns its reading. Names missing from the map read -100, so
        // an empty map puts every value at that floor.
        float value (const char* name) const { calls.push_back (name); return readings.count (name) ? readings.at (name) : -100.0f; }

        float getMomentaryLufs() const override      { return value ("momentary"); }
        float getShortTermLufs() const override      { return value ("shortTerm"); }
        float getIntegratedLufs() const override     { return value ("integrated"); }
        float getPeakDb() const override             { return value ("peak"); }
        float getPsr() const override                { return value ("psr"); }
        float getCrestDb() const override            { return value ("crest"); }
        float getHeadroomDb() const override         { return value ("headroom"); }
        float getLoudnessRange() const override      { return value ("loudnessRange"); }
        float getMaxMomentaryLufs() const override   { return value ("maxMomentary"); }
        float getMaxShortTermLufs() const override   { return value ("maxShortTerm"); }
        float getMaxPeakDb() const override          { return value ("maxPeak"); }
        float getPlr() const override                { return value ("plr"); }
        float getDcOffsetDb() const override         { return value ("dcOffset"); }
        // Logged as "history" but copies no samples. The expected poll order has no such entry, so
        // a tick that copied history would fail the order checks.
        int copyShortTermHistory (float*, int) const override { calls.push_back ("history"); return 0; }
        // Only counts requests; the readings stay as they are, which lets tests see what the panel
        // keeps on its own.
        void requestReset() override                 { ++resets; }

        // Mutable because every getter is const.
        mutable std::vector<std::string> calls;
        std::map<std::string, float> readings;
        int resets = 0;
   };

    struct LufsMeterPanelTest : testing::Test
    {
        LufsMeterPanelTest()
        {
            panel.setSize (240, 457);
            // With the timer stopped, only an explicit processNewSamples or timerCallback call
            // polls the source.
            panel.stopTimer();
            panel.onRelativeModeChanged = [this] (bool relative) { modeChanges.push_back (relative); };
            panel.onTargetChanged = [this] (float target) { targets.push_back (target); };
            // Stores the hint as "gesture:text", so an empty default hint reads ":".
            hints.setOnChange ([this] (const HintManager::HintContent& c) { lastHint = c.gesture + ":" + c.text; });
        }

        juce::Point<float> targetLabelCentre() const { return panel.getLayout().targetLabel.getCentre().toFloat(); }

        // Presses at fromY and sends a single drag event to toY at the target label's x. A smaller
        // toY drags upward.
        void drag (float fromY, float toY)
        {
            const auto x = targetLabelCentre().x;
            const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
            panel.mouseDown (uitest::mouseEvent (panel, { x, fromY }, mods));
            // The framework's drag events carry the press position.
            const auto now = juce::Time::getCurrentTime();
            // The press position is passed as the event's mouse-down position, so the panel can
            // measure the drag from it.
            panel.mouseDrag (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, toY }, mods,
                                               1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &panel, &panel, now, { x, fromY }, now, 1, false));
        }

        uitest::ThemeGuard guard;
        RecordingLufsSource source;
        // Members are built in declaration order, so the source exists before the panel that is
        // given it.
        LufsMeterPanel panel { source };
        HintManager hints;
        std::vector<bool> modeChanges;
        std::vector<float> targets;
        juce::String lastHint;
   };
}

TEST_F (LufsMeterPanelTest, PollsTheTenReadingsInOrderOnEveryTick)
{
    source.readings = { { "shortTerm", -9.0f }, { "integrated", -10.0f }, { "psr", 7.0f }, { "crest", 11.0f },
                        { "loudnessRange", 4.5f }, { "plr", 8.5f }, { "maxMomentary", -6.0f }, { "maxShortTerm", -8.0f },
                        { "maxPeak", -0.5f }, { "dcOffset", -70.0f } };

    // Before the first poll the ratios read 0 and the other readings read -100.
    EXPECT_EQ (panel.getReadings().psr, 0.0f) << "ratios start at 0, the rest at the floor";
    EXPECT_EQ (panel.getReadings().integrated, -100.0f);

    // A zero-sample call still polls all ten getters. The momentary, peak and headroom getters are
    // not part of the order.
    panel.processNewSamples (0);
    const std::vector<std::string> order { "shortTerm", "integrated", "psr", "crest", "loudnessRange",
                                           "plr", "maxMomentary", "maxShortTerm", "maxPeak", "dcOffset" };
    EXPECT_EQ (source.calls, order);

    const auto& r = panel.getReadings();
    EXPECT_EQ (r.shortTerm, -9.0f);
    EXPECT_EQ (r.loudnessRange, 4.5f);
    EXPECT_EQ (r.plr, 8.5f);
    EXPECT_EQ (r.maxPeak, -0.5f);
    EXPECT_EQ (r.dcOffset, -70.0f);

    source.calls.clear();
    panel.timerCallback();
    EXPECT_EQ (source.calls, order) << "a tick without samples still polls";
}

// The reset button only forwards a request to the meter. The panel's copies change at the next
// poll, not on the click.
TEST_F (LufsMeterPanelTest, ResetButtonOnlyAsksTheMeter)
{
    source.readings = { { "integrated", -12.0f } };
    panel.processNewSamples (1);
    // The click position is in the button's own coordinates.
    uitest::click (panel.getResetButton(), { 5.0f, 5.0f }, { 5.0f, 5.0f });
    EXPECT_EQ (source.resets, 1);
    EXPECT_EQ (panel.getReadings().integrated, -12.0f) << "the copies clear from the next poll on";
    EXPECT_EQ (panel.getResetButton().getName(), "LufsReset");
    EXPECT_EQ (panel.getResetButton().getTooltip(), "Reset integrated LUFS, max trackers and histogram");
}

TEST_F (LufsMeterPanelTest, SettersClampAndIgnoreEqualValues)
{
    struct Case { float in, out; };
    // The target is clamped to -40..0, so 5 gives 0 and -50 gives -40. A NaN yields -7, the
    // starting target.
    const Case cases[] { { std::numeric_limits<float>::quiet_NaN(), -7.0f }, { 5.0f, 0.0f }, { -50.0f, -40.0f }, { -14.0f, -14.0f } };
    for (const auto& c : cases)
    {
        panel.setTarget (c.in);
        EXPECT_EQ (panel.getTarget(), c.out) << c.in;
    }

    // The tooltip shows the target with one decimal, and both pills share the same text.
    EXPECT_EQ (panel.absoluteButton.getTooltip(), "Absolute LUFS, or LU relative to -14.0 LUFS (set in Meters preferences)");
    EXPECT_EQ (panel.relativeButton.getTooltip(), panel.absoluteButton.getTooltip());

    panel.absoluteButton.setTooltip ("unchanged");
    panel.setTarget (-14.0f);
    EXPECT_EQ (panel.absoluteButton.getTooltip(), "unchanged") << "an equal target rewrites nothing";
    EXPECT_TRUE (targets.empty()) << "setTarget makes no callback";

    // A span narrower than 6 is widened upward, so 0..3 becomes 0..6.
    panel.setScaleRange (0.0f, 3.0f);
    EXPECT_EQ (panel.getScaleMin(), 0.0f);
    EXPECT_EQ (panel.getScaleMax(), 6.0f);
    // The range is clamped to -60..12.
    panel.setScaleRange (-70.0f, 20.0f);
    EXPECT_EQ (panel.getScaleMin(), -60.0f);
    EXPECT_EQ (panel.getScaleMax(), 12.0f);
}

TEST_F (LufsMeterPanelTest, PillsSwitchModeAndOnlyARealChangeCallsBack)
{
    EXPECT_TRUE (panel.absoluteButton.getToggleState());
    EXPECT_FALSE (panel.relativeButton.getToggleState());

    // Absolute is the starting mode, so clicking its pill is no change.
    uitest::click (panel.absoluteButton, { 5.0f, 5.0f }, { 5.0f, 5.0f });
    EXPECT_TRUE (modeChanges.empty()) << "the active pill's click sends nothing";

    uitest::click (panel.relativeButton, { 5.0f, 5.0f }, { 5.0f, 5.0f });
    EXPECT_EQ (modeChanges, (std::vector<bool> { true }));
    EXPECT_TRUE (panel.isRelativeMode());
    EXPECT_TRUE (panel.relativeButton.getToggleState());
    EXPECT_FALSE (panel.absoluteButton.getToggleState());

    // Clicking the already-active relative pill sends nothing.
    uitest::click (panel.relativeButton, { 5.0f, 5.0f }, { 5.0f, 5.0f });
    EXPECT_EQ (modeChanges.size(), 1u);

    // The editor binds the callback under its other name: one callback.
    panel.onRelativeChanged = [this] (bool relative) { modeChanges.push_back (! relative); };
    // This callback pushes the negation, so a change to absolute appends true. A false from the
    // first callback would show that both fired.
    uitest::click (panel.absoluteButton, { 5.0f, 5.0f }, { 5.0f, 5.0f });
    EXPECT_EQ (modeChanges, (std::vector<bool> { true, true }));
    EXPECT_FALSE (panel.isRelativeMode());

    modeChanges.clear();
    // Setting the mode from code updates the pills but sends no callback.
    panel.setRelativeMode (true);
    EXPECT_TRUE (panel.isRelativeMode());
    EXPECT_TRUE (panel.relativeButton.getToggleState());
    EXPECT_FALSE (panel.absoluteButton.getToggleState());
    EXPECT_TRUE (modeChanges.empty()) << "setRelativeMode never calls back";
}

TEST_F (LufsMeterPanelTest, DraggingTheTargetLabelStepsHalfUnits)
{
    panel.setHintManager (&hints);
    panel.setRelativeMode (true);
    ASSERT_TRUE (panel.isTargetLabelShown());
    const auto y = targetLabelCentre().y;

    struct Case { float up; float target; size_t callbacks; };
    // A 1 px drag moves less than a half step. 2 px gives one half step to -6.5, and 6 px gives
    // -6.0, reported by one callback for the single drag event.
    const Case cases[] { { 1.0f, -7.0f, 0 }, { 2.0f, -6.5f, 1 }, { 6.0f, -6.0f, 1 } };
    for (const auto& c : cases)
    {
        panel.setTarget (-7.0f);
        targets.clear();
        lastHint.clear();
        drag (y, y - c.up);
        EXPECT_EQ (panel.getTarget(), c.target) << c.up;
        EXPECT_EQ (targets.size(), c.callbacks) << c.up;
        if (c.callbacks > 0)
        {
            // The drag hint names the new target with one decimal.
            EXPECT_EQ (lastHint, "DRAG:LU target " + juce::String (c.target, 1) + " LUFS  |  also in Meters tab");
        }
        // Releasing the button ends the drag.
        panel.mouseUp (uitest::mouseEvent (panel, { targetLabelCentre().x, y - c.up }));
        EXPECT_FALSE (panel.isDraggingTarget());
    }

    // Past the top end the target stops at 0 and nothing more is reported.
    panel.setTarget (-0.5f);
    targets.clear();
    drag (y, y - 4.0f);
    // 4 px up from -0.5 reaches the 0 limit, which is reported once.
    EXPECT_EQ (targets, (std::vector<float> { 0.0f }));
    const auto x = targetLabelCentre().x;
    const auto now = juce::Time::getCurrentTime();
    panel.mouseDrag (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y - 40.0f },
                                       juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                       &panel, &panel, now, { x, y }, now, 1, false));
    // A further drag stays clamped at 0, and because the value is equal no second callback
    // follows.
    EXPECT_EQ (panel.getTarget(), 0.0f);
    EXPECT_EQ (targets.size(), 1u);
    panel.mouseUp (uitest::mouseEvent (panel, { x, y }));
}

TEST_F (LufsMeterPanelTest, TargetLabelIsNoHandleInAbsoluteModeOrWhenTooNarrow)
{
    // In absolute mode, a press on the label starts no drag, so the target stays -7.
    const auto y = targetLabelCentre().y;
    drag (y, y - 8.0f);
    EXPECT_FALSE (panel.isDraggingTarget());
    EXPECT_EQ (panel.getTarget(), -7.0f);

    panel.setRelativeMode (true);
    // At 80 px wide no label text fits, so the label is hidden and cannot be dragged.
    panel.setSize (80, 457);
    EXPECT_EQ (panel.fitTargetLabel (panel.getLayout().targetLabel.getWidth()), "");
    EXPECT_FALSE (panel.isTargetLabelShown());
    drag (y, y - 8.0f);
    EXPECT_FALSE (panel.isDraggingTarget());
}

TEST_F (LufsMeterPanelTest, TargetLabelShortensToFit)
{
    // Tries "TARGET -7.0 LUFS", "TARGET -7.0", "-7.0 LUFS" and "-7.0" in that order and returns
    // the first that fits the width in the 10 pt bold mono font. If none fits, it returns an empty
    // string.
    EXPECT_EQ (panel.fitTargetLabel (1000), "TARGET -7.0 LUFS");
    const auto font = Typography::scaledBoldMonoFont (10.0f);
    EXPECT_EQ (panel.fitTargetLabel ((int) std::ceil (font.getStringWidthFloat ("TARGET -7.0"))), "TARGET -7.0");
    EXPECT_EQ (panel.fitTargetLabel ((int) std::ceil (font.getStringWidthFloat ("-7.0 LUFS"))), "-7.0 LUFS");
    EXPECT_EQ (panel.fitTargetLabel ((int) std::ceil (font.getStringWidthFloat ("-7.0"))), "-7.0");
    EXPECT_EQ (panel.fitTargetLabel (3), "");
}

TEST_F (LufsMeterPanelTest, ClickingMaximumCellsMarksAndClears)
{
    const auto& cells = panel.getLayout().maxCells;
    const auto click = [this] (juce::Point<int> p) { uitest::click (panel, p.toFloat(), p.toFloat()); };

    // Clicking a cell selects it and clicking it again clears the selection to -1. Clicking
    // another cell moves the selection, and clicks outside the cells change nothing.
    click (cells[0].getCentre());
    EXPECT_EQ (panel.getSelectedMax(), 0);
    click (cells[0].getCentre());
    EXPECT_EQ (panel.getSelectedMax(), -1);
    click (cells[2].getCentre());
    click (cells[1].getCentre());
    EXPECT_EQ (panel.getSelectedMax(), 1);
    click (panel.getLayout().rows[3].getCentre());
    EXPECT_EQ (panel.getSelectedMax(), 1) << "elsewhere changes nothing";

    source.readings = {};
    // The reset goes straight to the source, not through the button, and the next poll reads every
    // value at the -100 floor.
    source.requestReset();
    panel.processNewSamples (1);
    EXPECT_EQ (panel.getSelectedMax(), 1) << "the mark survives a reset";
}

TEST_F (LufsMeterPanelTest, HoverPushesOneHintAndExitRemovesIt)
{
    // An empty default makes the hint ":" once the panel's entry is removed.
    hints.setDefault ({ "", "" });
    panel.setHintManager (&hints);
    panel.setRelativeMode (true);

    panel.mouseEnter (uitest::mouseEvent (panel, { 120.0f, 200.0f }));
    EXPECT_EQ (lastHint, "HOVER:M=400ms  |  S=3s  |  I=gated  |  LRA=EBU 3342");
    // In relative mode, hovering over the target label switches to the drag hint and an up-down
    // cursor. Moving off it restores the hover hint and the normal cursor.
    panel.mouseMove (uitest::mouseEvent (panel, targetLabelCentre()));
    EXPECT_EQ (lastHint, "DRAG:LU target -7.0 LUFS  |  also in Meters tab");
    EXPECT_EQ (panel.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));

    panel.mouseMove (uitest::mouseEvent (panel, { 120.0f, 200.0f }));
    EXPECT_EQ (lastHint, "HOVER:M=400ms  |  S=3s  |  I=gated  |  LRA=EBU 3342");
    EXPECT_EQ (panel.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    // x = 300 lies outside the 240 px wide panel.
    panel.mouseExit (uitest::mouseEvent (panel, { 300.0f, 200.0f }));
    EXPECT_EQ (lastHint, ":") << "the panel's entry left the stack";
}

TEST_F (LufsMeterPanelTest, TargetOffTheScaleDrawsATriangleAtTheNearEnd)
{
    // Body 400: the bar is (38, 51, 14, 388).
    setTheme (0);
    panel.setRelativeMode (true);
    // The marker colour is the accent yellow at alpha 153 over the pill background.
    const auto marker = juce::Colour (Theme::pillBackground).overlaidWith (juce::Colour (Theme::accentYellow).withAlpha ((juce::uint8) 153));

    // Both scales leave the target of -7 off the bar: -60..-54 lies below it, so the triangle sits
    // near the top, and 0..6 lies above it, so it sits near the bottom.
    panel.setScaleRange (-60.0f, -54.0f);
    auto image = uitest::render (panel);
    // Column 45 is inside the bar, which spans x 38 to 51. Row 56 is 5 px below its top edge at
    // 51, and row 434 is 5 px above its bottom edge at 439.
    EXPECT_TRUE (uitest::near (image.getPixelAt (45, 56), marker, 6)) << "upward triangle just below the top";
    EXPECT_FALSE (uitest::near (image.getPixelAt (45, 434), marker, 6));
    uitest::savePng (image, "lufs-target-above-scale", 2);

    panel.setScaleRange (0.0f, 6.0f);
    image = uitest::render (panel);
    EXPECT_TRUE (uitest::near (image.getPixelAt (45, 434), marker, 6)) << "downward triangle just above the bottom";
    EXPECT_FALSE (uitest::near (image.getPixelAt (45, 56), marker, 6));

    panel.setRelativeMode (false);
    image = uitest::render (panel);
    EXPECT_FALSE (uitest::near (image.getPixelAt (45, 434), marker, 6)) << "no target mark in absolute mode";
}

TEST_F (LufsMeterPanelTest, PeakMaxMarkSitsAtItsLevel)
{
    source.readings = { { "maxPeak", -0.5f } };
    panel.processNewSamples (1);
    const auto before = uitest::render (panel);
    // Selecting cell 2 is the only change between the two renders, so every changed pixel belongs
    // to its mark.
    uitest::click (panel, panel.getLayout().maxCells[2].getCentre().toFloat(), panel.getLayout().maxCells[2].getCentre().toFloat());
    ASSERT_EQ (panel.getSelectedMax(), 2);
    const auto after = uitest::render (panel);

    // -0.5 dBFS is 2.5 units below the top of -15..2: y = 51 + 2.5 / 17 × 388 ≈ 108.1.
    const auto changed = [&] (int y) { return before.getPixelAt (45, y) != after.getPixelAt (45, y); };
    EXPECT_TRUE (changed (107));
    EXPECT_TRUE (changed (108));
    // Rows 104 and 112 lie clear of the mark around y 108.
    EXPECT_FALSE (changed (104));
    EXPECT_FALSE (changed (112));
    const auto mark = after.getPixelAt (45, 108);
    EXPECT_GT (mark.getRed(), mark.getBlue() + 60) << "orange: -0.5 dBFS is within 1 dB of full scale";

    // A maximum at the meter's floor draws no mark.
    source.readings = {};
    // With empty readings, maxPeak drops to the -100 floor.
    panel.processNewSamples (1);
    const auto floorBefore = uitest::render (panel);
    uitest::click (panel, panel.getLayout().maxCells[2].getCentre().toFloat(), panel.getLayout().maxCells[2].getCentre().toFloat());
    const auto floorAfter = uitest::render (panel);
    // The loop covers the bar's full height, 51 to 438.
    for (int y = 51; y < 439; ++y)
        ASSERT_EQ (floorBefore.getPixelAt (45, y), floorAfter.getPixelAt (45, y)) << y;
}

// A steady sine gives ratios a hair below zero: they must read "0.0" like a hair above it,
// so rows and cells draw exactly the same pixels either way.
TEST_F (LufsMeterPanelTest, ValuesThatRoundToZeroShowNoSign)
{
    const auto renderWith = [this] (float v)
    {
        // maxPeak is not set, so it stays at -100 in both renders.
        source.readings = { { "shortTerm", v }, { "integrated", v }, { "psr", v }, { "crest", v },
                            { "loudnessRange", v }, { "plr", v }, { "maxMomentary", v }, { "maxShortTerm", v },
                            { "dcOffset", v } };
        panel.processNewSamples (1);
        return uitest::render (panel);
    };

    // Both -0.04 and 0.04 round to 0.0 at one decimal, so the two renders must match pixel for
    // pixel.
    const auto below = renderWith (-0.04f);
    const auto above = renderWith (0.04f);
    const auto& layout = panel.getLayout();
    const auto same = [&] (juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (below.getPixelAt (x, y) != above.getPixelAt (x, y))
                    return false;
        return true;
    };

    for (size_t row = 0; row < layout.rows.size(); ++row)
        EXPECT_TRUE (same (layout.rows[row])) << "row " << row;
    // Only the first two maximum cells are compared.
    for (size_t cell = 0; cell < 2; ++cell)
        EXPECT_TRUE (same (layout.maxCells[cell])) << "maximum cell " << cell;
}
