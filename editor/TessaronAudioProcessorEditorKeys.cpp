// The editor's keyboard: the gates in front of the shortcut layer, and what each action does
// to the editor's children.

#include "editor/TessaronAudioProcessorEditor.h"

#include "editor/AboutPanel.h"
#include "editor/KeyCycles.h"
#include "editor/PillTables.h"
#include "editor/TextFieldKeys.h"
#include "ui/SettingsAccessors.h"

namespace
{
    bool isPlainEscape (const juce::KeyPress& key)
    {
        const auto mods = key.getModifiers();
        return key.getKeyCode() == juce::KeyPress::escapeKey
            && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
    }
}

void TessaronAudioProcessorEditor::bindKeyActions()
{
    header->setHintManager (&hintManager);
    snapshotAction.hintManager = &hintManager;

    controller.setSpectrumControls (&spectrum);
    controller.setCallbacks (makeKeyActionCallbacks());
    loadKeyRemaps (controller.keyCodes);

    // The switch is read here once per editor; the preferences writer keeps the copy current.
    loadKeyboardShortcutsEnabled();
}

bool TessaronAudioProcessorEditor::shortcutKeysAllowed() const
{
    return gameOverlay == nullptr && keyboardEngagement.allowsKeys() && keyboardShortcutsEnabled();
}

bool TessaronAudioProcessorEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // The Keys page learning a key gets it whatever the gates below say.
    if (controller.keyCapture)
        return controller.handleKeyPress (key);

    if (gameOverlay != nullptr)
    {
        if (isPlainEscape (key))
            closeOverlayAsync();
        return true;
    }

    if (! keyboardEngagement.allowsKeys())
        return false;

    // While a text field edits, its keys are its own, and nothing behind a modal box (a
    // call-out, a label editing in place) acts on a key.
    if (TextFieldKeys::anyEditing (*this))
    {
        focusKeyRelay.follow (juce::Component::getCurrentlyFocusedComponent());
        return focusKeyRelay.textFieldKey (key);
    }
    if (isCurrentlyBlockedByAnotherModalComponent())
        return false;

    // The open panel's closing keys come before the actions' keys, wherever the focus is:
    // a menu that closed may have handed it back to the pill that opened it.
    for (auto kind : { Overlay::preferences, Overlay::calibration, Overlay::about })
        if (auto* overlay = getOverlay (kind); overlay != nullptr && overlay->isVisible()
                                               && overlayCloseRequests[(size_t) kind]
                                               && (kind == Overlay::about ? AboutPanel::closesOn (key) : isPlainEscape (key)))
        {
            overlayCloseRequests[(size_t) kind]();
            return true;
        }

    if (! keyboardShortcutsEnabled())
        return false;

    return controller.handleKeyPress (key);
}

bool TessaronAudioProcessorEditor::keyStateChanged (bool isKeyDown, juce::Component*)
{
    // A key goes down before it is pressed. The desktop reports a new focus only later, so
    // a click just before the key may have moved it without the relay knowing yet.
    focusKeyRelay.follow (juce::Component::getCurrentlyFocusedComponent());

    // Modifier keys never arrive here: a key going down while Ctrl is held uses Ctrl.
    if (isKeyDown)
        controller.handleOtherInput();
    return false;
}

void TessaronAudioProcessorEditor::modifierKeysChanged (const juce::ModifierKeys&)
{
    // A lone Ctrl arrives only here. The controller follows every change, so that a tap
    // that began or ended behind a gate is seen as such.
    controller.handleModifierChange (shortcutKeysAllowed() && keyboardFocusIsOnEditor());
}

bool TessaronAudioProcessorEditor::keyboardFocusIsOnEditor() const
{
    // Dialogs, the file chooser and pop-up menus run modally.
    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
        return false;

    // Another window has the keys; the standalone window's own notice above the editor is
    // still this window.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || focused->getTopLevelComponent() != getTopLevelComponent())
        return false;

    // A text field uses Ctrl for its own editing.
    return dynamic_cast<juce::TextInputTarget*> (focused) == nullptr;
}

