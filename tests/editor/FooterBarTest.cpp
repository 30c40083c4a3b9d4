/*
 * Tests a footer bar built over a real processor and two recording visualisers. They check that it
 * starts from the processor's state, and that clicks, menus and hovers reach the callbacks, the
 * visualisers, the parameters and the hint manager. They also check that output parameters changed
 * on another thread reach the buttons only through the footer's timer, with no allocation or lock,
 * and they save pictures of its states. The fixture wires every callback into vectors that the
 * tests read back afterwards. It puts the footer on the desktop only when a display exists, and
 * tests that need real mouse events skip otherwise.
 */
#include "BarTestSupport.h"

#include "core/DisplayStateKeys.h"
#include "editor/FooterBar.h"
#include "support/AllocationCounter.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
    // Builds one footer per test over its own processor, its two visualisers and a hint manager.
    // Members are built in the order they are declared and destroyed in reverse, so the theme
    // guard outlives everything the footer touches.
    struct FooterFixture : ::testing::Test
    {
        FooterFixture()
        {
            // The theme is set before the footer exists, so the footer is built under theme 2;
            // Pictures later switches to theme 1 and calls applyTheme itself.
            setTheme (2);
            footer = std::make_unique<FooterBar> (processor, processor.parameters, &spectrum, &scope);
            // Tests click at y 14 inside this 52-pixel height and place x from each button's own
            // width, so they do not depend on where the layout puts the buttons.
            footer->setBounds (0, 0, 1076, 52);

            // This is what the log shows once the pointer leaves every control; several tests end
            // by checking that it comes back.
            hints.defaultContent = { "HOVER", "To see tooltips" };
            // Every change is counted as well as logged: MidHintChangesOnceAtFortyPercent expects
            // exactly three of them for one sweep.
            hints.setOnChange ([this] (const HintManager::HintContent& c)
                               {
                                   ++notifications;
                                   log (c.gesture, c.text);
                               });
            // The hint manager is handed over only after its default and its listener are set, so
            // the first change is already logged.
            footer->setHintManager (&hints);

            footer->onChannelModeChanged = [this] (int m) { channelModes.push_back (m); };
            footer->onViewModeChanged = [this] (int m) { viewModes.push_back (m); };
            footer->onGhostVisibleChanged = [this] (bool v) { ghostShown.push_back (v); };
            footer->onListenChanged = [this] (bool v) { listens.push_back (v); };
            footer->onReferencePanelToggled = [this] (bool v) { panels.push_back (v); };
            footer->onFreezeChanged = [this] (bool v) { freezes.push_back (v); };
            // The four waterfall callbacks share one vector, tagged 4 to 7, so a test can check
            // the order across them; the reassign flag is stored as 1 or 0.
            footer->onWaterfallFftChanged = [this] (int i) { waterfall.push_back ({ 4, i }); };
            footer->onWaterfallColourSchemeChanged = [this] (int i) { waterfall.push_back ({ 5, i }); };
            footer->onWaterfallSpeedChanged = [this] (int i) { waterfall.push_back ({ 6, i }); };
            footer->onWaterfallReassignChanged = [this] (bool on) { waterfall.push_back ({ 7, on ? 1 : 0 }); };

            // Without a display the footer stays off the desktop, and every test that starts with
            // NEEDS_DISPLAY skips.
            onScreen = uitest::hasDisplay();

            if (onScreen)
            {
                footer->setOpaque (true);
                // A temporary desktop window gives the footer a peer, so the bartest mouse helpers
                // act on a real window.
                footer->addToDesktop (juce::ComponentPeer::windowIsTemporary);
                footer->setVisible (true);
                uitest::pumpMessages (50);
                bartest::leave (*footer); // the pointer may still rest where an earlier test left it
            }
        }

        // The footer is reset in the body, before any member is destroyed, while the processor,
        // visualisers and hint manager it was given still exist.
        ~FooterFixture() override
        {
            footer.reset();
        }

        // Returns the normalised value, 0 to 1; the tests read anything at or above 0.5 as on.
        float parameter (const char* id) { return processor.parameters.getParameter (id)->getValue(); }

        uitest::ThemeGuard guard;
        bartest::QuietProcessorHome quiet;
        TessaronAudioProcessor processor;
        bartest::RecordingVisualiser spectrum, scope;
        HintManager hints;
        bartest::HintLog log;
        int notifications = 0;
        std::vector<int> channelModes, viewModes;
        std::vector<bool> ghostShown, listens, panels, freezes;
        std::vector<std::pair<int, int>> waterfall;
        std::unique_ptr<FooterBar> footer;
        bool onScreen = false;
    };

