/*
 * Turns key presses and modifier changes into calls on the editor's callback table. handleKeyPress
 * gives a pending one-shot capture the key first, then passes Ctrl and Alt combinations on, and
 * otherwise looks the key up with findAction and dispatches it through run. The modifier handlers
 * share ctrlDown and ctrlTapPending to tell a lone Ctrl tap from Ctrl used as a modifier.
 * syncReferenceAvailability keeps the last poll result so that only the first result and later
 * changes are reported.
 */
#include "editor/UIController.h"

#include "ui/KeyCodeFolding.h"
#include "views/ISpectrumControls.h"

#include <utility>

namespace
{
    // Calls the slot only when it holds a target, so an empty slot in Callbacks makes its action a
    // no-op.
    template <typename Function, typename... Args>
    void callIfSet (const Function& function, Args&&... args)
    {
        if (function)
            function (std::forward<Args> (args)...);
    }

    constexpr int unassignedId = static_cast<int> (KeyAction::unassigned);
    constexpr int referencePanelId = static_cast<int> (KeyAction::referencePanel);
}

UIController::UIController()
    : keyCodes (defaultKeyCodes()),
      keyPoller ([] (int code) { return juce::KeyPress::isKeyCurrentlyDown (code); })
{
}

void UIController::setCallbacks (Callbacks&& newCallbacks)
{
    callbacks = std::move (newCallbacks);
}

void UIController::setKeyPoller (KeyPoller poller)
{
    keyPoller = std::move (poller);
}

int UIController::findAction (const juce::KeyPress& key) const
{
    // Both the incoming code and each stored code go through foldKeyCode, so they compare in the
    // same form.
    const auto code = foldKeyCode (key.getKeyCode());
    const auto shift = key.getModifiers().isShiftDown();

    // With Shift, a digit arrives as the symbol of the layout ('!' for Shift+1 on US
    // keyboards): ask the keyboard whether the primary or secondary key is the one held.
    const auto shiftedSymbol = shift && ! isLetterKeyCode (code) && ! isDigitKeyCode (code);

    // Actions are tried in id order and the first match returns, so when two actions share a key
    // the lower id wins.
    for (int id = 0; id < numKeyActions; ++id)
    {
        // The unassigned slot never selects anything, whatever code it holds.
        if (id == unassignedId)
            continue;

        const auto bound = foldKeyCode (keyCodes[static_cast<size_t> (id)]);

        // A reference-panel slot with no key is passed over before any comparison.
        if (bound == 0 && id == referencePanelId)
            continue;

        if (code == bound)
            return id;

        // This applies only to ids up to secondary. Example: Shift+1 arrives as '!' and does not
        // equal a bound '1', but the poller reports '1' held, so that action runs. bound != 0
        // keeps unbound slots from polling code 0, and without a poller this path is off.
        if (id <= static_cast<int> (KeyAction::secondary) && shiftedSymbol && bound != 0 && keyPoller && keyPoller (bound))
            return id;
    }

    return -1;
}

bool UIController::handleKeyPress (const juce::KeyPress& key)
{
    // The capture is moved out and cleared before it runs, so it sees exactly one key and may
    // install a new capture that survives. Because it runs before the Ctrl/Alt check, learning a
    // key also sees those combinations, and the capture's return value decides whether the key is
    // consumed.
    if (keyCapture)
    {
        auto capture = std::move (keyCapture);
        keyCapture = nullptr;
        return capture (juce::KeyPress (foldKeyCode (key.getKeyCode()), key.getModifiers(), key.getTextCharacter()));
    }

    const auto modifiers = key.getModifiers();

    if (modifiers.isCtrlDown() || modifiers.isAltDown())
        return false;

    const auto action = findAction (key);

    if (action < 0)
        return false;

    // Shift is forwarded so primary and secondary can choose between the click and the output
    // toggle.
    run (action, modifiers.isShiftDown());
    return true;
}

void UIController::toggleListening()
{
    // Both slots are needed, because the new listening state is the inverse of the one the pill
    // state reports now.
    if (! callbacks.getPillState || ! callbacks.listen)
        return;

    callbacks.listen (! callbacks.getPillState().listening);
}

