/*
 * Tests CurveOrderPanel, which lists layer ids 0 to 2 in reverse drawing order, so the last drawn
 * layer is the top row. Vertical drags reorder the rows. A drag is a press, moves and a release at
 * x 100. The result goes three ways: written to SpectrumAnalyzer::drawOrder.layers, stored under
 * "curveDrawOrder" as comma-separated text, and handed to the oscilloscope as traceOrder with
 * needsRebuild set when a scope was given. Ids 3 and 4 follow the listed ones.
 */
#include "preferences/CurveOrderPanel.h"

#include "PreferenceTestRig.h"
#include "views/oscilloscope/OscilloscopeView.h"
#include "views/spectrum/SpectrumAnalyzer.h"

#include <gtest/gtest.h>

using tessaron::test::PreferenceTestBase;

namespace
{
    // Row centres: row i spans y 36 i + 8 .. 36 i + 40.
    constexpr float top = 24.0f, middle = 60.0f, bottom = 96.0f;

    // The fixture rebuilds spectrum and panel through open, so a test can reopen without a scope.
    // scope stays a member so its traceOrder can still be inspected.
    struct CurveOrderPanelTest : PreferenceTestBase
    {
        std::unique_ptr<SpectrumAnalyzer> spectrum;
        OscilloscopeView scope;
        std::unique_ptr<CurveOrderPanel> panel;

        void open (OscilloscopeView* withScope)
        {
            spectrum = std::make_unique<SpectrumAnalyzer>();
            panel = std::make_unique<CurveOrderPanel> (spectrum.get(), withScope);
            panel->setSize (300, 130);
            panel->setVisible (true);
        }

        void SetUp() override { open (&scope); }

        // ys needs at least one value: the first is the press, the rest are drags, and the last is
        // also the release point. A single value is a plain click.
        void drag (std::initializer_list<float> ys)
        {
            auto it = ys.begin();
            panel->mouseDown (uitest::mouseEvent (*panel, { 100.0f, *it }));
            for (++it; it != ys.end(); ++it)
                panel->mouseDrag (uitest::mouseEvent (*panel, { 100.0f, *it }));
            panel->mouseUp (uitest::mouseEvent (*panel, { 100.0f, *(ys.end() - 1) }));
        }

        juce::StringArray names() const
        {
            juce::StringArray list;
            for (auto id : panel->getRows())
                list.add (CurveOrderPanel::layerName (id));
            return list;
        }
    };

    // Turns a braced list into a vector<int> so EXPECT_EQ can compare it with drawOrder.layers.
    std::vector<int> v (std::initializer_list<int> l) { return l; }
}