// A plain if statement, so it must open a test's body; a skip returns from the test before
// anything below it runs.
#define NEEDS_DISPLAY() if (! onScreen) GTEST_SKIP() << "needs a display"
}

TEST_F (FooterFixture, StartsFromTheProcessorsState)
{
    EXPECT_EQ (footer->getViewMode(), 0);
    EXPECT_EQ (footer->channelPill.getSelectedIndex(), 0);
    EXPECT_EQ (footer->referenceButton.getButtonText(), "REF  NO SOURCE");
    EXPECT_TRUE (footer->primaryButton.getToggleState());
    EXPECT_TRUE (footer->primaryButton.secondaryState) << "output on";
    EXPECT_TRUE (footer->ghostButton.getToggleState());
    EXPECT_TRUE (footer->sharpButton.getToggleState());
    // In the spectrum view, mode 0, the hold button is visible; the vertical scale pill belongs to
    // the scope view only.
    EXPECT_FALSE (footer->holdButton.isVisible() == false);
    EXPECT_FALSE (footer->verticalScalePill.isVisible());
    EXPECT_EQ (footer->spectralButton.accent, Theme::accentGreen);

    // A second footer over changed state takes it over and passes it to both views.
    processor.setSecondaryVisible (false);
    // Built after these two changes, the second footer must read them at construction. The
    // secondary trace is hidden, so that button's toggle is off and both views hide it. Primary
    // output is off, so the primary button's speaker flag, secondaryState, is off while the
    // secondary's stays on.
    processor.parameters.getParameter ("outputPrimaryEnable")->setValueNotifyingHost (0.0f);
    bartest::RecordingVisualiser s2, o2;
    FooterBar second (processor, processor.parameters, &s2, &o2);
    EXPECT_FALSE (second.secondaryButton.getToggleState());
    EXPECT_FALSE (second.primaryButton.secondaryState);
    EXPECT_TRUE (second.secondaryButton.secondaryState);
    EXPECT_FALSE (s2.secondaryVisible);
    EXPECT_FALSE (o2.secondaryVisible);
    EXPECT_TRUE (o2.primaryVisible);
}