void UIController::run (int action, bool shift)
{
    auto& c = callbacks;

    switch (static_cast<KeyAction> (action))
    {
        case KeyAction::primary:        callIfSet (shift ? c.togglePrimaryOutput : c.clickPrimary); break;
        case KeyAction::secondary:      callIfSet (shift ? c.toggleSecondaryOutput : c.clickSecondary); break;
        case KeyAction::reference:      toggleListening(); break;
        case KeyAction::ghost:          callIfSet (c.toggleGhost); break;
        // Freeze flips the state read from the spectrum controls, not from the pill state, and
        // does nothing until setSpectrumControls has been given an object.
        case KeyAction::freeze:
            if (c.setViewsFrozen && spectrumControls != nullptr)
                c.setViewsFrozen (! spectrumControls->isFrozen());
            break;
        case KeyAction::hold:           callIfSet (c.togglePeakHold); break;
        case KeyAction::cycleMode:      callIfSet (c.cycleChannelMode); break;
        case KeyAction::cycleSlope:     callIfSet (c.cycleSlope); break;
        case KeyAction::cycleDecay:     callIfSet (c.cycleDecay); break;
        case KeyAction::cycleOverlap:   callIfSet (c.cycleOverlap); break;
        case KeyAction::cycleFft:       callIfSet (c.cycleFftSize); break;
        case KeyAction::fullscreen:     callIfSet (c.toggleFullscreen); break;
        case KeyAction::unassigned:     break;
        case KeyAction::performance:    callIfSet (c.performance); break;
        case KeyAction::viewMode:       callIfSet (c.cycleViewMode); break;
        case KeyAction::spectralColour: callIfSet (c.toggleSpectralColour); break;
        case KeyAction::splitView:      callIfSet (c.toggleSplitView); break;
        case KeyAction::snapshot:       callIfSet (c.snapshot); break;
        case KeyAction::referencePanel: callIfSet (c.toggleReferencePanel); break;
    }
}

// ctrlDown holds Ctrl's state from the previous call, which gives three cases: press, a change
// while held, and release. Example: Ctrl down alone sets pending; Ctrl up with nothing between
// toggles. If Ctrl goes down, then Shift, then Shift up, then Ctrl up, nothing toggles, because
// pending stays false once cleared.
bool UIController::handleModifierChange (bool keyboardIsOurs)
{
    const auto mods = juce::ModifierKeys::currentModifiers;
    const auto ctrlNow = mods.isCtrlDown();
    // Mouse buttons are not read here: the framework's record of them can stay down after a
    // window closes under a held button. Clicks come through handleOtherInput instead.
    const auto ctrlAlone = ! mods.isShiftDown() && ! mods.isAltDown();

    if (ctrlNow && ! ctrlDown)
    {
        ctrlTapPending = ctrlAlone && keyboardIsOurs;
    }
    else if (ctrlNow)
    {
        // Another modifier joined or left while Ctrl is held.
        ctrlTapPending = ctrlTapPending && ctrlAlone;
    }
    else if (ctrlDown)
    {
        // The exchange clears pending at every release, so the next tap starts fresh.
        const auto tapped = std::exchange (ctrlTapPending, false) && ctrlAlone && keyboardIsOurs;

        if (tapped && callbacks.isReferenceAvailable && callbacks.isReferenceAvailable())
            toggleListening();
    }

    // This is updated last, so the next call compares against this one.
    ctrlDown = ctrlNow;
    return false;
}

void UIController::syncReferenceAvailability()
{
    if (! callbacks.isReferenceAvailable)
        return;

    const auto available = callbacks.isReferenceAvailable();

    // Until a result is known, the first poll is always reported, even when it is false.
    if (referenceAvailabilityKnown && available == lastReferenceAvailable)
        return;

    referenceAvailabilityKnown = true;
    lastReferenceAvailable = available;
    callIfSet (callbacks.referenceAvailabilityChanged, available);
}
