/*
 * Drives the editor's preferences window and calibration panel the way a user would, then reads
 * the result off the views, the stored settings, the processor and rendered pixels. Each test
 * opens an editor through the fixture, opens a panel with togglePreferences or
 * toggleCalibrationPanel, and changes its controls with synchronous notifications so every change
 * lands before the next line. Cancel puts the views back as they were at opening, and Save writes
 * the settings. Either way the panel is hidden at once but stays in the editor's slot until the
 * message loop deletes it, so tests watch it through a SafePointer and wait for it to go. Several
 * tests then check that late messages, repeated toggles and a destroyed editor leave the next
 * panel alone.
 */
#include "EditorFixture.h"

#include "editor/EditorLayout.h"
#include "preferences/CalibrationPanel.h"
#include "preferences/PreferencePanel.h"
#include "ui/SettingsAccessors.h"
#include "ui/Theme.h"

#include <functional>

namespace
{
    using editortest::drawnWaterfallLevels;
    using editortest::feedUntilDrawn;
    using Overlay = TessaronAudioProcessorEditor::Overlay;

    // Flattens every stored property into one string, so two snapshots compare equal only when no
    // key or value changed between them. It gives an empty string when the settings can't be
    // opened.
    juce::String settingsText()
    {
        ScopedSettings settings;
        return settings ? settings->getAllProperties().getDescription() : juce::String();
    }

    // The position among the parent's children, where a higher index is painted in front, or -1
    // for a component with no parent. Comparing two results gives their z-order.
    int indexInParent (juce::Component& c)
    {
        return c.getParentComponent() != nullptr ? c.getParentComponent()->getIndexOfChildComponent (&c) : -1;
    }

    /** A click's action at once: triggerClick() would wait for the message loop, which also
        delivers the deletion these tests watch for. */
    void press (juce::Button& button)
    {
        // A fatal assertion here ends only this helper, not the calling test, so a button without
        // an action is reported and then simply not pressed.
        ASSERT_TRUE (button.onClick);
        button.onClick();
    }

    /** Pixel of the editor's own background, left of the views' 12 px margin. */
    juce::Colour marginPixel (TessaronAudioProcessorEditor& e)
    {
        // x = 4 falls inside the 12 px margin and the row is the vertical middle, so the sample
        // shows the editor's own background rather than a view.
        return uitest::render (e).getPixelAt (4, e.getHeight() / 2);
    }
}

//==============================================================================
struct EditorPreferences : EditorFixture
{
    // Opens the window through the editor's own toggle and returns the panel the editor now holds
    // in its slot.
    PreferencePanel& openWindow (TessaronAudioProcessorEditor& e)
    {
        e.togglePreferences();
        auto* window = e.getPreferencePanel();
        EXPECT_NE (window, nullptr);
        return *window;
    }
};

// At opening the backdrop must cover the whole content root behind the window, and the window must
// start on tab 0. Pressing SETTINGS again, or clicking the backdrop, must cancel.
TEST_F (EditorPreferences, OpensOverTheBackdropAlwaysOnAnalyzerAndTogglesClosed)
{
    auto& e = open();
    auto& window = openWindow (e);

    auto* backdrop = e.getBackdrop();
    ASSERT_NE (backdrop, nullptr);
    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (backdrop->isVisible());
    EXPECT_EQ (window.getParentComponent(), &e.getContentRoot());
    EXPECT_EQ (backdrop->getParentComponent(), &e.getContentRoot());
    // The backdrop must sit below the window in z-order, so it catches clicks everywhere except on
    // the window.
    EXPECT_LT (indexInParent (*backdrop), indexInParent (window));
    EXPECT_EQ (backdrop->getBounds(), e.getContentRoot().getLocalBounds());
    // 1100 - 628 = 472, so the 620 px wide window ends at 1092, 8 px inside the right edge of the
    // 1100 px content root.
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (1100 - 628, 36, 620, 550));
    EXPECT_EQ (window.getCurrentTab(), 0);
    EXPECT_TRUE (window.tabs[0]->isVisible());
    uitest::savePng (uitest::render (e), "editor-preferences");

    // Another tab, then SETTINGS again: cancelled, hidden at once, deleted by the message loop.
    uitest::clickAndWait (*window.tabButtons[3]);
    // Leaving tab 3 selected lets the reopened window show that it starts again at tab 0 rather
    // than carrying over the old tab.
    ASSERT_EQ (window.getCurrentTab(), 3);

    // The SafePointer turns null when the window is deleted, so the test can watch the deferred
    // deletion without holding a dangling reference.
    juce::Component::SafePointer<juce::Component> first (&window);
    e.togglePreferences();
    EXPECT_TRUE (window.isClosing());
    EXPECT_FALSE (window.isVisible());
    EXPECT_FALSE (backdrop->isVisible());
    // Deletion is only posted, so the editor still reports this window until the message loop
    // runs.
    EXPECT_EQ (e.getPreferencePanel(), &window);
    // Pumps messages until the posted deletion has run.
    uitest::waitFor ([&] { return first == nullptr; });
    EXPECT_EQ (first, nullptr);
    EXPECT_EQ (e.getPreferencePanel(), nullptr);
    // The backdrop is removed together with the window.
    EXPECT_EQ (e.getBackdrop(), nullptr);

    // With the old window gone, the toggle opens a fresh one, which starts again at tab 0.
    auto& second = openWindow (e);
    EXPECT_EQ (second.getCurrentTab(), 0);
    EXPECT_FALSE (second.isClosing());

    // A click on the backdrop cancels.
    ASSERT_NE (e.getBackdrop(), nullptr);
    // The backdrop's action is called directly, so the cancel happens without the message loop.
    e.getBackdrop()->onClick();
    EXPECT_TRUE (second.isClosing());
    EXPECT_FALSE (second.isVisible());
    uitest::waitFor ([&] { return e.getPreferencePanel() == nullptr; });
    EXPECT_EQ (e.getPreferencePanel(), nullptr);
}

