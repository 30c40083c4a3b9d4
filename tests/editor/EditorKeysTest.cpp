// The editor's keyboard gates and shortcuts, with keys and clicks delivered through its
// window as the X server delivers them.

#include "ShellTestSupport.h"

#include "core/ParameterIds.h"
#include "editor/HeaderMenus.h"
#include "editor/PillTables.h"
#include "preferences/PreferencePanel.h"
#include "ui/ScopedSettings.h"
#include "ui/SettingsAccessors.h"

#include <stdexcept>

namespace
{
    using Key = juce::KeyPress;

    struct EditorKeys : OnScreenEditor
    {
        void SetUp() override
        {
            if (! uitest::hasDisplay())
                GTEST_SKIP() << "needs a display";
        }

        void modifiers (int flags)
        {
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags);
            editor->getPeer()->handleModifierKeysChange();
        }

        /** Ctrl pressed and released with nothing between. */
        void ctrlTap()
        {
            modifiers (juce::ModifierKeys::ctrlModifier);
            modifiers (0);
        }

        /** Moves the pointer over a point of a component through the window; false when
            something else on a shared display has moved it away again. */
        bool pointAt (juce::Component& target, juce::Point<float> local)
        {
            mouseAt (target, local, {}, nextTime());
            uitest::pumpMessages (30);
            auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
            return under == &target || target.isParentOf (under);
        }

        /** Event times far enough apart that no two clicks make a double click. */
        juce::int64 nextTime() { return juce::Time::currentTimeMillis() + (events++) * 1000; }

        /** Audio blocks of two sines, long enough for the views to draw them. */
        void feed (int blocks)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            for (int block = 0; block < blocks; ++block)
            {
                for (int i = 0; i < 512; ++i)
                {
                    const double t = (double) (fed + i) / 48000.0;
                    buffer.setSample (0, i, (float) (0.4 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * t)));
                    buffer.setSample (1, i, (float) (0.3 * std::sin (juce::MathConstants<double>::twoPi * 1320.0 * t + 0.7)));
                }
                fed += 512;
                processor->processBlock (buffer, midi);
                if (block % 4 == 3)
                    uitest::pumpMessages (20);
            }
        }

        void photograph (const juce::String& name)
        {
            feed (60);
            uitest::pumpMessages (200);
            uitest::savePng (editor->createComponentSnapshot (editor->getLocalBounds()), name);
        }

        juce::int64 fed = 0;
        int events = 0;
    };
}

TEST_F (EditorKeys, InsideAHostKeysWaitForAClickThroughTheWindow)
{
    auto& e = openOnScreen (juce::AudioProcessor::wrapperType_VST3);
    ASSERT_TRUE (e.keyboardEngagement.isRequired());
    watchFocus();

    EXPECT_FALSE (press ('v'));
    EXPECT_EQ (e.getViewMode(), 0);

    // A direct call skips the window and so the engagement listener.
    e.spectrum.mouseDown (uitest::mouseEvent (e.spectrum, { 100.0f, 100.0f }));
    EXPECT_FALSE (press ('v'));
    EXPECT_EQ (e.getViewMode(), 0);

    // Escape does not close an overlay before the click either.
    e.toggleAboutPanel();
    e.grabKeyboardFocus();
    EXPECT_FALSE (press (Key (Key::escapeKey)));
    auto* about = e.getOverlay (TessaronAudioProcessorEditor::Overlay::about);
    ASSERT_NE (about, nullptr);
    EXPECT_TRUE (about->isVisible());
    e.toggleAboutPanel();
    uitest::waitFor ([&] { return e.getOverlay (TessaronAudioProcessorEditor::Overlay::about) == nullptr; });

    clickCentre (e.footer);
    if (! e.keyboardEngagement.isEngaged() && focusWasTaken())
        GTEST_SKIP() << "another window took the focus";
    EXPECT_TRUE (e.keyboardEngagement.isEngaged());
    EXPECT_TRUE (press ('v'));
    EXPECT_EQ (e.getViewMode(), 1);

    // The preset menu, a pop-up window of the editor, keeps the keys working.
    clickCentre (e.header->getPresetButton());
    uitest::waitFor (uitest::temporaryWindowShows);
    ASSERT_TRUE (uitest::temporaryWindowShows());
    if (! e.keyboardEngagement.isEngaged() && focusWasTaken())
        GTEST_SKIP() << "another window took the focus";
    EXPECT_TRUE (e.keyboardEngagement.isEngaged());
    juce::PopupMenu::dismissAllActiveMenus();
    uitest::pumpMessages (100);
    clickCentre (e.footer);
    ASSERT_TRUE (e.keyboardEngagement.isEngaged());

    // Another window of the host taking the focus hands the keys back to the host.
    {
        juce::Component hostWindow;
        hostWindow.setWantsKeyboardFocus (true);
        hostWindow.setBounds (1300, 100, 200, 200);
        hostWindow.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        hostWindow.setVisible (true);
        hostWindow.grabKeyboardFocus();
        uitest::waitFor ([&] { return ! e.keyboardEngagement.isEngaged(); });
        EXPECT_FALSE (e.keyboardEngagement.isEngaged());
    }
    e.grabKeyboardFocus();
    uitest::pumpMessages (50);
    EXPECT_FALSE (press ('v'));
    EXPECT_EQ (e.getViewMode(), 1);
}

