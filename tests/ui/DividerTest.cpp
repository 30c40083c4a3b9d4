/*
 * Renders three small divider components offscreen and checks their pixels and their input
 * handling against theme colours. Each test builds a bare component, sets its bounds and calls its
 * mouse handlers directly instead of going through the event loop. Pixels are read back from
 * uitest::render. The drag test also moves the real pointer and changes the global desktop scale,
 * then restores that scale at the end.
 */
#include "support/ComponentTestSupport.h"

#include "ui/PanelBackdrop.h"
#include "ui/PanelDivider.h"
#include "ui/Theme.h"
#include "ui/VerticalDivider.h"

#include <gtest/gtest.h>

TEST (PanelDivider, HighlightHoldsForTheWholeDrag)
{
    uitest::ThemeGuard guard;
    PanelDivider divider;
    // At 7 pixels wide, column 3 is the centre line. At rest it must be exactly the border colour
    // while column 2 stays fully transparent, so the idle line is one pixel wide.
    divider.setBounds (0, 0, 7, 40);
    // The colour expected while dragging is the accent with its alpha set to 0x73.
    const auto highlight = juce::Colour (Theme::accentGreen).withAlpha ((juce::uint8) 0x73);

    auto idle = uitest::render (divider);
    EXPECT_EQ (idle.getPixelAt (3, 20), juce::Colour (Theme::border));
    EXPECT_EQ (idle.getPixelAt (2, 20).getAlpha(), 0);

    divider.mouseEnter (uitest::mouseEvent (divider, { 3.0f, 5.0f }));
    divider.mouseDown (uitest::mouseEvent (divider, { 3.0f, 5.0f }));
    // The exit lands at x 30, outside the 7-pixel width, while the button is still down. The
    // highlight must survive it because the press has not been released yet.
    divider.mouseExit (uitest::mouseEvent (divider, { 30.0f, 5.0f }));
    auto dragging = uitest::render (divider);
    uitest::savePng (dragging, "panel-divider-dragging", 4);
    // A tolerance of 2 per channel allows for rounding when the translucent highlight is blended.
    EXPECT_TRUE (uitest::near (dragging.getPixelAt (3, 20), highlight, 2)) << "still lit after leaving";

    divider.mouseUp (uitest::mouseEvent (divider, { 30.0f, 5.0f }));
    // Releasing after the pointer has already left restores the plain border, with no exit needed
    // afterwards.
    EXPECT_EQ (uitest::render (divider).getPixelAt (3, 20), juce::Colour (Theme::border));
}

TEST (PanelDivider, DragReportsLogicalDistanceWhateverTheScale)
{
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "moves the pointer";

    auto& desktop = juce::Desktop::getInstance();
    // The global scale is shared by every later test in the process, so it is saved here and put
    // back after the loop.
    const auto startScale = desktop.getGlobalScaleFactor();

    for (const auto scale : { 1.0f, 2.0f })
    {
        desktop.setGlobalScaleFactor (scale);

        PanelDivider divider;
        divider.setBounds (0, 0, 7, 40);
        float total = 0.0f;
        int reports = 0;
        // Every report adds its delta, so only the sum is checked, not how the travel was split
        // between calls.
        divider.onDrag = [&] (float delta) { total += delta; ++reports; };

        // The real pointer is placed at the start before the press; the event passed to mouseDown
        // carries a fixed local position.
        desktop.setMousePosition ({ 100, 100 });
        divider.mouseDown (uitest::mouseEvent (divider, { 3.0f, 5.0f }));

        // The divider's own position and the event's position play no part: only the pointer does.
        for (const auto x : { 103, 106, 109, 110 })
        {
            desktop.setMousePosition ({ x, 100 });
            divider.mouseDrag (uitest::mouseEvent (divider, { 3.0f, 5.0f }));
        }

        divider.mouseUp (uitest::mouseEvent (divider, { 3.0f, 5.0f }));

        // The pointer travels from x 100 to 110, which is 10 logical units to the right. The
        // expected total is -10 at both scale 1 and scale 2, so the reported distance is the
        // negated pointer travel and ignores the desktop scale.
        EXPECT_NEAR (total, -10.0f, 1.0e-3f) << "scale " << scale;
        // At least three of the four moves must produce a report.
        EXPECT_GE (reports, 3);
    }

    desktop.setGlobalScaleFactor (startScale);
}

TEST (VerticalDivider, DrawsBetweenItsInsetsAndLetsClicksThrough)
{
    uitest::ThemeGuard guard;
    VerticalDivider divider;

    // At 16 rows nothing is drawn, at 17 rows one border pixel is drawn, and at 40 rows 24 are
    // drawn. The line is therefore the height minus 16 rows of inset.
    divider.setBounds (0, 0, 12, 16);
    auto tooShort = uitest::render (divider);
    EXPECT_EQ (uitest::countPixels (tooShort, juce::Colour (Theme::border)), 0);

    divider.setSize (12, 17);
    EXPECT_EQ (uitest::countPixels (uitest::render (divider), juce::Colour (Theme::border)), 1);

    divider.setSize (13, 40);
    auto image = uitest::render (divider);
    uitest::savePng (image, "vertical-divider", 4);
    EXPECT_EQ (uitest::countPixels (image, juce::Colour (Theme::border)), 24);
    // All 24 border pixels must fall inside the one-column rectangle at x 6 covering rows 8 to 31.
    EXPECT_EQ (uitest::countPixels (image, juce::Colour (Theme::border), 2, { 6, 8, 1, 24 }), 24) << "x = (int) (4 + 5 × 0.5)";

    juce::Component parent;
    parent.setBounds (0, 0, 100, 40);
    parent.setVisible (true);
    parent.addAndMakeVisible (divider);
    // The divider covers (6, 20), yet the parent is returned. The divider refuses hits, so clicks
    // reach whatever lies beneath it.
    EXPECT_EQ (parent.getComponentAt (6, 20), &parent);
}

TEST (PanelBackdrop, ClickCallsTheCallbackWhenSet)
{
    auto backdrop = makePanelBackdrop();
    ASSERT_NE (backdrop, nullptr);
    backdrop->setBounds (0, 0, 50, 50);

    // With onClick unset, a press must do nothing and must not fail.
    backdrop->mouseDown (uitest::mouseEvent (*backdrop, { 5.0f, 5.0f })); // no callback: nothing

    int clicks = 0;
    backdrop->onClick = [&clicks] { ++clicks; };
    backdrop->mouseDown (uitest::mouseEvent (*backdrop, { 5.0f, 5.0f }));
    EXPECT_EQ (clicks, 1);
    // An alpha of 0 at (10, 10) shows the backdrop only catches clicks and is never seen.
    EXPECT_EQ (uitest::render (*backdrop).getPixelAt (10, 10).getAlpha(), 0) << "paints nothing";
}