// At 48 kHz, following Nyquist puts the top frequency at 48000 / 2 = 24000 Hz. Leaving that mode,
// or coming back to it, clears the waterfall, but telling it the state it already has must not.
TEST_F (EditorPreferences, ToNyquistAt48kAndTheWaterfallFollowsClearingOnce)
{
    processor->setRateAndBufferSizeDetails (48000.0, 512);    // as a host does before preparing
    processor->prepareToPlay (48000.0, 512);
    auto& e = open();
    // 24000 is exactly representable as a float, so an exact comparison can end the wait.
    uitest::waitFor ([&] { return e.spectrum.getEffectiveMaxFreq() == 24000.0f; });    // the views take the rate on their tick
    // View mode 2 shows the waterfall, as the next assertion confirms.
    e.footer.onViewModeChanged (2);
    ASSERT_TRUE (e.waterfall.isVisible());
    ASSERT_TRUE (e.spectrum.getFollowNyquist());
    ASSERT_TRUE (e.waterfall.getFollowNyquist());

    auto& window = openWindow (e);
    auto& tab = window.spectrumTab;
    EXPECT_TRUE (tab.nyquistToggle.getToggleState());
    // While following Nyquist the max-frequency slider is locked and shows the derived 24000 Hz.
    EXPECT_FALSE (tab.maxHzSlider.isEnabled());
    EXPECT_EQ (tab.maxHzSlider.getValue(), 24000.0);

    // Fills the waterfall so that a clear can be seen as its drawn levels dropping to zero.
    feedUntilDrawn (*processor, e.waterfall);
    ASSERT_GT (drawnWaterfallLevels (e.waterfall), 0);
    uitest::pumpMessages (300);    // nothing left in the queue to draw after the clear

    // Setting the state quietly and then calling onClick reproduces a click's state change and its
    // action synchronously.
    tab.nyquistToggle.setToggleState (false, juce::dontSendNotification);
    tab.nyquistToggle.onClick();    // the click's action, before the views' next tick
    EXPECT_FALSE (e.spectrum.getFollowNyquist());
    EXPECT_FALSE (e.waterfall.getFollowNyquist());
    EXPECT_TRUE (tab.maxHzSlider.isEnabled());
    // The frequency range changed, so the waterfall dropped its history: no drawn levels remain.
    EXPECT_EQ (drawnWaterfallLevels (e.waterfall), 0);

    // The same state told again keeps the pictures.
    feedUntilDrawn (*processor, e.waterfall);
    uitest::pumpMessages (300);
    const auto drawn = drawnWaterfallLevels (e.waterfall);
    ASSERT_GT (drawn, 0);
    // Repeating false while the waterfall already has false is no change, so the history must
    // survive.
    window.onFollowNyquistChanged (false);
    EXPECT_FALSE (e.waterfall.getFollowNyquist());
    EXPECT_GT (drawnWaterfallLevels (e.waterfall), 0);

    // A real switch back to following Nyquist clears the history again.
    window.onFollowNyquistChanged (true);
    EXPECT_TRUE (e.waterfall.getFollowNyquist());
    EXPECT_EQ (drawnWaterfallLevels (e.waterfall), 0);
}

