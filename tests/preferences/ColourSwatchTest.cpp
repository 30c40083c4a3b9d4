/*
 * Tests ColourSwatch in three ways. It must paint its colour and survive very small sizes. A
 * mouse-down must open a CallOutBox holding a ColourSelector, placed under the component with id
 * "tessaron.contentRoot" when that is an ancestor and on the desktop otherwise. Each selector
 * change must reach onChange and the swatch's colour field. The two helpers search only direct
 * children, so they find a box placed straight into the root and a selector placed straight into
 * the box. The tests that need a real window skip when uitest::hasDisplay reports none.
 */
#include "preferences/ColourSwatch.h"

#include "PreferenceTestRig.h"

#include <gtest/gtest.h>

using tessaron::test::PreferenceTestBase;

namespace
{
    // Returns the first direct child of parent that is a CallOutBox, or null. Grandchildren are
    // not searched, so a box opened under page instead of root would not be found.
    juce::CallOutBox* findBox (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
            if (auto* box = dynamic_cast<juce::CallOutBox*> (child))
                return box;
        return nullptr;
    }

    // Same one-level search as findBox, for the ColourSelector inside an open box.
    juce::ColourSelector* findSelector (juce::Component& box)
    {
        for (auto* child : box.getChildren())
            if (auto* selector = dynamic_cast<juce::ColourSelector*> (child))
                return selector;
        return nullptr;
    }

    using ColourSwatchTest = PreferenceTestBase;
}

TEST_F (ColourSwatchTest, PaintsTheColourAndSurvivesTinySizes)
{
    ColourSwatch swatch;
    swatch.colour = juce::Colour (0xff2080c0);
    swatch.setSize (60, 30);
    const auto image = uitest::render (swatch);
    // (30, 15) is the centre of the 60 by 30 swatch. The pixel is compared with uitest::near
    // rather than exact equality.
    EXPECT_TRUE (uitest::near (image.getPixelAt (30, 15), swatch.colour));

    // The 2 by 2 and 1 by 40 sizes are rendered. The 0 by 0 size is only set, because the render
    // step is skipped whenever the width is 0.
    for (const auto size : { juce::Point<int> (2, 2), juce::Point<int> (1, 40), juce::Point<int> (0, 0) })
    {
        swatch.setSize (size.x, size.y);
        if (size.x > 0)
            uitest::render (swatch);
    }
}

// A stand-in for the editor's scaled content root, which the swatch finds by its id.
TEST_F (ColourSwatchTest, OpensItsBoxInsideTheContentRootAndReportsEveryChange)
{
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "needs a display";

    const auto lookAndFeel = getSharedLookAndFeel();
    juce::Component window, root, page;
    // root fills the 700 by 500 window and page is offset by (40, 60) inside it, so the swatch
    // sits two levels below the component carrying this id.
    root.setComponentID ("tessaron.contentRoot");
    window.setSize (700, 500);
    root.setBounds (0, 0, 700, 500);
    page.setBounds (40, 60, 596, 400);
    window.addAndMakeVisible (root);
    root.addAndMakeVisible (page);

    ColourSwatch swatch;
    // Alpha 0x80 here: the selector should open with the same RGB at full alpha, while the swatch
    // keeps this translucent value until a change arrives.
    swatch.colour = juce::Colour (0x80336699);
    swatch.setBounds (128, 42, 460, 30);
    page.addAndMakeVisible (swatch);
    window.addToDesktop (0);
    window.setVisible (true);

    std::vector<juce::Colour> reported;
    swatch.onChange = [&] (juce::Colour c) { reported.push_back (c); };

    // mouseDown is called directly with a synthetic event at (10, 10). The box appears later, so
    // the test waits until root holds it as a direct child.
    swatch.mouseDown (uitest::mouseEvent (swatch, { 10.0f, 10.0f }));
    uitest::waitFor ([&] { return findBox (root) != nullptr; });

    auto* box = findBox (root);
    ASSERT_NE (box, nullptr) << "the box is a child of the content root";
    auto* selector = findSelector (*box);
    ASSERT_NE (selector, nullptr);
    EXPECT_EQ (selector->getCurrentColour(), juce::Colour (0xff336699)) << "opens opaque";
    // The selector is 200 by 260 whatever the swatch's own 460 by 30 bounds are.
    EXPECT_EQ (selector->getWidth(), 200);
    EXPECT_EQ (selector->getHeight(), 260);
    EXPECT_TRUE (reported.empty()) << "opening reports nothing";
    EXPECT_EQ (swatch.colour, juce::Colour (0x80336699));

    const juce::Colour steps[] { juce::Colour (0xff112233), juce::Colour (0xff445566), juce::Colour (0xff778899) };
    for (const auto c : steps)
    {
        selector->setCurrentColour (c);
        // Each step waits for its own report before the next colour is set. A swatch that reported
        // only the final colour would leave one entry and fail the size check below.
        uitest::waitFor ([&] { return ! reported.empty() && reported.back() == c; });
    }

    ASSERT_EQ (reported.size(), 3u) << "each change, not only the last";
    EXPECT_EQ (reported[0], steps[0]);
    EXPECT_EQ (swatch.colour, steps[2]);

    // The whole root, box included, is painted over the panel background and saved under
    // "prefs-colour-box".
    juce::Image image (juce::Image::ARGB, root.getWidth(), root.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (Theme::panelBackground));
        root.paintEntireComponent (g, true);
    }
    uitest::savePng (image, "prefs-colour-box");

    // Dismissal is also asynchronous, so the window leaves the desktop only after the box has gone
    // from root.
    box->dismiss();
    uitest::waitFor ([&] { return findBox (root) == nullptr; });
    EXPECT_EQ (findBox (root), nullptr);
    window.removeFromDesktop();
}

TEST_F (ColourSwatchTest, OutsideAContentRootTheBoxGoesOnTheDesktopAndMayOutliveTheSwatch)
{
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "needs a display";

    // With no content-root ancestor, the opened box shows up as an extra desktop component, which
    // the count taken below detects.
    auto swatch = std::make_unique<ColourSwatch>();
    swatch->setBounds (100, 100, 40, 20);
    swatch->addToDesktop (0);
    swatch->setVisible (true);
    int calls = 0;
    swatch->onChange = [&] (juce::Colour) { ++calls; };

    const auto boxesBefore = juce::Desktop::getInstance().getNumComponents();
    swatch->mouseDown (uitest::mouseEvent (*swatch, { 5.0f, 5.0f }));
    uitest::waitFor ([&] { return juce::Desktop::getInstance().getNumComponents() > boxesBefore; });

    juce::CallOutBox* box = nullptr;
    // Keeps the last CallOutBox found among all desktop components.
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* b = dynamic_cast<juce::CallOutBox*> (juce::Desktop::getInstance().getComponent (i)))
            box = b;
    ASSERT_NE (box, nullptr);
    auto* selector = findSelector (*box);
    ASSERT_NE (selector, nullptr);

    // The swatch is destroyed while its box stays open. A later selector change must not reach
    // onChange, whose lambda holds calls by reference.
    swatch.reset();
    selector->setCurrentColour (juce::Colour (0xff010203));
    uitest::pumpMessages (100);
    EXPECT_EQ (calls, 0);

    // The 300 ms of message pumping lets the dismissal finish before the test returns.
    box->dismiss();
    uitest::pumpMessages (300);
}
