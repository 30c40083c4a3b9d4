// A new UI scale, chosen in the Display tab, keeps the editor and the window round it on the
// display: in a host's window and in the program's own.

#include "EditorFixture.h"

#include "editor/EditorLayout.h"
#include "preferences/PreferencePanel.h"

#include <string>
#include <vector>

namespace
{
    /** A window that holds the editor as its content and notes, at each change of its size,
        the minimum its native window was handed with that change. */
    struct WatchedWindow : juce::DocumentWindow
    {
        WatchedWindow() : juce::DocumentWindow ("Tessaron host", juce::Colours::black, 0) {}

        void resized() override
        {
            // The native window has just been asked for this size, with the limits its
            // constrainer held: a window manager keeps it to them.
            if (auto* peer = getPeer())
                if (auto* limits = peer->getConstrainer())
                    if (getWidth() < limits->getMinimumWidth() || getHeight() < limits->getMinimumHeight())
                        belowTheirMinimum.push_back (getBounds().toString().toStdString() + " with a minimum of "
                                                     + std::to_string (limits->getMinimumWidth()) + " x "
                                                     + std::to_string (limits->getMinimumHeight()));

            juce::DocumentWindow::resized();
        }

        std::vector<std::string> belowTheirMinimum;
    };

    std::string sizeOf (const juce::Component& c)
    {
        return std::to_string (c.getWidth()) + " x " + std::to_string (c.getHeight());
    }
}

struct EditorUiScale : EditorFixture
{
    /** The editor of a processor built as the wrapper builds it, in a window on the display. */
    TessaronAudioProcessorEditor& openInWindow (juce::AudioProcessor::WrapperType wrapper, bool nativeTitleBar)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        processor = std::make_unique<TessaronAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        auto& e = open();
        window = std::make_unique<WatchedWindow>();
        window->setUsingNativeTitleBar (nativeTitleBar);
        window->setResizable (true, false);
        window->setResizeLimits (1, 1, 10000, 10000);
        window->setContentNonOwned (&e, true);
        window->setTopLeftPosition (100, 100);
        window->setVisible (true);
        uitest::pumpMessages (300);
        return e;
    }

    void choose (TessaronAudioProcessorEditor& e, float scale)
    {
        if (e.getPreferencePanel() == nullptr)
            e.togglePreferences();
        ASSERT_NE (e.getPreferencePanel(), nullptr);
        e.getPreferencePanel()->lookTab.uiScaleBox.setSelectedId (LookTab::idForUiScale (scale), juce::sendNotificationSync);
        uitest::pumpMessages (100);
    }

    void TearDown() override
    {
        if (window != nullptr)
            window->clearContentComponent();
        window.reset();
        EditorFixture::TearDown();
    }

    std::unique_ptr<WatchedWindow> window;
};

TEST_F (EditorUiScale, InAHostTheRescaledSizeStaysWithinTheDisplay)
{
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "needs a display";

    // With no window manager the host's window adds nothing round the editor: the room is the
    // display's whole user area, whatever its size.
    writeSettings ({ { "editorWidth", 1300 }, { "editorHeight", 730 } });
    auto& e = openInWindow (juce::AudioProcessor::wrapperType_VST3, true);
    const auto room = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    ASSERT_EQ (sizeOf (e), "1300 x 730");
    ASSERT_TRUE (EditorLayout::uiScaleFits (1.5f, { room.getWidth(), room.getHeight() })) << "a display too small for 150 %";

    // Each scale takes the size the editor had at the scale before, rescaled, and cuts each
    // side that does not fit to the room. On 1920 x 1080: 1950 x 1095 does not fit at 150 %
    // and takes the whole room; at 100 % again the room at 150 % less a third is left.
    juce::Point<int> expected { 1300, 730 };
    float scale = 1.0f;

    for (const auto next : { 1.5f, 1.0f, 1.25f, 0.75f, 1.0f })
    {
        SCOPED_TRACE (next);
        const auto unscaled = (expected.toFloat() / scale).roundToInt();
        expected = { juce::jmin (juce::roundToInt ((float) unscaled.x * next), room.getWidth()),
                     juce::jmin (juce::roundToInt ((float) unscaled.y * next), room.getHeight()) };
        scale = next;

        choose (e, next);
        EXPECT_FLOAT_EQ (e.getUiScale(), next);
        EXPECT_EQ (sizeOf (e), std::to_string (expected.x) + " x " + std::to_string (expected.y));
        EXPECT_TRUE (room.withZeroOrigin().contains (e.getLocalBounds()));
    }
}

TEST_F (EditorUiScale, TheProgramsWindowTakesTheNewMinimumBeforeTheNewSize)
{
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "needs a display";

    // The standalone program's window: the editor switches it to the native title bar and keeps
    // the native window's limits at its own. At 150 % the smallest editor is 1650 x 900.
    writeSettings ({ { "uiScale", 1.5 } });
    auto& e = openInWindow (juce::AudioProcessor::wrapperType_Standalone, false);
    ASSERT_TRUE (uitest::waitFor ([&] { return window->isUsingNativeTitleBar(); }));
    ASSERT_EQ (sizeOf (*window), "1650 x 900");

    // From the smallest editor at one scale to the smallest at the next, down and up.
    struct Step { float scale; std::string size; };
    for (const auto& step : { Step { 1.0f, "1100 x 600" }, Step { 0.5f, "550 x 300" },
                              Step { 1.25f, "1375 x 750" }, Step { 0.75f, "825 x 450" } })
    {
        SCOPED_TRACE (step.scale);
        choose (e, step.scale);
        EXPECT_EQ (sizeOf (*window), step.size);
    }

    EXPECT_TRUE (window->belowTheirMinimum.empty()) << window->belowTheirMinimum.front();
}