// Theme, UI scale and text size apply to the open editor at once. On Cancel only the theme is
// reverted, because scale and text size were already stored.
TEST_F (EditorPreferences, DisplayTabReThemesRescalesAndResizesTheEditor)
{
    // The settings are written before open() so the editor starts in theme 0.
    writeSettings ({ { "uiTheme", 0 } });
    auto& e = open();
    ASSERT_EQ (Theme::index, 0);
    const auto darkMargin = marginPixel (e);
    EXPECT_TRUE (uitest::near (darkMargin, juce::Colour (Theme::windowBackground)));

    auto& window = openWindow (e);
    auto& look = window.lookTab;

    // The synchronous notification runs the combo's handler before the next line, with no message
    // pump.
    look.themeBox.setSelectedId (LookTab::idForTheme (1), juce::sendNotificationSync);
    EXPECT_EQ (Theme::index, 1);
    EXPECT_TRUE (uitest::near (marginPixel (e), juce::Colour (Theme::windowBackground)));
    // Guards against both themes sharing a background, which would make the check above prove
    // nothing.
    EXPECT_FALSE (uitest::near (marginPixel (e), darkMargin));
    // The oscilloscope takes the spectrum's colours of the new theme.
    EXPECT_EQ (e.oscilloscope.primaryColour, e.spectrum.getPrimaryColour());

    look.uiScaleBox.setSelectedId (LookTab::idForUiScale (1.25f), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (e.getUiScale(), 1.25f);
    // 1100 × 1.25 = 1375 and 600 × 1.25 = 750. The content root keeps its 1100 px logical width,
    // so the window keeps the same unscaled bounds.
    EXPECT_EQ (e.getWidth(), 1375);
    EXPECT_EQ (e.getHeight(), 750);
    EXPECT_EQ (e.getContentRoot().getWidth(), 1100);
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (1100 - 628, 36, 620, 550));

    look.textSizeBox.setSelectedId (LookTab::idForTextScale (1.3f), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (Theme::textScale, 1.3f);
    // Text scales map to ids 1.0 → 1, 1.15 → 2 and 1.3 → 3, as the checks below also show.
    EXPECT_EQ (look.textSizeBox.getSelectedId(), 3);

    // A text scale re-applied by the editor (another editor changed it) reaches the open window.
    setTextScale (1.0f);
    // Setting the shared scale directly stands for another editor's change. applyDisplaySettings
    // must push it into this window's box.
    e.applyDisplaySettings();
    EXPECT_EQ (look.textSizeBox.getSelectedId(), 1);
    setTextScale (1.15f);
    // The editor's periodic tick must reach the same result without an explicit apply.
    e.timerCallback();
    EXPECT_EQ (look.textSizeBox.getSelectedId(), 2);
    uitest::savePng (uitest::render (e), "editor-preferences-light-125");

    // Cancel: the theme goes back and was never stored; scale and text size were written at once
    // and stay.
    press (window.cancelButton);
    EXPECT_EQ (Theme::index, 0);
    EXPECT_TRUE (uitest::near (marginPixel (e), darkMargin));
    // The light theme was never written: the stored theme is still "0".
    EXPECT_EQ (readSetting ("uiTheme").toString(), "0");
    EXPECT_FLOAT_EQ (e.getUiScale(), 1.25f);
    // The stored UI scale reads back as 1.25, not the fallback passed in.
    EXPECT_FLOAT_EQ (loadUiScale (1.0f), 1.25f);
}

// The waterfall's history outlives a new text size; a new theme starts it afresh.
TEST_F (EditorPreferences, TextSizeKeepsTheWaterfallHistoryAndANewThemeClearsIt)
{
    // Theme 0 is stored first so that choosing theme 1 later is a real change.
    writeSettings ({ { "uiTheme", 0 } });
    auto& e = open();
    e.footer.onViewModeChanged (2);
    ASSERT_TRUE (e.waterfall.isVisible());
    auto& look = openWindow (e).lookTab;

    feedUntilDrawn (*processor, e.waterfall);
    const auto drawn = drawnWaterfallLevels (e.waterfall);
    // Records how many levels are drawn, so that later steps can require exactly the same history.
    ASSERT_GT (drawn, 0);

    look.textSizeBox.setSelectedId (LookTab::idForTextScale (1.3f), juce::sendNotificationSync);
    ASSERT_FLOAT_EQ (Theme::textScale, 1.3f);
    // A new text size leaves the waterfall's history untouched, level for level.
    EXPECT_EQ (drawnWaterfallLevels (e.waterfall), drawn);
    setTextScale (1.15f);    // another editor changed it: this one re-applies it on its tick
    e.timerCallback();
    EXPECT_EQ (drawnWaterfallLevels (e.waterfall), drawn);

    look.themeBox.setSelectedId (LookTab::idForTheme (1), juce::sendNotificationSync);
    ASSERT_EQ (Theme::index, 1);
    // A theme change starts the waterfall over with nothing drawn.
    EXPECT_EQ (drawnWaterfallLevels (e.waterfall), 0);
}

// Display and System switches must change what the spectrum renders or how finely it renders.
TEST_F (EditorPreferences, DisplayAndSystemSwitchesReachTheSpectrum)
{
    auto& e = open();
    // A fixed size makes the before and after renders the same dimensions, so they can be compared
    // pixel by pixel.
    e.setSize (1100, 600);
    auto& window = openWindow (e);

    // Piano keys and band hints change what the spectrum draws.
    const auto before = uitest::render (e.spectrum);
    uitest::clickAndWait (window.lookTab.pianoKeysToggle);
    const auto withPiano = uitest::render (e.spectrum);
    int changed = 0;
    // Compares every second column to halve the work. More than 100 differing pixels counts as the
    // piano keys being drawn.
    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); x += 2)
            changed += before.getPixelAt (x, y) != withPiano.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (changed, 100);

    // Records the starting state so the test works whether band hints begin on or off, and checks
    // the stored setting flipped.
    const bool hints = window.lookTab.bandHintsToggle.getToggleState();
    uitest::clickAndWait (window.lookTab.bandHintsToggle);
    EXPECT_EQ (loadBandHints(), ! hints);
    const auto withHints = uitest::render (e.spectrum);
    changed = 0;
    // Only the top 24 rows are compared, where the test expects the hints to appear.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < withPiano.getWidth(); ++x)
            changed += withPiano.getPixelAt (x, y) != withHints.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (changed, 10);

    // High-DPI: at a UI scale of 1.5 the curves are drawn at 1.5 times the pixels, else at one.
    // (200% is not offered on the test's 1920 x 1080 display.)
    window.lookTab.uiScaleBox.setSelectedId (LookTab::idForUiScale (1.5f), juce::sendNotificationSync);
    ASSERT_FLOAT_EQ (e.getUiScale(), 1.5f);
    // Repaints and renders so the curve image is rebuilt under the current setting, then divides
    // the image width by the component width. jmax (1, …) keeps a zero-width spectrum from
    // dividing by zero.
    const auto curveScale = [&e]
    {
        e.spectrum.repaint();
        uitest::render (e);
        return (float) e.spectrum.getCurveImage().getWidth() / (float) juce::jmax (1, e.spectrum.getWidth());
    };
    window.systemTab.highDpiBox.setSelectedItemIndex (1, juce::sendNotificationSync);    // "On"
    const auto high = curveScale();
    window.systemTab.highDpiBox.setSelectedItemIndex (0, juce::sendNotificationSync);    // "Off"
    const auto low = curveScale();
    // "Off" was chosen last, so the stored setting must read false.
    EXPECT_FALSE (loadHighDpiSpectrum());
    // At UI scale 1.5 with high-DPI on, the curve image has more pixels per component pixel than
    // with it off.
    EXPECT_GT (high, low);
}