// Index 3 is L+R. The secondary button is hidden, but its bounds and the reference button's x stay
// put, so nothing in the bar shifts.
TEST_F (FooterFixture, MonoModeHidesTheSecondaryButtonButKeepsItsSlot)
{
    NEEDS_DISPLAY();
    const auto secondaryBounds = footer->secondaryButton.getBounds();
    const auto refX = footer->referenceButton.getX();

    ASSERT_TRUE (bartest::chooseFromMenu (footer->channelPill, 3));
    EXPECT_EQ (channelModes, std::vector<int> { 3 });
    EXPECT_TRUE (footer->monoMode);
    EXPECT_FALSE (footer->secondaryButton.isVisible());
    EXPECT_EQ (footer->secondaryButton.getBounds(), secondaryBounds);
    EXPECT_EQ (footer->referenceButton.getX(), refX);
    EXPECT_EQ (footer->primaryButton.getButtonText(), "L+R  ");
    EXPECT_EQ (footer->secondaryButton.getButtonText(), "SIDE ");
    EXPECT_FALSE (spectrum.secondaryVisible);
    EXPECT_FALSE (scope.secondaryVisible);
    EXPECT_EQ (spectrum.channelMode, 3);
    EXPECT_EQ ((int) processor.getDisplayState()[DisplayStateKeys::channelMode], 3);
    // Only the views hide the secondary trace; the processor keeps the button's own choice for
    // when another mode comes back.
    EXPECT_TRUE (processor.isSecondaryVisible()) << "the button's own state is kept";

    // Back in M/S the trace follows the button again.
    ASSERT_TRUE (bartest::chooseFromMenu (footer->channelPill, 0));
    EXPECT_TRUE (footer->secondaryButton.isVisible());
    EXPECT_TRUE (spectrum.secondaryVisible);
    EXPECT_TRUE (scope.secondaryVisible);
    EXPECT_EQ (footer->primaryButton.getButtonText(), "MID  ");

    // With the trace switched off, leaving L+R keeps it off.
    bartest::click (footer->secondaryButton, { footer->secondaryButton.getWidth() - 8.0f, 14.0f });
    EXPECT_FALSE (footer->secondaryButton.getToggleState());
    ASSERT_TRUE (bartest::chooseFromMenu (footer->channelPill, 3));
    // L+R, then L/R: the secondary trace stays off because the button is off, and the button is
    // now named RIGHT.
    ASSERT_TRUE (bartest::chooseFromMenu (footer->channelPill, 1));
    EXPECT_FALSE (spectrum.secondaryVisible);
    EXPECT_EQ (footer->secondaryButton.getButtonText(), "RIGHT");
    // Each menu choice is reported, including a return to a mode used before.
    EXPECT_EQ (channelModes, (std::vector<int> { 3, 0, 3, 1 }));
}

TEST_F (FooterFixture, ModifierClickOrSpeakerZoneFlipsTheOutputNotTheTrace)
{
    NEEDS_DISPLAY();
    auto& mid = footer->primaryButton;
    const auto main = juce::Point<float> (mid.getWidth() - 8.0f, 14.0f);

    // Shift or Alt anywhere, or any click in the speaker zone at x 8, flips the output parameter
    // and leaves the trace alone.
    const std::pair<juce::Point<float>, juce::ModifierKeys> presses[] = {
        { main, juce::ModifierKeys::shiftModifier },
        { main, juce::ModifierKeys::altModifier },
        { { 8.0f, 14.0f }, {} },                            // the speaker zone
        { { 8.0f, 14.0f }, juce::ModifierKeys::shiftModifier },
    };

    for (const auto& [pos, mods] : presses)
    {
        const auto before = parameter ("outputPrimaryEnable");
        bartest::click (mid, pos, mods);
        const auto after = parameter ("outputPrimaryEnable");
        // Compared as on or off at 0.5, because the parameter is normalised.
        EXPECT_NE (before >= 0.5f, after >= 0.5f) << pos.toString();
        EXPECT_EQ (mid.secondaryState, after >= 0.5f) << "the speaker icon follows at once";
        EXPECT_TRUE (mid.getToggleState());
        EXPECT_TRUE (spectrum.primaryVisible);
        // Only the primary output moves; the secondary parameter stays at its starting 1.
        EXPECT_FLOAT_EQ (parameter ("outputSecondaryEnable"), 1.0f);
    }

    // A plain click outside the zone shows or hides the trace only.
    const auto output = parameter ("outputPrimaryEnable");
    bartest::click (mid, main);
    EXPECT_FALSE (mid.getToggleState());
    EXPECT_FALSE (spectrum.primaryVisible);
    EXPECT_FALSE (scope.primaryVisible);
    EXPECT_FALSE (processor.isPrimaryVisible());
    EXPECT_FLOAT_EQ (parameter ("outputPrimaryEnable"), output);

    // The secondary button drives its own parameter.
    bartest::click (footer->secondaryButton, { 8.0f, 14.0f });
    EXPECT_FLOAT_EQ (parameter ("outputSecondaryEnable"), 0.0f);
    EXPECT_FALSE (footer->secondaryButton.secondaryState);
}

