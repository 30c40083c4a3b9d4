// The side column's divider dragged by the X server's pointer, in the one-pixel steps a slow
// hand makes.

#include "ShellTestSupport.h"

namespace
{
    struct EditorPointer : OnScreenEditor
    {
        void SetUp() override
        {
            if (! uitest::hasDisplay())
                GTEST_SKIP() << "needs a display";
            ASSERT_TRUE (uitest::xdotool ({ "version" })) << "xdotool is missing (scripts/common.sh installs it)";
        }
    };

    /** Counts the releases of a mouse button over a component. */
    struct ReleaseCount : juce::MouseListener
    {
        void mouseUp (const juce::MouseEvent&) override { ++count; }
        int count = 0;
    };
}

TEST_F (EditorPointer, TheSideColumnFollowsASlowDragAtEveryScale)
{
    writeSettings ({ { "meteringVisible", true } });
    auto& e = openOnScreen();
    e.setTopLeftPosition (0, 0);
    ASSERT_TRUE (e.isMeteringVisible());

    ReleaseCount releases;
    e.divider.addMouseListener (&releases, false);
    constexpr int travel = 40;

    for (const float scale : { 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE ("scale " + juce::String (scale));
        e.setUiScale (scale);
        uitest::pumpMessages (100);
        ASSERT_TRUE (e.divider.isShowing());

        const auto start = e.divider.getScreenBounds().getCentre();
        const auto widthBefore = e.getMeteringPanelWidth();
        const auto releasesBefore = releases.count;

        // One motion event a pixel, to the left, which widens the column.
        juce::StringArray gesture { "mousemove", juce::String (start.x), juce::String (start.y), "sleep", "0.2", "mousedown", "1" };
        for (int step = 1; step <= travel; ++step)
            gesture.addArray ({ "mousemove", juce::String (start.x - step), juce::String (start.y), "sleep", "0.02" });
        gesture.addArray ({ "mouseup", "1" });
        ASSERT_TRUE (uitest::xdotool (gesture));
        ASSERT_TRUE (uitest::waitFor ([&] { return releases.count > releasesBefore; })) << "the release never arrived";

        EXPECT_NEAR (e.getMeteringPanelWidth() - widthBefore, travel / scale, 1.0);
    }

    e.divider.removeMouseListener (&releases);
}