TEST_F (CurveOrderPanelTest, DragsGiveTheDrawingOrderAndStoreIt)
{
    struct Case { const char* name; std::vector<int> start; std::initializer_list<float> ys; std::vector<int> order; const char* storedText; };
    // Worked case: layers {1,2,0} list as Ghost(0), Secondary(2), Primary(1). Dragging bottom to
    // top swaps Primary with Ghost, giving rows Primary, Secondary, Ghost, which stores as
    // 0,2,1,3,4. A click on {3,1,2,0,4} moves the listed ids ahead of 3 and 4 in their drawing
    // order. A single jump from top to bottom swaps only the two end rows.
    const Case cases[] {
        { "one swap of bottom and top", { 1, 2, 0, 3, 4 }, { bottom, top }, { 0, 2, 1, 3, 4 }, "0,2,1,3,4" },
        { "row by row", { 1, 2, 0, 3, 4 }, { bottom, middle, top }, { 2, 0, 1, 3, 4 }, "2,0,1,3,4" },
        { "a click puts the listed layers first", { 3, 1, 2, 0, 4 }, { middle }, { 1, 2, 0, 3, 4 }, "1,2,0,3,4" },
        { "18 px never swaps", { 1, 2, 0, 3, 4 }, { bottom, bottom - 18.0f }, { 1, 2, 0, 3, 4 }, "1,2,0,3,4" },
        { "top to bottom at once leaves the middle", { 1, 2, 0, 3, 4 }, { top, bottom }, { 0, 2, 1, 3, 4 }, "0,2,1,3,4" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        spectrum->drawOrder.layers = c.start;
        panel->reloadFromSpectrum();
        drag (c.ys);

        EXPECT_EQ (spectrum->drawOrder.layers, c.order);
        EXPECT_EQ (stored ("curveDrawOrder").toString(), juce::String (c.storedText));

        // The scope receives only ids 0 to 2, in drawing order.
        std::vector<int> listed;
        for (auto id : c.order)
            if (id <= 2)
                listed.push_back (id);
        EXPECT_EQ (scope.traceOrder, listed);
        EXPECT_TRUE (scope.needsRebuild);
        // After release, both the drag index and the target index return to -1.
        EXPECT_EQ (panel->getDragIndex(), -1);
        EXPECT_EQ (panel->getTargetIndex(), -1);
    }
}

TEST_F (CurveOrderPanelTest, ListReadsFrontFirst)
{
    EXPECT_EQ (names(), juce::StringArray ({ "Ghost", "Secondary", "Primary" }));
    drag ({ bottom, top });
    EXPECT_EQ (names(), juce::StringArray ({ "Primary", "Secondary", "Ghost" }));
    drag ({ top, middle, bottom });
    drag ({ middle, top });
    EXPECT_EQ (panel->getRows().size(), 3u);
}

TEST_F (CurveOrderPanelTest, NextSwapNeedsAnotherMoveFromTheLastSwap)
{
    panel->mouseDown (uitest::mouseEvent (*panel, { 100.0f, bottom }));
    panel->mouseDrag (uitest::mouseEvent (*panel, { 100.0f, middle }));
    // Bottom to middle swaps once, so the dragged row is now index 1. The next 18 px is measured
    // from that swap and does not swap again, though row 0 is shown as the target.
    EXPECT_EQ (panel->getDragIndex(), 1);
    panel->mouseDrag (uitest::mouseEvent (*panel, { 100.0f, middle - 18.0f }));
    EXPECT_EQ (panel->getDragIndex(), 1) << "18 px from the last swap";
    EXPECT_EQ (panel->getTargetIndex(), 0);

    const auto image = uitest::render (*panel, 2.0f);
    uitest::savePng (image, "prefs-stacking-drag");

    panel->mouseUp (uitest::mouseEvent (*panel, { 100.0f, middle - 18.0f }));
    // Only the first swap counts: rows Ghost, Primary, Secondary give layers {2,1,0,3,4}, so
    // releasing over a target does not swap.
    EXPECT_EQ (spectrum->drawOrder.layers, v ({ 2, 1, 0, 3, 4 }));
}

TEST_F (CurveOrderPanelTest, RowAt)
{
    struct Case { int y, row; };
    // The edges clamp to row 0 and row 2. y 41 to 43, in the gap after row 0, still gives row 0,
    // and 44 starts row 1, so each row owns the gap below it.
    const Case cases[] { { -100, 0 }, { -9, 0 }, { 0, 0 }, { 8, 0 }, { 43, 0 }, { 44, 1 }, { 41, 0 }, { 79, 1 }, { 80, 2 }, { 500, 2 } };

    for (const auto& c : cases)
        EXPECT_EQ (panel->rowAt (c.y), c.row) << "y " << c.y;

    // Layers holding no id 0 to 2 give no rows. rowAt then returns -1, and a drag leaves the
    // layers, duplicates included, unchanged.
    spectrum->drawOrder.layers = { 3, 4, 3, 4, 4 };
    panel->reloadFromSpectrum();
    EXPECT_EQ (panel->rowAt (50), -1) << "no rows";
    drag ({ top, bottom });
    EXPECT_EQ (spectrum->drawOrder.layers, v ({ 3, 4, 3, 4, 4 }));
}

TEST_F (CurveOrderPanelTest, WithoutAScopeTheSpectrumAndSettingsStillChange)
{
    open (nullptr);
    drag ({ bottom, top });
    EXPECT_EQ (spectrum->drawOrder.layers, v ({ 0, 2, 1, 3, 4 }));
    EXPECT_EQ (stored ("curveDrawOrder").toString(), juce::String ("0,2,1,3,4"));
    // The panel was opened with no scope, so the member scope keeps its starting order {0,1,2}.
    EXPECT_EQ (scope.traceOrder, v ({ 0, 1, 2 }));
}

TEST_F (CurveOrderPanelTest, ResetToDefault)
{
    drag ({ bottom, top });
    panel->resetToDefault();
    // The default is {1,2,0,3,4}, which lists Ghost, Secondary, Primary front first.
    EXPECT_EQ (spectrum->drawOrder.layers, v ({ 1, 2, 0, 3, 4 }));
    EXPECT_EQ (stored ("curveDrawOrder").toString(), juce::String ("1,2,0,3,4"));
    EXPECT_EQ (scope.traceOrder, v ({ 1, 2, 0 }));
    EXPECT_EQ (names(), juce::StringArray ({ "Ghost", "Secondary", "Primary" }));
}

TEST (CurveOrderPanelNames, LayerNames)
{
    const char* const expected[] { "Ghost", "Primary", "Secondary", "Peak Hold", "Reference Lines" };
    for (int id = 0; id < 5; ++id)
        EXPECT_EQ (CurveOrderPanel::layerName (id), juce::String (expected[id]));
    // Ids outside 0 to 4 on either side name as "Unknown".
    EXPECT_EQ (CurveOrderPanel::layerName (-1), juce::String ("Unknown"));
    EXPECT_EQ (CurveOrderPanel::layerName (5), juce::String ("Unknown"));
}