// While no reference is available, GHOST is disabled, both ghost traces are hidden and the change
// is reported as false.
TEST_F (FooterFixture, GhostNeedsAReference)
{
    NEEDS_DISPLAY();
    auto& ghost = footer->ghostButton;

    footer->setReferenceAvailable (false);
    EXPECT_FALSE (ghost.isEnabled());
    EXPECT_FALSE (spectrum.ghostVisible);
    EXPECT_FALSE (scope.ghostVisible);
    EXPECT_EQ (ghostShown.back(), false);

    // Clicks on the disabled button, in the centre and in the speaker zone, change neither its
    // toggle nor the listen state.
    bartest::clickCentre (ghost);
    bartest::click (ghost, { 8.0f, 14.0f });
    EXPECT_TRUE (ghost.getToggleState());
    EXPECT_TRUE (listens.empty());

    footer->setReferenceAvailable (true);
    EXPECT_TRUE (spectrum.ghostVisible);
    // The reference button's secondaryState turns on with availability.
    EXPECT_TRUE (footer->referenceButton.secondaryState);

    bartest::click (ghost, { ghost.getWidth() - 8.0f, 14.0f });
    EXPECT_FALSE (ghost.getToggleState());
    EXPECT_FALSE (spectrum.ghostVisible);
    EXPECT_EQ (ghostShown.back(), false);

    // Shift or Alt on GHOST does nothing; its speaker zone listens.
    bartest::click (ghost, { ghost.getWidth() - 8.0f, 14.0f }, juce::ModifierKeys::shiftModifier);
    EXPECT_FALSE (ghost.getToggleState());
    EXPECT_TRUE (listens.empty());
    bartest::click (ghost, { 8.0f, 14.0f });
    EXPECT_EQ (listens, std::vector<bool> { true });
    EXPECT_TRUE (ghost.secondaryState);

    // Available again: the trace comes back only when GHOST is on.
    footer->setReferenceAvailable (false);
    footer->setReferenceAvailable (true);
    EXPECT_FALSE (spectrum.ghostVisible);
    footer->setGhostToggleState (true);
    EXPECT_TRUE (spectrum.ghostVisible);
}

// The primary button's hint depends on where the pointer is across it: left of 40 % of its width
// it offers muting, right of that it offers showing or hiding the trace.
TEST_F (FooterFixture, MidHintChangesOnceAtFortyPercent)
{
    NEEDS_DISPLAY();
    auto& mid = footer->primaryButton;
    bartest::leave (*footer);
    const auto start = log.shown.size();
    const auto startNotifications = notifications;
    std::optional<int> changedAt;

    // The sweep runs from the right edge leftwards one pixel at a time, at pixel centres, and
    // notes the first x that shows the muting hint.
    for (int x = mid.getWidth() - 1; x >= 0; --x)
    {
        bartest::mouseAt (mid, { (float) x + 0.5f, 14.0f });

        if (! changedAt && log.last().first == "CLICK | KEY Shift+1")
            changedAt = x;
    }

    const std::vector<std::pair<juce::String, juce::String>> expected {
        { "CLICK | KEY 1", "Show / hide display" },
        { "CLICK | KEY Shift+1", "Mute / unmute audio" } };
    // Exactly two hints since the start: the trace hint on entry, then the mute hint once; no
    // flicker back and forth.
    EXPECT_EQ (std::vector (log.shown.begin() + (long) start, log.shown.end()), expected);
    ASSERT_TRUE (changedAt.has_value());
    // The change is at the first centre left of 40 %. With a width of 100 the limit is 40: x 39
    // has its centre at 39.5, under 40, and x 40 at 40.5, so changedAt is 39.
    EXPECT_LT ((float) *changedAt + 0.5f, 0.4f * (float) mid.getWidth());
    EXPECT_GE ((float) *changedAt + 1.5f, 0.4f * (float) mid.getWidth());
    EXPECT_EQ (notifications - startNotifications, 3) << "one push on entry, one push and one removal at the change";

    bartest::leave (*footer);
    EXPECT_EQ (log.last(), std::make_pair (juce::String ("HOVER"), juce::String ("To see tooltips")));
}

