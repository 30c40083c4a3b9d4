/*
 * Shows preset warnings and the modal save dialog, and performs the save that follows the dialog.
 * The dialog's callback passes the typed text to savePresetFromDialog, which trims it, saves
 * through the preset manager, warns on failure and reports the attempt. The warning box and the
 * dialog both capture the shared look-and-feel holder in their callbacks.
 */
#include "editor/PresetDialogs.h"

#include "ui/TessaronLnfHolder.h"

void showPresetWarning (juce::Component* associatedComponent, const juce::String& title, const juce::String& message)
{
    auto lookAndFeel = getSharedLookAndFeel();
    auto options = juce::MessageBoxOptions()
                       .withIconType (juce::MessageBoxIconType::WarningIcon)
                       .withTitle (title)
                       .withMessage (message)
                       .withButton ("OK")
                       .withAssociatedComponent (associatedComponent);

    // The callback ignores the result, since the box offers only OK.
    juce::AlertWindow::showAsync (options, [lookAndFeel] (int) {});
}

juce::String presetSaveFailureMessage (const juce::String& name)
{
    // A name the manager rejects yields its reason. For an acceptable name the write itself
    // failed, so a generic message is shown.
    const auto reason = PresetManager::checkPresetName (name);
    return reason.isNotEmpty() ? reason : juce::String ("The preset file could not be written.");
}

bool savePresetFromDialog (juce::Component* owner, PresetManager& presets, const juce::String& typedName,
                           const std::function<void (const juce::String& name, bool saved)>& onAttempted)
{
    // Blank or whitespace-only input ends here silently: no save, no warning and no onAttempted
    // call.
    const auto name = typedName.trim();
    if (name.isEmpty())
        return false;

    const bool saved = presets.savePreset (name);
    if (! saved)
        showPresetWarning (owner, "Preset Not Saved", presetSaveFailureMessage (name));

    // Called for both outcomes, after any warning box has been started.
    if (onAttempted)
        onAttempted (name, saved);

    return saved;
}

void showSavePresetDialog (juce::Component& owner, PresetManager& presets,
                           std::function<void (const juce::String& name, bool saved)> onAttempted)
{
    auto lookAndFeel = getSharedLookAndFeel();
    auto* window = new juce::AlertWindow ("Save Preset", "Enter preset name:",
                                          juce::MessageBoxIconType::NoIcon, &owner);

    // The shared look-and-feel is set only when the window does not already use it; the callback
    // clears it again before the window is deleted.
    if (&window->getLookAndFeel() != &lookAndFeel->lookAndFeel)
        window->setLookAndFeel (&lookAndFeel->lookAndFeel);

    const auto current = presets.currentPresetName;
    // The current preset name is offered for editing, except "Init", which leaves the field empty.
    window->addTextEditor ("name", current == "Init" ? juce::String() : current, {}, false);
    // The field is the dialog's first stop for the keyboard: under a window manager the dialog
    // gets the system's focus only once it shows, and hands it to that stop, not to a button.
    // Focused, the field selects the name already there, so typing replaces it.
    auto* field = window->getTextEditor ("name");
    field->setExplicitFocusOrder (1);

    window->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // A safe pointer, so the callback can tell whether the owner was deleted while the dialog was
    // open.
    juce::Component::SafePointer<juce::Component> weakOwner (&owner);
    auto* presetManager = &presets;

    window->enterModalState (true, juce::ModalCallbackFunction::create (
        [weakOwner, window, presetManager, lookAndFeel, onAttempted = std::move (onAttempted)] (int result)
        {
            // Result 1 is the Save button or Return; Cancel and Escape give 0 and save nothing.
            if (weakOwner != nullptr && result == 1)
                savePresetFromDialog (weakOwner.getComponent(), *presetManager,
                                      window->getTextEditorContents ("name"), onAttempted);

            // The window is deleted when dismissed, so its look-and-feel pointer is cleared first.
            window->setLookAndFeel (nullptr);

            // Shortcuts work again without a click. A warning about the save keeps the focus.
            if (weakOwner != nullptr && weakOwner->isShowing() && juce::Component::getCurrentlyModalComponent() == nullptr)
                weakOwner->grabKeyboardFocus();
        }), true);

    // Requested after the modal state starts, so the field rather than the window ends up with the
    // focus.
    field->grabKeyboardFocus();
}