// Each Meters, Traces and Guidelines control changes its view at once, and a single Cancel puts
// every one back.
TEST_F (EditorPreferences, MetersTracesAndGuidelinesChangeTheirViewsAtOnce)
{
    auto& e = open();
    auto& window = openWindow (e);

    auto& meters = window.metersTab;
    // Id 2 in the mode box selects the polar goniometer.
    meters.modeBox.setSelectedId (2, juce::sendNotificationSync);    // "Polar"
    EXPECT_EQ (e.stereoPanel.getGoniometerMode(), (int) GoniometerMode::Polar);
    meters.minSlider.setValue (-30.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (e.lufsPanel.getScaleMin(), -30.0f);
    meters.targetSlider.setValue (-14.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (e.lufsPanel.getTarget(), -14.0f);
    const bool resetOnPlay = processor->lufsResetOnPlay.load();
    // Flips the toggle quietly and runs its action, so the processor flag changes synchronously.
    meters.resetOnPlayToggle.setToggleState (! resetOnPlay, juce::dontSendNotification);
    meters.resetOnPlayToggle.onClick();
    EXPECT_EQ (processor->lufsResetOnPlay.load(), ! resetOnPlay);

    // A trace colour reaches the spectrum and, through the editor, the oscilloscope.
    auto& swatch = window.tracesTab.swatches[0];
    ASSERT_TRUE (swatch.onChange);
    // An arbitrary opaque colour, chosen only so it differs from the theme's own trace colour.
    const juce::Colour colour (0xff10e0a0);
    // Calls the swatch's change handler directly, as a finished colour pick would.
    swatch.onChange (colour);
    EXPECT_EQ (e.spectrum.getPrimaryColour(), colour);
    EXPECT_EQ (e.oscilloscope.primaryColour, colour);

    const int lines = e.spectrum.getCount();
    // The test needs room for one more guideline, so it requires fewer than 6 before adding one.
    ASSERT_LT (lines, 6);
    window.refLinesTab.addButton.onClick();
    EXPECT_EQ (e.spectrum.getCount(), lines + 1);

    // Cancel: every page goes back.
    press (window.cancelButton);
    // Lissajous and -15 are the values the editor shows at opening, so Cancel must restore them.
    EXPECT_EQ (e.stereoPanel.getGoniometerMode(), (int) GoniometerMode::Lissajous);
    EXPECT_FLOAT_EQ (e.lufsPanel.getScaleMin(), -15.0f);
    EXPECT_EQ (processor->lufsResetOnPlay.load(), resetOnPlay);
    EXPECT_NE (e.spectrum.getPrimaryColour(), colour);
    // After the revert the oscilloscope still matches the spectrum's colour.
    EXPECT_EQ (e.oscilloscope.primaryColour, e.spectrum.getPrimaryColour());
    EXPECT_EQ (e.spectrum.getCount(), lines);
}

// Cancel must leave the stored minDb alone. Save must write the theme, minDb and every key-remap
// slot, and then hide the window, which waits to be deleted.
TEST_F (EditorPreferences, CancelRestoresAndSaveWritesThenTheLoopDeletes)
{
    auto& e = open();
    const auto openingMinDb = e.spectrum.getMinDb();
    // The raw stored value is kept, so the comparison also holds when the key was never written.
    const auto storedMinDb = readSetting ("minDb");

    auto& window = openWindow (e);
    window.spectrumTab.minDbSlider.setValue (-70.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (e.spectrum.getMinDb(), -70.0f);
    press (window.cancelButton);
    EXPECT_FLOAT_EQ (e.spectrum.getMinDb(), openingMinDb);
    EXPECT_EQ (readSetting ("minDb"), storedMinDb);
    uitest::waitFor ([&] { return e.getPreferencePanel() == nullptr; });

    auto& again = openWindow (e);
    again.lookTab.themeBox.setSelectedId (LookTab::idForTheme (1), juce::sendNotificationSync);
    again.spectrumTab.minDbSlider.setValue (-70.0, juce::sendNotificationSync);
    // Writes the key table directly, without the UI, so the test shows that Save stores what the
    // table holds.
    again.keysTab.keyCodes[4] = 'Q';

    juce::Component::SafePointer<juce::Component> watched (&again);
    press (again.saveButton);
    EXPECT_EQ (readSetting ("uiTheme").toString(), "1");
    EXPECT_EQ ((double) readSetting ("minDb"), -70.0);
    // Every remap slot must be written, not only the changed one; the slot number is streamed into
    // any failure.
    for (int slot = 0; slot < numKeyRemapSlots; ++slot)
        EXPECT_FALSE (readSetting (("keyRemap_" + juce::String (slot)).toRawUTF8()).isVoid()) << slot;
    EXPECT_EQ ((int) readSetting ("keyRemap_4"), 'Q');

    // Hidden at once, still in its slot until the message loop runs.
    EXPECT_FALSE (again.isVisible());
    EXPECT_NE (watched, nullptr);
    EXPECT_EQ (e.getPreferencePanel(), &again);
    uitest::waitFor ([&] { return watched == nullptr; });
    EXPECT_EQ (watched, nullptr);
    EXPECT_EQ (e.getPreferencePanel(), nullptr);
    EXPECT_EQ (e.getBackdrop(), nullptr);
}

// Cancel puts back what the window changed, so the preset's mark is what it was at opening:
// clear after no change or an undone one, still set when something else had set it.
TEST_F (EditorPreferences, CancelLeavesThePresetMarkAsItWas)
{
    auto& e = open();
    // Saves P2 with a transient length of 3.7, so every later load restores that value. The test
    // checks the value after each cancel.
    auto* transient = processor->parameters.getParameter ("transientLength");
    transient->setValueNotifyingHost (transient->convertTo0to1 (3.7f));
    ASSERT_TRUE (e.presetManager.savePreset ("P2"));

    // Runs the editor's tick so the header refreshes, then reads the preset button, which shows
    // the name with "*" when the preset is modified.
    const auto pill = [&]
    {
        e.timerCallback();
        return e.header->getPresetButton().getButtonText();
    };

    // what names the case in traces, markedBefore says whether the preset is modified before
    // opening, and change is what the case does inside the window.
    struct Case { const char* what; bool markedBefore; std::function<void (PreferencePanel&)> change; };
    const Case cases[] {
        { "no change", false, [] (PreferencePanel&) {} },
        { "Trans Len", false, [] (PreferencePanel& w) { w.spectrumTab.transientSlider.setValue (5.0, juce::sendNotificationSync); } },
        { "theme and fill", false, [] (PreferencePanel& w)
          {
              w.lookTab.themeBox.setSelectedId (LookTab::idForTheme (1), juce::sendNotificationSync);
              w.lookTab.fillBox.setSelectedId (3, juce::sendNotificationSync);
          } },
        { "Trans Len, marked before", true, [] (PreferencePanel& w) { w.spectrumTab.transientSlider.setValue (5.0, juce::sendNotificationSync); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Loads the first listed preset, which the assertion below expects to be P2, clean.
        ASSERT_TRUE (e.presetManager.loadPreset (e.presetManager.getPresetList()[0]));
        if (c.markedBefore)
            processor->parameters.getParameter ("gain")->setValueNotifyingHost (0.2f);
        const auto before = pill();
        ASSERT_EQ (before, c.markedBefore ? "P2*" : "P2");

        auto& window = openWindow (e);
        c.change (window);
        press (window.cancelButton);
        EXPECT_EQ (pill(), before);
        EXPECT_EQ (e.presetManager.isModified(), c.markedBefore);
        EXPECT_FLOAT_EQ (transient->convertFrom0to1 (transient->getValue()), 3.7f);
        // Waits for the deletion before the next case. A SETTINGS press that meets a closing
        // window opens nothing, as a later test shows.
        ASSERT_TRUE (uitest::waitFor ([&] { return e.getPreferencePanel() == nullptr; }));
    }
}

// After Save the window waits in its slot for the posted deletion. An Escape (cancelAndClose)
// and a SETTINGS press in that time must not revert what was saved, nor open a second window.
TEST_F (EditorPreferences, EscapeAndSettingsRightAfterSaveChangeNothing)
{
    writeSettings ({ { "uiTheme", 0 } });
    auto& e = open();
    ASSERT_EQ (Theme::index, 0);

    auto& window = openWindow (e);
    window.lookTab.themeBox.setSelectedId (LookTab::idForTheme (1), juce::sendNotificationSync);
    uitest::clickAndWait (window.lookTab.splitSpectrumToggle);
    ASSERT_TRUE (e.spectrum.getSplitSpectrum());

    juce::Component::SafePointer<juce::Component> watched (&window);
    press (window.saveButton);
    // Snapshot of every stored setting right after Save. The later comparison shows that nothing
    // afterwards wrote or removed a key.
    const auto saved = settingsText();

    // Before the loop runs: Escape, then SETTINGS.
    window.cancelAndClose();
    e.togglePreferences();
    // The slot still holds the closing window: the toggle opened no second one.
    EXPECT_EQ (e.getPreferencePanel(), &window);

    uitest::waitFor ([&] { return watched == nullptr; });
    EXPECT_EQ (watched, nullptr);
    EXPECT_EQ (e.getPreferencePanel(), nullptr);
    EXPECT_EQ (e.getBackdrop(), nullptr);
    EXPECT_EQ (Theme::index, 1);
    EXPECT_TRUE (uitest::near (marginPixel (e), juce::Colour (Theme::windowBackground)));
    EXPECT_TRUE (e.spectrum.getSplitSpectrum());
    EXPECT_EQ (readSetting ("uiTheme").toString(), "1");
    EXPECT_EQ (readSetting ("splitSpectrum").toString(), "1");
    EXPECT_EQ (settingsText(), saved);

    // Only now, with the old window deleted, does SETTINGS open a new one, and it shows the saved
    // theme.
    auto& next = openWindow (e);
    EXPECT_NE (&next, nullptr);
    EXPECT_FALSE (next.isClosing());
    EXPECT_TRUE (next.isVisible());
    EXPECT_EQ (next.getCurrentTab(), 0);
    EXPECT_EQ (next.lookTab.themeBox.getSelectedId(), LookTab::idForTheme (1));
}

// A close message for a window that went with its editor must not touch a later editor's window. A
// window still open when its editor is destroyed goes with it.
TEST_F (EditorPreferences, CloseMessageAfterTheEditorIsGoneDoesNothing)
{
    auto& e = open();
    auto& window = openWindow (e);
    juce::Component::SafePointer<juce::Component> first (&window);
    press (window.saveButton);    // posts the deferred deletion
    // Destroying the editor deletes its window at once; the posted close message is still queued.
    editor.reset();
    EXPECT_EQ (first, nullptr) << "the window went with its editor";

    // The stale message arrives once a new editor, perhaps at the same address, has its own
    // window open: that window stays.
    auto& second = open();
    auto& next = openWindow (second);
    juce::Component::SafePointer<juce::Component> nextWindow (&next);
    bool delivered = false;
    // Queued after the stale close message, so once this runs the earlier message has been
    // delivered too.
    juce::MessageManager::callAsync ([&delivered] { delivered = true; });
    ASSERT_TRUE (uitest::waitFor ([&delivered] { return delivered; }));
    EXPECT_NE (nextWindow, nullptr);
    EXPECT_EQ (second.getPreferencePanel(), &next);
    EXPECT_NE (second.getBackdrop(), nullptr);

    // And a window still open when the editor goes is deleted with it.
    next.spectrumTab.minDbSlider.setValue (-70.0, juce::sendNotificationSync);
    // Destroying the editor with a window open deletes the window with it.
    editor.reset();
    EXPECT_EQ (nextWindow, nullptr);
}

// Opens the Display page in both themes, saves a picture of each, and checks the window's colours
// against the theme.
TEST_F (EditorPreferences, PicturesInTheEditorDarkAndLight)
{
    for (int theme : { 0, 1 })
    {
        // Each pass writes its theme before a new editor opens; the editor is reset at the end of
        // the pass.
        writeSettings ({ { "uiTheme", theme } });
        auto& e = open();
        auto& window = openWindow (e);
        ASSERT_TRUE (uitest::clickAndWait (*window.tabButtons[3]));
        ASSERT_EQ (window.getCurrentTab(), 3);
        const auto image = uitest::render (e);
        uitest::savePng (image, juce::String ("editor-preferences-display-") + (theme == 0 ? "dark" : "light"));

        // The window stands in the theme's panel colour, and the Display page names the theme
        // in its text colour.
        const auto origin = e.getLocalArea (&window, window.getLocalBounds()).getTopLeft();
        // Two pixels in from the corner lands inside the window's own fill.
        EXPECT_EQ (image.getPixelAt (origin.x + 2, origin.y + 2), juce::Colour (Theme::panelBackground)) << "theme " << theme;
        const auto box = e.getLocalArea (&window.lookTab.themeBox, window.lookTab.themeBox.getLocalBounds());
        // The theme combo must contain at least 4 pixels close to the theme's text colour, meaning
        // its label is drawn legibly.
        EXPECT_GT (uitest::countPixels (image, juce::Colour (Theme::text), 40, box), 3) << "theme " << theme;
        editor.reset();
    }
}

// A theme chosen in the window reaches every text box at once: the value boxes of the sliders
// and the text fields stand in the new theme's panel colour, none in the old one's.
TEST_F (EditorPreferences, ThemeChosenInTheWindowReachesEveryTextBox)
{
    writeSettings ({ { "uiTheme", 0 } });
    auto& e = open();
    auto& window = openWindow (e);
    // Captured before the switch: Theme's statics change with the theme, so the second read below
    // gives the light panel colour.
    const juce::Colour darkPanel (Theme::panelBackground);
    window.lookTab.themeBox.setSelectedId (LookTab::idForTheme (1), juce::sendNotificationSync);
    ASSERT_EQ (Theme::index, 1);
    const juce::Colour lightPanel (Theme::panelBackground);

    // Page names in tab order, used only to name the saved pictures and the traces.
    const char* names[] { "analyzer", "traces", "guidelines", "display", "meters", "system", "keys" };
    int boxes = 0;

    // Every page is clicked open in turn so that its text boxes are visible and rendered before
    // they are checked.
    for (int tab = 0; tab < (int) window.tabs.size(); ++tab)
    {
        ASSERT_TRUE (uitest::clickAndWait (*window.tabButtons[(size_t) tab]));
        const auto image = uitest::render (e);
        uitest::savePng (image, juce::String ("editor-preferences-") + names[tab] + "-light-chosen");

        std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
        {
            // A text box is either a TextEditor or a Label whose parent is a Slider, which is the
            // slider's value box.
            const bool textBox = dynamic_cast<juce::TextEditor*> (&c) != nullptr
                              || (dynamic_cast<juce::Label*> (&c) != nullptr && dynamic_cast<juce::Slider*> (c.getParentComponent()) != nullptr);

            // Zero-size components are skipped, since they draw nothing that could be measured.
            if (textBox && ! c.getBounds().isEmpty())
            {
                ++boxes;
                const auto area = e.getLocalArea (&c, c.getLocalBounds());
                const auto [w, h] = std::pair { area.getWidth(), area.getHeight() };
                SCOPED_TRACE ((names[tab] + (" " + c.getParentComponent()->getName())).toStdString() + " " + area.toString().toStdString());
                // No pixel may be near the dark panel colour, and over half the box must be near
                // the light one. For example, a 60 × 20 box needs more than 600 light pixels.
                EXPECT_EQ (uitest::countPixels (image, darkPanel, 4, area), 0);
                EXPECT_GT (uitest::countPixels (image, lightPanel, 4, area), w * h / 2);
            }

            // Only visible children are entered, so boxes on hidden parts of the page are not
            // counted.
            for (auto* child : c.getChildren())
                if (child->isVisible())
                    visit (*child);
        };
        visit (*window.tabs[(size_t) tab]);
    }

    EXPECT_GE (boxes, 8) << "the value boxes of the Analyzer, Display and Meters pages at least";
}

//==============================================================================
// Reset removes the stored trace colours; Cancel's theme revert then reloads the theme's stored
// colours, now the defaults. The colours on show at opening must come back.
TEST_F (EditorPreferences, ResetThenCancelKeepsTheUsersTraceColourOnScreen)
{
    const juce::Colour custom (0xff20c0e0);
    // Stores a custom colour under the theme-0 key so the editor opens showing it.
    writeSettings ({ { "uiTheme", 0 }, { themeColourKey ("midColour", 0).toRawUTF8(), (juce::int64) custom.getARGB() } });
    auto& e = open();
    ASSERT_EQ (Theme::index, 0);
    ASSERT_EQ (e.spectrum.getPrimaryColour(), custom);
    ASSERT_EQ (e.oscilloscope.primaryColour, custom);

    auto& window = openWindow (e);
    // Reset brings the default colour to the views and removes the stored key.
    press (window.resetButton);
    EXPECT_NE (e.spectrum.getPrimaryColour(), custom);
    EXPECT_TRUE (readSetting ("midColour_0").toString().isEmpty());

    press (window.cancelButton);
    EXPECT_EQ (Theme::index, 0);
    EXPECT_EQ (e.spectrum.getPrimaryColour(), custom);
    EXPECT_EQ (e.oscilloscope.primaryColour, custom);
    // The revert restores what was on screen, not what is stored: the key stays removed.
    EXPECT_TRUE (readSetting ("midColour_0").toString().isEmpty());
}

// The colour picker's call-out box must open as a child of the content root, not elsewhere on the
// desktop.
TEST_F (EditorPreferences, TheColourBoxOpensInsideTheContentRoot)
{
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "needs a display";

    auto& e = openOnDisplay();
    auto& window = openWindow (e);
    // triggerClick goes through the message loop here, so the test waits for the tab change.
    window.tabButtons[1]->triggerClick();
    uitest::waitFor ([&] { return window.getCurrentTab() == 1; });

    auto& swatch = window.tracesTab.swatches[0];
    // Searches only the content root's direct children for a call-out box and returns the first
    // one found.
    const auto findBox = [&e]() -> juce::CallOutBox*
    {
        for (auto* child : e.getContentRoot().getChildren())
            if (auto* box = dynamic_cast<juce::CallOutBox*> (child))
                return box;
        return nullptr;
    };

    // A mouse press on the swatch opens the colour box, which appears asynchronously.
    swatch.mouseDown (uitest::mouseEvent (swatch, { 10.0f, 10.0f }));
    uitest::waitFor ([&] { return findBox() != nullptr; });

    auto* box = findBox();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getParentComponent(), &e.getContentRoot());
    uitest::savePng (uitest::render (e), "editor-preferences-colour-box");

    box->dismiss();
    uitest::waitFor ([&] { return findBox() == nullptr; });
    // Takes the on-display editor off the desktop before the fixture tears it down.
    e.removeFromDesktop();
}

// The calibration panel opens behind its own backdrop and follows the host's test-signal
// parameter. It shares the deferred deletion, and it and the preferences window close each other.
TEST_F (EditorPreferences, CalibrationOpensThroughItsToggleAndFollowsTheHost)
{
    auto& e = open();
    e.toggleCalibrationPanel();
    auto* panel = e.getCalibrationPanel();
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (e.getBackdrop(), nullptr);
    EXPECT_TRUE (panel->isVisible());
    EXPECT_EQ (panel->getParentComponent(), &e.getContentRoot());
    EXPECT_LT (indexInParent (*e.getBackdrop()), indexInParent (*panel));
    // Same position and width as the preferences window, but 450 px tall instead of 550.
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (1100 - 628, 36, 620, 450));

    // The host switches the test signal on: the toggle and the red bar follow.
    auto* enable = processor->parameters.getParameter ("testSignalEnable");
    ASSERT_NE (enable, nullptr);
    // A host-side parameter change. The panel picks it up asynchronously, so the test waits for
    // the toggle.
    enable->setValueNotifyingHost (1.0f);
    uitest::waitFor ([&] { return panel->enableToggle.getToggleState(); });
    EXPECT_TRUE (panel->enableToggle.getToggleState());
    const auto image = uitest::render (e);
    // Samples one pixel 300 px into the panel's top row and compares it with the colour the test
    // expects while the signal is on.
    EXPECT_TRUE (uitest::near (image.getPixelAt (panel->getX() + 300, panel->getY() + 1), juce::Colour (0xffff5050)));
    uitest::savePng (image, "editor-calibration");
    enable->setValueNotifyingHost (0.0f);
    uitest::waitFor ([&] { return ! panel->enableToggle.getToggleState(); });
    EXPECT_FALSE (panel->enableToggle.getToggleState());

    // Toggled closed, then open again before the deletion arrives: the new one stays.
    juce::Component::SafePointer<juce::Component> first (panel);
    // Closing hides panel and backdrop at once. Reopening before the deletion runs must create a
    // new panel that the late deletion leaves alone.
    e.toggleCalibrationPanel();
    EXPECT_FALSE (panel->isVisible());
    EXPECT_FALSE (e.getBackdrop()->isVisible());
    e.toggleCalibrationPanel();
    auto* second = e.getCalibrationPanel();
    ASSERT_NE (second, nullptr);
    auto* secondBackdrop = e.getBackdrop();
    uitest::waitFor ([&] { return first == nullptr; });
    EXPECT_EQ (first, nullptr);
    EXPECT_EQ (e.getCalibrationPanel(), second);
    EXPECT_EQ (e.getBackdrop(), secondBackdrop);
    EXPECT_TRUE (second->isVisible());

    // SETTINGS closes it first; its Close button ends in the same deletion.
    juce::Component::SafePointer<juce::Component> watched (second);
    // SETTINGS hides the calibration panel first and then opens the preferences window, so both
    // slots change in one call.
    e.togglePreferences();
    EXPECT_FALSE (second->isVisible());
    ASSERT_NE (e.getPreferencePanel(), nullptr);
    uitest::waitFor ([&] { return watched == nullptr; });
    EXPECT_EQ (e.getCalibrationPanel(), nullptr);
    EXPECT_NE (e.getPreferencePanel(), nullptr);

    e.toggleCalibrationPanel();    // and it cancels the preferences window
    // The preferences window is either already gone or closing.
    EXPECT_TRUE (e.getPreferencePanel() == nullptr || e.getPreferencePanel()->isClosing());
    ASSERT_NE (e.getCalibrationPanel(), nullptr);
    // A backdrop click closes the calibration panel just as it cancels the preferences window.
    e.getBackdrop()->onClick();
    EXPECT_FALSE (e.getCalibrationPanel()->isVisible());
    uitest::waitFor ([&] { return e.getCalibrationPanel() == nullptr; });
    EXPECT_EQ (e.getCalibrationPanel(), nullptr);

    // A close message arriving after the editor is gone does nothing.
    e.toggleCalibrationPanel();
    // Posts the close and then destroys the editor. Pumping 50 rounds with a condition that never
    // holds delivers the stale message with no editor left.
    e.getCalibrationPanel()->closeButton.onClick();
    editor.reset();
    uitest::pumpMessages (50, [] { return false; });
}