TEST_F (FooterFixture, FixedHintsFollowTheControl)
{
    NEEDS_DISPLAY();
    // Each control has one fixed gesture and text, read with the pointer at 6, 14 after leaving
    // the bar.
    const std::tuple<juce::Component*, const char*, const char*> cases[] = {
        { &footer->viewPill, "CLICK | KEY V", "Spectrum  |  Oscilloscope  |  Waterfall" },
        { &footer->channelPill, "CLICK | KEY Tab", "M/S  |  L/R  |  Transient  |  L+R" },
        { &footer->referenceButton, "CLICK | KEY B", "Reference panel  |  Load a file to compare" },
        { &footer->freezeButton, "CLICK | KEY Z", "Freeze / resume display" },
        { &footer->holdButton, "CLICK | KEY H", "Infinite peak hold" },
        { &footer->lufsButton, "CLICK", "LUFS loudness meter  |  maximize coach" },
        { &footer->stereoButton, "CLICK", "Stereo metering panel" },
        { &footer->ghostButton, "CLICK | KEY R", "Listen to the reference  |  CTRL toggles" },
    };

    for (const auto& [control, gesture, text] : cases)
    {
        bartest::leave (*footer);
        bartest::mouseAt (*control, { 6.0f, 14.0f });
        EXPECT_EQ (log.last(), std::make_pair (juce::String (gesture), juce::String (text)));
    }

    // Once a reference is available the reference button's hint text changes; its gesture stays
    // the same.
    footer->setReferenceAvailable (true);
    bartest::leave (*footer);
    bartest::mouseAt (footer->referenceButton, { 6.0f, 14.0f });
    EXPECT_EQ (log.last().second, "Reference panel  |  Source, file, loop");

    // Moving from a control onto the bar's own background removes the hint.
    bartest::mouseAt (*footer, { (float) footer->getWidth() - 300.0f, 2.0f });
    EXPECT_EQ (log.last().first, "HOVER");
}

TEST_F (FooterFixture, ViewPillShowsEachViewsControls)
{
    NEEDS_DISPLAY();
    // Entering the scope applies the vertical scale pill's factor, 0.75 at the start, to the
    // scope.
    ASSERT_TRUE (bartest::chooseFromMenu (footer->viewPill, 1));
    EXPECT_EQ (footer->getViewMode(), 1);
    EXPECT_FLOAT_EQ (scope.verticalScale, 0.75f) << "entering the scope applies the pill's factor";
    EXPECT_TRUE (footer->verticalScalePill.isVisible());
    EXPECT_TRUE (footer->spectralButton.isVisible());
    EXPECT_FALSE (footer->holdButton.isVisible());
    EXPECT_TRUE (footer->channelPill.isVisible());

    // Set directly, so choosing the same view again can show that the pill's factor is not applied
    // a second time.
    scope.verticalScale = 3.0f;
    ASSERT_TRUE (bartest::chooseFromMenu (footer->viewPill, 1));
    EXPECT_EQ (viewModes, (std::vector<int> { 1, 1 })) << "the same view again still reports";
    EXPECT_FLOAT_EQ (scope.verticalScale, 3.0f) << "but changes nothing in the footer";

    ASSERT_TRUE (bartest::chooseFromMenu (footer->timeDivisionPill, 6));
    EXPECT_EQ (scope.timeDivision, 6);
    // Menu index 4 of the vertical scale pill gives a factor of 5.
    ASSERT_TRUE (bartest::chooseFromMenu (footer->verticalScalePill, 4));
    EXPECT_FLOAT_EQ (scope.verticalScale, 5.0f);
    bartest::clickCentre (footer->spectralButton);
    EXPECT_TRUE (scope.spectral);

    // The waterfall view hides the channel pill and both channel buttons and places its own pills
    // right of the freeze button.
    ASSERT_TRUE (bartest::chooseFromMenu (footer->viewPill, 2));
    EXPECT_FALSE (footer->channelPill.isVisible());
    EXPECT_FALSE (footer->primaryButton.isVisible());
    EXPECT_FALSE (footer->secondaryButton.isVisible());
    EXPECT_TRUE (footer->waterfallFftPill.isVisible());
    EXPECT_GT (footer->waterfallFftPill.getX(), footer->freezeButton.getRight());

    ASSERT_TRUE (bartest::chooseFromMenu (footer->waterfallFftPill, 2));
    ASSERT_TRUE (bartest::chooseFromMenu (footer->waterfallSpeedPill, 3));
    ASSERT_TRUE (bartest::chooseFromMenu (footer->waterfallColourPill, 1));
    // In the waterfall view the sharp button reports reassignment; it starts on, so this click
    // reports it off: 7, 0.
    bartest::clickCentre (footer->sharpButton);
    EXPECT_EQ (waterfall, (std::vector<std::pair<int, int>> { { 4, 2 }, { 6, 3 }, { 5, 1 }, { 7, 0 } }));

    ASSERT_TRUE (bartest::chooseFromMenu (footer->viewPill, 0));
    EXPECT_TRUE (footer->holdButton.isVisible());
    bartest::clickCentre (footer->holdButton);
    EXPECT_TRUE (spectrum.peakHold);
    // Freeze reaches both visualisers and is reported once.
    bartest::clickCentre (footer->freezeButton);
    EXPECT_TRUE (spectrum.frozen);
    EXPECT_TRUE (scope.frozen);
    EXPECT_EQ (freezes, std::vector<bool> { true });
}