UIController::Callbacks TessaronAudioProcessorEditor::makeKeyActionCallbacks()
{
    UIController::Callbacks c;

    c.isReferenceAvailable = [this] { return processor.referenceAvailable.load(); };
    c.setListeningOnly = [this] (bool on) { setReferenceListen (on); };
    c.referenceAvailabilityChanged = [this] (bool available) { referenceAvailabilityChanged (available); };

    c.getPillState = [this]
    {
        UIController::PillState state;
        state.frozen = spectrum.isFrozen();
        state.primaryOn = footer.primaryButton.getToggleState();
        state.secondaryOn = footer.secondaryButton.getToggleState();
        state.listening = footer.ghostButton.secondaryState;
        state.stereoPanelOn = footer.stereoButton.getToggleState();
        return state;
    };

    c.setViewsFrozen = [this] (bool frozen)
    {
        spectrum.setFrozen (frozen);
        oscilloscope.setFrozen (frozen);
        waterfall.setFrozen (frozen);
        footer.freezeButton.setToggleState (frozen, juce::dontSendNotification);
    };

    c.clickPrimary = [this] { footer.primaryButton.triggerClick(); };
    c.clickSecondary = [this] { footer.secondaryButton.triggerClick(); };
    c.togglePrimaryOutput = [this] { footer.toggleOutput (false); };
    c.toggleSecondaryOutput = [this] { footer.toggleOutput (true); };

    c.listen = [this] (bool on)
    {
        footer.setListening (on);
        setReferenceListen (on);
    };

    c.toggleGhost = [this] { footer.setGhostToggleState (! footer.ghostButton.getToggleState()); };

    c.togglePeakHold = [this]
    {
        const bool hold = ! footer.holdButton.getToggleState();
        footer.holdButton.setToggleState (hold, juce::dontSendNotification);
        spectrum.setPeakHold (hold);
    };

    c.toggleFullscreen = [this]
    {
        fullscreen = ! fullscreen;
        resized();
        spectrum.fullscreenButton.setToggleState (fullscreen, juce::dontSendNotification);
    };

    c.cycleChannelMode = [this]
    {
        const int index = stepPill (footer.channelPill, channelModeCycleLength);
        if (footer.channelPill.onChange)
            footer.channelPill.onChange (index);
    };

    // The cycles start from what the pill shows and remember the new value for new editors.
    c.cycleSlope = [this]
    {
        spectrum.setSlopeDb (stepPill (hintBar.slopePill, slopesDb));
        saveSpectrumDefaults (spectrum);
    };
    c.cycleDecay = [this]
    {
        spectrum.setCurveDecay (stepPill (hintBar.decayPill, curveDecays));
        saveSpectrumDefaults (spectrum);
    };
    c.cycleOverlap = [this]
    {
        spectrum.setOverlapFactor (stepPill (hintBar.overlapPill, overlapFactors));
        saveSpectrumDefaults (spectrum);
    };
    c.cycleFftSize = [this]
    {
        spectrum.setFftOrder (stepPill (hintBar.fftPill, fftOrders));
        saveSpectrumDefaults (spectrum);
    };

    c.setStereoPanel = [this] (bool on)
    {
        meteringVisible = on;
        stereoPanel.setVisible (on);
        footer.stereoButton.setToggleState (on, juce::dontSendNotification);
        if (on && lufsVisible)
        {
            lufsVisible = false;
            lufsPanel.setVisible (false);
            footer.lufsButton.setToggleState (false, juce::dontSendNotification);
        }
        resized();
    };

    c.performance = [this] { togglePerformanceDisplay(); };

    c.cycleViewMode = [this]
    {
        const int mode = viewMode == 0 ? 1 : viewMode == 1 ? 2 : 0;
        setViewMode (mode);
        footer.setViewMode (mode);
    };

    c.toggleSpectralColour = [this]
    {
        if (viewMode != 1)
            return;
        const bool on = ! footer.spectralButton.getToggleState();
        footer.spectralButton.setToggleState (on, juce::dontSendNotification);
        oscilloscope.setSpectralColoring (on);
    };

    c.toggleSplitView = [this]
    {
        if (viewMode == 1)
        {
            const bool split = ! oscilloscope.isSplitView();
            oscilloscope.setSplitView (split);
            saveSplitView (split);
        }
        else if (viewMode == 0)
        {
            const bool split = ! spectrum.getSplitSpectrum();
            spectrum.setSplitSpectrum (split);
            saveSplitSpectrum (split);
        }
    };

    c.snapshot = [this] { takeSnapshot(); };
    c.toggleReferencePanel = [this] { toggleReferencePanel(); };

    return c;
}