TEST_F (EditorKeys, StandaloneNeedsNoClickAndTheSwitchTurnsShortcutsOff)
{
    auto& e = openOnScreen (juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_FALSE (e.keyboardEngagement.isRequired());

    EXPECT_TRUE (press ('v'));
    EXPECT_EQ (e.getViewMode(), 1);

    // The preferences writer's change applies at the next key.
    saveKeyboardShortcutsEnabled (false);
    EXPECT_FALSE (press ('v'));
    EXPECT_EQ (e.getViewMode(), 1);
    saveKeyboardShortcutsEnabled (true);
    EXPECT_TRUE (press ('v'));
    EXPECT_EQ (e.getViewMode(), 2);

    // A capture of the Keys page gets the key even with shortcuts off.
    saveKeyboardShortcutsEnabled (false);
    int captured = 0;
    e.controller.keyCapture = [&] (const Key& key) { captured = key.getKeyCode(); return true; };
    EXPECT_TRUE (press ('q'));
    EXPECT_EQ (captured, 'Q');
    EXPECT_FALSE ((bool) e.controller.keyCapture);
    saveKeyboardShortcutsEnabled (true);
}

TEST_F (EditorKeys, FileEditBehindTheProgramsBackAppliesAtTheNextEditor)
{
    openOnScreen (juce::AudioProcessor::wrapperType_Standalone);
    writeSettings ({ { "keyboardShortcutsEnabled", false } });
    EXPECT_TRUE (press ('v'));    // the open editor keeps its copy

    editor->removeFromDesktop();
    editor.reset();
    auto& e = openOnScreen (juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_FALSE (press ('v'));
    EXPECT_EQ (e.getViewMode(), 0);
    saveKeyboardShortcutsEnabled (true);
}

TEST_F (EditorKeys, LoneCtrlTapThroughTheWindowTogglesListeningOnceWhileAReferenceIsAvailable)
{
    auto& e = openOnScreen (juce::AudioProcessor::wrapperType_Standalone);
    processor->referenceAvailable = true;
    e.timerCallback();
    ASSERT_TRUE (e.footer.ghostButton.isEnabled());

    // The tap acts at its release.
    modifiers (juce::ModifierKeys::ctrlModifier);
    EXPECT_FALSE (processor->listenToReference.load());
    modifiers (0);
    EXPECT_TRUE (processor->listenToReference.load());
    EXPECT_TRUE (e.footer.ghostButton.secondaryState);

    // The same press reported again, then a key going down while it is held: Ctrl served
    // that key.
    modifiers (juce::ModifierKeys::ctrlModifier);
    modifiers (juce::ModifierKeys::ctrlModifier);
    e.getPeer()->handleKeyUpOrDown (true);
    modifiers (0);
    EXPECT_TRUE (processor->listenToReference.load());

    ctrlTap();
    EXPECT_FALSE (processor->listenToReference.load());
    EXPECT_FALSE (e.footer.ghostButton.secondaryState);

    // Listening on, then the reference goes: listening and the listen mark switch off.
    ctrlTap();
    ASSERT_TRUE (processor->listenToReference.load());
    processor->referenceAvailable = false;
    e.timerCallback();
    EXPECT_FALSE (processor->listenToReference.load());
    EXPECT_FALSE (e.footer.ghostButton.secondaryState);

    // No reference: Ctrl does nothing.
    ctrlTap();
    EXPECT_FALSE (processor->listenToReference.load());

    // A reference arriving also starts from "not listening", and Ctrl over the oscilloscope
    // still reaches the editor.
    processor->referenceAvailable = true;
    e.timerCallback();
    EXPECT_FALSE (processor->listenToReference.load());
    EXPECT_TRUE (press ('v'));
    if (! pointAt (e.oscilloscope, e.oscilloscope.getLocalBounds().getCentre().toFloat()))
        GTEST_SKIP() << "the pointer left the oscilloscope";
    ctrlTap();
    EXPECT_TRUE (processor->listenToReference.load());
}

// Ctrl is also the modifier of the spectrum's gestures and of text editing, and Ctrl alone
// in a dialog or menu belongs to that window: none of these changes what is heard.
TEST_F (EditorKeys, CtrlUsedWithAnythingElseOrAwayFromTheEditorNeverTogglesListening)
{
    auto& e = openOnScreen (juce::AudioProcessor::wrapperType_Standalone);
    processor->referenceAvailable = true;
    e.timerCallback();
    auto* peer = e.getPeer();
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto switches = [this] (const std::function<void()>& gesture)
    {
        const auto before = processor->listenToReference.load();
        gesture();
        return processor->listenToReference.load() != before;
    };

    // Every modifier report below reaches the editor, through whatever is under the pointer:
    // in the spectrum, or at the top left, away from the dialogs and the preferences window
    // (a slider under the pointer keeps the reports to itself).
    const juce::Point<float> topLeft { 20.0f, 20.0f };
    const auto plot = e.spectrum.getPlotArea();
    if (! pointAt (e.spectrum, plot.getCentre()))
        GTEST_SKIP() << "the pointer left the spectrum";

    // Ctrl+wheel over the spectrum zooms the level axis.
    const auto minDb = e.spectrum.getAxis().minDb;
    EXPECT_FALSE (switches ([&]
    {
        modifiers (ctrl);
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = 0.5f;
        peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse,
                                peer->getComponent().getLocalPoint (&e.spectrum, plot.getCentre()), nextTime(), wheel);
        modifiers (0);
    })) << "Ctrl+wheel";
    EXPECT_NE (e.spectrum.getAxis().minDb, minDb) << "the wheel did not zoom";

    // Ctrl+click on a band label keeps the band.
    EXPECT_FALSE (switches ([&]
    {
        const juce::Point<float> highBand { plot.getX() + e.spectrum.getAxis().frequencyToX (9000.0f, plot.getWidth()), 11.0f };
        modifiers (ctrl);
        const auto time = nextTime();
        mouseAt (e.spectrum, highBand, juce::ModifierKeys (ctrl | juce::ModifierKeys::leftButtonModifier), time);
        mouseAt (e.spectrum, highBand, juce::ModifierKeys (ctrl), time + 30);
        modifiers (0);
    })) << "Ctrl+click";
    EXPECT_TRUE (e.spectrum.getBandAudition().keep) << "no band kept";

    // Ctrl+A: a key while Ctrl is held.
    EXPECT_FALSE (switches ([&]
    {
        modifiers (ctrl);
        peer->handleKeyUpOrDown (true);
        peer->handleKeyPress (Key ('a', ctrl, 1));
        modifiers (0);
    })) << "Ctrl+A";

    // Ctrl alone while the Analyzer tab's Min dB box is being edited.
    e.togglePreferences();
    auto* window = e.getPreferencePanel();
    ASSERT_NE (window, nullptr);
    juce::Label* minDbBox = nullptr;
    for (auto* child : window->spectrumTab.minDbSlider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            minDbBox = label;
    ASSERT_NE (minDbBox, nullptr);
    clickCentre (*minDbBox);
    ASSERT_NE (dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()), nullptr);
    ASSERT_TRUE (pointAt (e, topLeft));
    EXPECT_FALSE (switches ([&] { ctrlTap(); })) << "in a text field";
    e.togglePreferences();
    uitest::waitFor ([&] { return e.getPreferencePanel() == nullptr; });

    // Ctrl alone while the preset menu is open.
    clickCentre (e.header->getPresetButton());
    ASSERT_TRUE (uitest::waitFor (uitest::temporaryWindowShows));
    EXPECT_FALSE (switches ([&] { ctrlTap(); })) << "with the preset menu open";
    juce::PopupMenu::dismissAllActiveMenus();
    uitest::waitFor ([] { return ! uitest::temporaryWindowShows(); });

    // Ctrl alone while the Save Preset dialog or the Delete confirmation is open.
    ASSERT_TRUE (e.presetManager.savePreset ("P"));
    for (auto item : { HeaderMenuIds::savePreset, HeaderMenuIds::deletePreset })
    {
        e.header->handlePresetMenuResult (item, {});
        ASSERT_TRUE (uitest::waitFor ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }));
        ASSERT_TRUE (pointAt (e, topLeft));
        EXPECT_FALSE (switches ([&] { ctrlTap(); })) << "with a dialog open, menu item " << item;
        juce::Component::getCurrentlyModalComponent()->exitModalState (0);
        uitest::waitFor ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
    }

    // The keys back with the editor: a lone tap.
    e.grabKeyboardFocus();
    ASSERT_TRUE (pointAt (e.spectrum, plot.getCentre()));
    EXPECT_TRUE (switches ([&] { ctrlTap(); }));
}