TEST_F (FooterFixture, ReferenceButtonOpensThePanelAndNamesTheSource)
{
    NEEDS_DISPLAY();
    bartest::clickCentre (footer->referenceButton);
    bartest::clickCentre (footer->referenceButton);
    // Each click toggles the panel and reports it; after two clicks the button is off again.
    EXPECT_EQ (panels, (std::vector<bool> { true, false }));
    EXPECT_FALSE (footer->referenceButton.getToggleState());

    // Setting the panel from outside updates the button but fires no callback, so an echo from the
    // editor does not report again.
    footer->setReferencePanelVisible (true);
    EXPECT_TRUE (footer->referenceButton.getToggleState());
    EXPECT_EQ (panels.size(), 2u) << "setting it fires nothing";

    // The label is ignored while no reference is available.
    footer->setReferenceSourceLabel (1, "LongTrackName");
    EXPECT_EQ (footer->referenceButton.getButtonText(), "REF  NO SOURCE") << "nothing available yet";

    footer->setReferenceAvailable (true);
    footer->setReferenceSourceLabel (1, "LongTrackName");
    // Source 1, a file, shows its name shortened to fit; the accent is blue, and green while
    // playing.
    EXPECT_EQ (footer->referenceButton.getButtonText(), "REF  LongTr...");
    EXPECT_EQ (footer->referenceButton.accent, Theme::interactiveBlue);
    footer->setReferencePlaying (true);
    EXPECT_EQ (footer->referenceButton.accent, Theme::accentGreen);

    // Source 0 shows SIDECHAIN whatever name is passed, with a blue accent, though playing was set
    // and never cleared.
    footer->setReferenceSourceLabel (0, "LongTrackName");
    EXPECT_EQ (footer->referenceButton.getButtonText(), "REF  SIDECHAIN");
    EXPECT_EQ (footer->referenceButton.accent, Theme::interactiveBlue);
}

// An output parameter changed on another thread (host automation on the audio thread)
// neither allocates, locks nor touches the button there; the footer's timer brings it over.
TEST_F (FooterFixture, OutputChangeFromAnotherThreadIsAllocationAndLockFree)
{
    if (! tessaron::test::AllocationCounter::available())
        GTEST_SKIP() << "allocation counter unavailable";

    const juce::String primaryId ("outputPrimaryEnable"), secondaryId ("outputSecondaryEnable"), otherId ("gain");
    // They start at -1, so a thread that never reached its counts fails both checks.
    std::int64_t allocations = -1, locks = -1;

    // The automation thread calls parameterChanged directly for both output ids and for an
    // unrelated one, inside one counting scope; allocations and frees are summed.
    std::thread automation ([&]
    {
        tessaron::test::AllocationCounter::Scope counting;
        footer->parameterChanged (primaryId, 0.0f);
        footer->parameterChanged (secondaryId, 1.0f);
        footer->parameterChanged (otherId, 0.0f);
        allocations = counting.allocations() + counting.frees();
        locks = counting.locks();
    });
    automation.join();

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    // Just after the thread, the icon still shows the old value, so nothing was applied off the
    // message thread.
    EXPECT_TRUE (footer->primaryButton.secondaryState) << "nothing touched off the message thread";

    // Waiting gives the footer's timer the chance to apply the new value on the message thread.
    uitest::waitFor ([this] { return ! footer->primaryButton.secondaryState; });
    EXPECT_FALSE (footer->primaryButton.secondaryState);
    EXPECT_TRUE (footer->secondaryButton.secondaryState);

    // The whole host path: the parameter set on another thread reaches the icon.
    std::thread host ([this] { processor.parameters.getParameter ("outputSecondaryEnable")->setValueNotifyingHost (0.0f); });
    host.join();
    uitest::waitFor ([this] { return ! footer->secondaryButton.secondaryState; });
    EXPECT_FALSE (footer->secondaryButton.secondaryState);
}

TEST_F (FooterFixture, Pictures)
{
    // Each picture must show its change in the control that carries it.
    const auto shot = [this] (const juce::String& name, juce::Component& where, const std::function<void()>& change)
    {
        // resized runs before each render so that layout changes caused by change() are in the
        // second picture.
        footer->resized();
        const auto before = uitest::render (*footer);
        change();
        footer->resized();
        const auto after = uitest::render (*footer);
        uitest::savePng (after, name);
        uitest::savePng (uitest::render (*footer, 2.0f), name + "@2x");

        EXPECT_TRUE (where.isVisible()) << name;
        const auto area = footer->getLocalArea (&where, where.getLocalBounds());
        int changed = 0;

        // Only pixels inside the control named by where count, so a change shown elsewhere on the
        // bar does not pass.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                changed += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;

        EXPECT_GT (changed, 20) << name;
    };

    const std::pair<int, const char*> modes[] = { { 0, "ms" }, { 1, "lr" }, { 2, "trn" }, { 3, "lr-sum" } };
    // Menu results are one-based, mode plus one. Starting on result 4 means each shot really
    // changes the mode: 4 to 1, 1 to 2, 2 to 3, 3 to 4.
    footer->channelPill.onMenuResult (4);

    for (const auto& [mode, name] : modes)
        shot (juce::String ("footer-spectrum-") + name, footer->channelPill,
              [this, m = mode] { footer->channelPill.onMenuResult (m + 1); });

    // Back to M/S, result 1, before the scope shot.
    footer->channelPill.onMenuResult (1);
    shot ("footer-scope-ms-ref-file", footer->timeDivisionPill, [this]
    {
        footer->setReferenceAvailable (true);
        footer->setReferenceSourceLabel (1, "Reference");
        footer->primaryButton.setToggleState (false, juce::dontSendNotification);
        footer->setReferencePanelVisible (true);
        footer->setViewMode (1);
    });

    shot ("footer-waterfall-ref-playing", footer->waterfallFftPill, [this]
    {
        footer->setReferencePlaying (true);
        footer->setListening (true);
        footer->setViewMode (2);
    });

    footer->setViewMode (0);
    // Source 0 with no name, so the next shot shows the sidechain reference.
    footer->setReferenceSourceLabel (0, {});
    shot ("footer-spectrum-ms-ref-sidechain", footer->stereoButton, [this]
    {
        footer->stereoButton.setToggleState (true, juce::dontSendNotification);
    });

    shot ("footer-spectrum-light", *footer, [this]
    {
        setTheme (1);
        footer->applyTheme();
    });
    const auto light = uitest::render (*footer);
    // Under theme 1, more than half of the bar must be the window background colour.
    EXPECT_GT (uitest::countPixels (light, juce::Colour (Theme::windowBackground)), light.getWidth() * light.getHeight() / 2);
}