TEST_F (EditorKeys, VstEditorIgnoresCtrlUntilEngaged)
{
    auto& e = openOnScreen (juce::AudioProcessor::wrapperType_VST3);
    watchFocus();
    processor->referenceAvailable = true;
    e.timerCallback();

    ctrlTap();
    EXPECT_FALSE (processor->listenToReference.load());

    clickCentre (e.footer);
    ctrlTap();
    if (! processor->listenToReference.load() && focusWasTaken())
        GTEST_SKIP() << "another window took the focus";
    EXPECT_TRUE (processor->listenToReference.load());
}

// Each key changes what the window shows: views, full screen, channel pill, the MID output
// mark and the reference strip.
TEST_F (EditorKeys, KeysDriveTheEditorEndToEnd)
{
    auto& e = openOnScreen (juce::AudioProcessor::wrapperType_Standalone);
    processor->prepareToPlay (48000.0, 512);
    e.controller.setKeyPoller ([] (int code) { return code == '1'; });    // Shift+1 held
    photograph ("keys-0-start");

    EXPECT_TRUE (press ('v'));
    EXPECT_EQ (e.getViewMode(), 1);
    EXPECT_TRUE (e.oscilloscope.isShowing());
    EXPECT_EQ (e.footer.viewPill.getSelectedIndex(), 1);
    photograph ("keys-1-v");

    EXPECT_TRUE (press ('v'));
    EXPECT_EQ (e.getViewMode(), 2);
    EXPECT_TRUE (e.waterfall.isShowing());
    photograph ("keys-2-v-again");

    EXPECT_TRUE (press ('w'));
    EXPECT_TRUE (e.isFullscreen());
    EXPECT_FALSE (e.footer.isVisible());
    EXPECT_EQ (e.waterfall.getBounds(), juce::Rectangle<int> (0, 0, 1100, 576));
    EXPECT_TRUE (e.spectrum.fullscreenButton.getToggleState());
    photograph ("keys-3-w");

    // Back out of full screen and into the spectrum, whose footer shows the channel pill and
    // the output marks the next keys change.
    EXPECT_TRUE (press ('w'));
    EXPECT_FALSE (e.isFullscreen());
    EXPECT_TRUE (press ('v'));
    EXPECT_EQ (e.getViewMode(), 0);
    EXPECT_TRUE (e.footer.channelPill.isShowing());

    EXPECT_TRUE (press (Key (Key::tabKey)));
    EXPECT_EQ (e.footer.channelPill.getSelectedIndex(), 1);
    EXPECT_EQ (e.waterfall.getChannelMode(), 1);
    photograph ("keys-4-tab");

    auto* primaryOutput = processor->parameters.getParameter (ParameterIds::outputPrimaryEnable);
    const bool primaryTraceBefore = e.footer.primaryButton.getToggleState();
    ASSERT_GE (primaryOutput->getValue(), 0.5f);
    EXPECT_TRUE (press (Key ('!', juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_LT (primaryOutput->getValue(), 0.5f);
    EXPECT_EQ (e.footer.primaryButton.getToggleState(), primaryTraceBefore);
    photograph ("keys-5-shift-1");

    EXPECT_TRUE (press ('b'));
    EXPECT_TRUE (e.isReferencePanelVisible());
    EXPECT_TRUE (e.referencePanel.isShowing());
    EXPECT_TRUE (e.footer.referenceButton.getToggleState());
    photograph ("keys-6-b");

    // Ctrl and Alt combinations stay with the host or the window.
    EXPECT_FALSE (press (Key ('s', juce::ModifierKeys::ctrlModifier, 0)));
}

// The remaining actions of the table, each through the window.
TEST_F (EditorKeys, EachActionReachesItsControl)
{
    auto& e = openOnScreen (juce::AudioProcessor::wrapperType_Standalone);

    EXPECT_TRUE (press ('z'));
    EXPECT_TRUE (e.spectrum.isFrozen());
    EXPECT_TRUE (e.oscilloscope.isFrozen());
    EXPECT_TRUE (e.footer.freezeButton.getToggleState());
    EXPECT_TRUE (press ('z'));
    EXPECT_FALSE (e.spectrum.isFrozen());

    const bool hold = e.footer.holdButton.getToggleState();
    EXPECT_TRUE (press ('h'));
    EXPECT_NE (e.footer.holdButton.getToggleState(), hold);

    const bool primary = e.footer.primaryButton.getToggleState();
    EXPECT_TRUE (press ('1'));
    uitest::waitFor ([&] { return e.footer.primaryButton.getToggleState() != primary; });    // the click is posted
    EXPECT_NE (e.footer.primaryButton.getToggleState(), primary);

    const auto slope = e.hintBar.slopePill.getSelectedIndex();
    EXPECT_TRUE (press (Key ('S', juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (e.hintBar.slopePill.getSelectedIndex(), (slope + 1) % 5);
    EXPECT_FLOAT_EQ (e.spectrum.getSlopeDb(), slopesDb[(size_t) (slope + 1) % 5]);

    e.hintBar.fftPill.setSelectedIndex (8);
    EXPECT_TRUE (press ('f'));
    EXPECT_EQ (e.hintBar.fftPill.getSelectedIndex(), 0);
    EXPECT_EQ (e.spectrum.getFftOrder(), 8);
    EXPECT_EQ ((int) readSetting ("fftOrder"), 8);

    // Split view in the spectrum, spectral colour only in the oscilloscope.
    const bool split = e.spectrum.getSplitSpectrum();
    EXPECT_TRUE (press ('x'));
    EXPECT_NE (e.spectrum.getSplitSpectrum(), split);
    const bool spectral = e.footer.spectralButton.getToggleState();
    EXPECT_TRUE (press ('c'));
    EXPECT_EQ (e.footer.spectralButton.getToggleState(), spectral);

    // Tab from "L+R" goes to "L/R".
    e.footer.channelPill.setSelectedIndex (3);
    EXPECT_TRUE (press (Key (Key::tabKey)));
    EXPECT_EQ (e.footer.channelPill.getSelectedIndex(), 1);

    // R toggles listening even with no reference.
    EXPECT_TRUE (press ('r'));
    EXPECT_TRUE (processor->listenToReference.load());
    EXPECT_TRUE (press ('r'));
    EXPECT_FALSE (processor->listenToReference.load());
}

// Escape cancels the preferences window even with shortcuts off, then the calibration panel.
TEST_F (EditorKeys, EscapeClosesThePreferencesWindowEvenWithShortcutsOff)
{
    auto& e = openOnScreen (juce::AudioProcessor::wrapperType_Standalone);
    saveKeyboardShortcutsEnabled (false);

    e.togglePreferences();
    ASSERT_NE (e.getPreferencePanel(), nullptr);
    e.grabKeyboardFocus();
    EXPECT_TRUE (press (Key (Key::escapeKey)));
    uitest::waitFor ([&] { return e.getPreferencePanel() == nullptr; });
    EXPECT_EQ (e.getPreferencePanel(), nullptr);

    e.toggleCalibrationPanel();
    ASSERT_NE (e.getCalibrationPanel(), nullptr);
    e.grabKeyboardFocus();
    EXPECT_TRUE (press (Key (Key::escapeKey)));
    uitest::waitFor ([&] { return e.getCalibrationPanel() == nullptr; });
    EXPECT_EQ (e.getCalibrationPanel(), nullptr);
    saveKeyboardShortcutsEnabled (true);
}

// Keys from the X server while a key button is armed: the click that arms it leaves it with
// the keyboard focus, and each key still goes to the capture, even the ones the button or the
// list around it would use (Return clicks a focused button; Down scrolls the list).
TEST_F (EditorKeys, AnArmedKeyButtonHandsEveryRealKeyToTheCapture)
{
    ASSERT_TRUE (uitest::xdotool ({ "version" })) << "xdotool is missing (scripts/common.sh installs it)";
    auto& e = openOnScreen (juce::AudioProcessor::wrapperType_Standalone);
    e.setTopLeftPosition (0, 0);
    e.togglePreferences();
    auto* window = e.getPreferencePanel();
    ASSERT_NE (window, nullptr);
    auto& keys = window->keysTab;

    const auto clickOn = [] (juce::Component& target)
    {
        const auto spot = target.getScreenBounds().getCentre();
        EXPECT_TRUE (uitest::xdotool ({ "mousemove", juce::String (spot.x), juce::String (spot.y), "sleep", "0.1", "click", "1" }));
    };

    clickOn (*window->tabButtons[6]);
    ASSERT_TRUE (uitest::waitFor ([&] { return keys.isShowing(); })) << "the Keys tab did not open";

    struct Case { const char* key; int row; int code; const char* label; };
    const Case cases[] {
        { "Return", 0, Key::returnKey, "Return" },
        { "space", 1, ' ', "Space" },
        { "Down", 2, Key::downKey, "Down" },
        { "Escape", 4, 'Z', "Z" },    // cancels: the code stays
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        auto& button = keys.rows[(size_t) c.row].button;
        clickOn (button);
        ASSERT_TRUE (uitest::waitFor ([&] { return keys.captureIndex == c.row; })) << "not armed";
        EXPECT_EQ (button.getButtonText(), "?");
        EXPECT_TRUE (button.hasKeyboardFocus (false));

        EXPECT_TRUE (uitest::xdotool ({ "key", c.key }));
        EXPECT_TRUE (uitest::waitFor ([&] { return button.getButtonText() != "?"; })) << "the key never reached the capture";
        EXPECT_EQ (keys.captureIndex, -1);
        EXPECT_FALSE ((bool) e.controller.keyCapture);
        EXPECT_EQ (keys.keyCodes[c.row], c.code);
        EXPECT_EQ (button.getButtonText(), juce::String (c.label));
    }

    EXPECT_FALSE (window->isClosing()) << "Escape went past the capture";
    uitest::savePng (window->createComponentSnapshot (window->getLocalBounds()), "keys-tab-return-assigned");

    clickOn (window->saveButton);
    ASSERT_TRUE (uitest::waitFor ([&] { return e.controller.keyCodes[0] == Key::returnKey; }));
    EXPECT_EQ (e.controller.keyCodes[1], ' ');
    EXPECT_EQ (e.controller.keyCodes[2], Key::downKey);
}

namespace
{
    template <typename Kind>
    void collect (juce::Component& within, juce::Array<Kind*>& found)
    {
        for (auto* child : within.getChildren())
        {
            if (auto* c = dynamic_cast<Kind*> (child))
                found.add (c);
            collect (*child, found);
        }
    }

    template <typename Kind>
    juce::Array<Kind*> findAll (juce::Component& within)
    {
        juce::Array<Kind*> found;
        collect (within, found);
        return found;
    }

    /** The number box of a slider: the label it edits in. */
    juce::Label& boxOf (juce::Slider& slider)
    {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return *label;
        throw std::runtime_error ("a slider without its number box");
    }

    /** The label of the preferences window that edits in place now, if any. */
    juce::Label* labelEditing (juce::Component& within)
    {
        for (auto* label : findAll<juce::Label> (within))
            if (label->isBeingEdited())
                return label;
        return nullptr;
    }

    const juce::KeyPress tab (juce::KeyPress::tabKey), shiftTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
    const juce::KeyPress escape (juce::KeyPress::escapeKey), enter (juce::KeyPress::returnKey);
    const juce::KeyPress selectAll ('a', juce::ModifierKeys::ctrlModifier, 0);

    juce::KeyPress typed (juce::juce_wchar c) { return juce::KeyPress ((int) c, 0, c); }
}

// Shortcuts on, as they are by default: what is typed into a number box of the settings window
// is the box's, and Tab takes it and edits the next box; Shift+Tab the one before; Escape
// leaves a box as it was, and the next Escape closes the window. The channel mode, whose key
// is Tab, stays.
TEST_F (EditorKeys, KeysTypedIntoANumberBoxAreTheBoxs)
{
    auto& e = openOnScreen (juce::AudioProcessor::wrapperType_Standalone);
    e.togglePreferences();
    auto* window = e.getPreferencePanel();
    ASSERT_NE (window, nullptr);
    auto& tab0 = window->spectrumTab;
    const auto mode = e.footer.channelPill.getSelectedIndex();

    clickCentre (boxOf (tab0.maxDbSlider));
    ASSERT_TRUE (uitest::waitFor ([&] { return boxOf (tab0.maxDbSlider).isBeingEdited(); })) << "no click reached the box";
    press (selectAll);
    press (typed ('6'));
    press (tab);
    EXPECT_EQ (tab0.maxDbSlider.getValue(), 6.0) << "Tab did not take the value";
    EXPECT_EQ (e.spectrum.getMaxDb(), 6.0f);
    EXPECT_FALSE (boxOf (tab0.maxDbSlider).isBeingEdited());
    EXPECT_EQ (e.footer.channelPill.getSelectedIndex(), mode) << "Tab reached the shortcuts";

    // Max dB is the last box of the tab: Tab goes round to the first, Trans Len.
    auto* next = labelEditing (*window);
    ASSERT_NE (next, nullptr) << "Tab edits no other box";
    EXPECT_EQ (next, &boxOf (tab0.transientSlider));
    EXPECT_TRUE (next->getCurrentTextEditor()->hasKeyboardFocus (false));

    press (shiftTab);
    EXPECT_EQ (labelEditing (*window), &boxOf (tab0.maxDbSlider)) << "Shift+Tab goes back";

    // Typed, then Escape: the box is left as it was; Return takes what is typed.
    press (selectAll);
    for (auto c : juce::String ("-7"))
        press (typed (c));
    press (escape);
    EXPECT_EQ (labelEditing (*window), nullptr);
    EXPECT_EQ (tab0.maxDbSlider.getValue(), 6.0) << "Escape took the value";
    EXPECT_NE (e.getPreferencePanel(), nullptr) << "the first Escape closed the window";

    clickCentre (boxOf (tab0.minDbSlider));
    ASSERT_TRUE (uitest::waitFor ([&] { return boxOf (tab0.minDbSlider).isBeingEdited(); }));
    press (selectAll);
    for (auto c : juce::String ("-60"))
        press (typed (c));
    for (auto c : juce::String ("1hf"))    // shortcut letters: Primary, Hold, Cycle FFT
        press (typed (c));
    press (juce::KeyPress (juce::KeyPress::backspaceKey));
    press (juce::KeyPress (juce::KeyPress::backspaceKey));
    press (juce::KeyPress (juce::KeyPress::backspaceKey));
    press (enter);
    EXPECT_EQ (tab0.minDbSlider.getValue(), -60.0);
    EXPECT_EQ (labelEditing (*window), nullptr);
    EXPECT_TRUE (e.footer.primaryButton.getToggleState()) << "a letter typed reached the shortcuts";
    EXPECT_FALSE (e.footer.holdButton.getToggleState()) << "a letter typed reached the shortcuts";
    EXPECT_EQ (e.footer.channelPill.getSelectedIndex(), mode);

    // With no field editing, Escape closes the window.
    press (escape);
    EXPECT_TRUE (uitest::waitFor ([&] { return e.getPreferencePanel() == nullptr; })) << "the second Escape left the window open";
}

// A host whose message thread is busy takes in a quick user's keys and clicks together, with
// none of the editor's own messages between them: each still finds what the one before left,
// a box that no longer edits. A second Escape closes the window; Save, clicked at once after
// Return, or after Tab and Shift+Tab, saves what was typed.
TEST_F (EditorKeys, KeysAndAClickTakenInTogetherActInTurn)
{
    struct Case
    {
        const char* what;
        std::vector<juce::KeyPress> keys;
        bool clickSave;
        bool typedIsKept;
    };
    const Case cases[] {
        { "Escape twice", { escape, escape }, false, false },
        { "Return, then Save", { enter }, true, true },
        { "Tab, Shift+Tab, Return, then Save", { tab, shiftTab, enter }, true, true },
        { "Tab, Shift+Tab, Escape twice", { tab, shiftTab, escape, escape }, false, false },
    };

    auto& e = openOnScreen (juce::AudioProcessor::wrapperType_Standalone);
    auto* peer = e.getPeer();
    ASSERT_NE (peer, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (uitest::waitFor ([&] { return e.getPreferencePanel() == nullptr; }));
        const auto opening = e.spectrum.getMaxDb();
        e.togglePreferences();
        auto* window = e.getPreferencePanel();
        ASSERT_NE (window, nullptr);
        auto& maxDb = window->spectrumTab.maxDbSlider;
        auto& save = window->saveButton;

        clickCentre (boxOf (maxDb));
        ASSERT_TRUE (uitest::waitFor ([&] { return boxOf (maxDb).isBeingEdited(); })) << "no click reached the box";
        press (selectAll);
        const auto value = opening == 3.0f ? 4.0f : 3.0f;
        for (auto ch : juce::String (value, 0))
            press (typed (ch));

        for (const auto& key : c.keys)
        {
            // As the X server's events make the window deliver a key: down, pressed, up.
            peer->handleKeyUpOrDown (true);
            peer->handleKeyPress (key);
            peer->handleKeyUpOrDown (false);
        }
        if (c.clickSave)
        {
            const auto centre = save.getLocalBounds().getCentre().toFloat();
            const auto time = nextTime();
            mouseAt (save, centre, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), time);
            mouseAt (save, centre, {}, time + 30);
        }

        EXPECT_TRUE (uitest::waitFor ([&] { return e.getPreferencePanel() == nullptr; })) << "the window stayed open";
        if (auto* left = e.getPreferencePanel())
            left->cancelAndClose();    // so that the next case starts afresh
        else
            EXPECT_EQ (e.spectrum.getMaxDb(), c.typedIsKept ? value : opening);
        if (c.clickSave)
        {
            ScopedSettings settings;
            ASSERT_TRUE (settings);
            EXPECT_EQ (settings->getDoubleValue ("maxDb", 0.0), value) << "Save stored something else";
        }
    }
}

// The Guidelines tab's label boxes and the colour picker's number boxes: the same keys.
TEST_F (EditorKeys, KeysTypedIntoTextBoxesAndTheColourPickerAreTheirs)
{
    auto& e = openOnScreen (juce::AudioProcessor::wrapperType_Standalone);
    e.togglePreferences();
    auto* window = e.getPreferencePanel();
    ASSERT_NE (window, nullptr);
    const auto mode = e.footer.channelPill.getSelectedIndex();
    const auto fft = e.hintBar.fftPill.getSelectedIndex();

    clickCentre (*window->tabButtons[2]);
    auto& lines = window->refLinesTab;
    ASSERT_TRUE (uitest::waitFor ([&] { return lines.isShowing(); }));
    while (! lines.rows[1].isVisible())
    {
        clickCentre (lines.addButton);
        ASSERT_TRUE (lines.rows[0].isVisible()) << "no line can be added";
    }

    auto& label = lines.rows[0].labelEditor;
    const auto before = label.getText();
    clickCentre (label);
    ASSERT_TRUE (label.hasKeyboardFocus (false));
    for (auto c : juce::String ("ab"))
        press (typed (c));
    press (escape);
    EXPECT_EQ (label.getText(), before) << "Escape kept what was typed";
    EXPECT_FALSE (label.hasKeyboardFocus (false));
    EXPECT_NE (e.getPreferencePanel(), nullptr) << "the first Escape closed the window";

    clickCentre (label);
    press (typed ('x'));
    press (tab);
    EXPECT_EQ (label.getText(), before + "x");
    EXPECT_EQ (e.footer.channelPill.getSelectedIndex(), mode) << "Tab reached the shortcuts";
    EXPECT_EQ (labelEditing (*window), &boxOf (lines.rows[1].slopeSlider)) << "Tab goes to the next row's first box";
    press (shiftTab);
    EXPECT_TRUE (label.hasKeyboardFocus (false)) << "Shift+Tab goes back";
    press (enter);
    EXPECT_FALSE (label.hasKeyboardFocus (false));

    // The colour picker: keys typed while it is open act on nothing behind it; its number
    // boxes take them once clicked.
    clickCentre (lines.rows[0].swatch);
    juce::CallOutBox* box = nullptr;
    ASSERT_TRUE (uitest::waitFor ([&] { return (box = findAll<juce::CallOutBox> (e).getFirst()) != nullptr; })) << "no colour picker";
    for (auto c : juce::String ("ff"))
        press (typed (c));
    EXPECT_EQ (e.hintBar.fftPill.getSelectedIndex(), fft) << "a key typed at the picker reached the shortcuts";

    // Its number boxes, in hexadecimal: red, green, blue, in reading order.
    juce::Array<juce::Slider*> channels;
    for (auto* slider : findAll<juce::Slider> (*box))
        if (slider->isShowing())
            channels.add (slider);
    ASSERT_EQ (channels.size(), 3);
    auto& red = boxOf (*channels[0]);
    clickCentre (red);
    ASSERT_TRUE (uitest::waitFor ([&] { return red.isBeingEdited(); }));
    press (selectAll);
    for (auto c : juce::String ("17"))
        press (typed (c));
    press (tab);
    EXPECT_EQ (labelEditing (*box), &boxOf (*channels[1])) << "Tab goes to the green box";
    for (auto c : juce::String ("f0"))
        press (typed (c));
    press (enter);
    EXPECT_EQ (lines.rows[0].swatch.colour.getRed(), 0x17) << "the boxes read hexadecimal";
    EXPECT_EQ (e.hintBar.fftPill.getSelectedIndex(), fft) << "a key typed into the picker reached the shortcuts";
    EXPECT_EQ (e.footer.channelPill.getSelectedIndex(), mode);
}
