#pragma once

#include "core/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A warning box about a preset that could not be saved or loaded. */
void showPresetWarning (juce::Component* associatedComponent, const juce::String& title, const juce::String& message);

/** The reason a save under this name failed: the name's own fault, else the file's. */
juce::String presetSaveFailureMessage (const juce::String& name);

/** The modal "Save Preset" box. On Save with a name that is not blank it saves through the
    preset manager (which must live as long as `owner`); a failure shows a warning.
    `onAttempted` then receives the trimmed name and whether the file was written. Nothing
    happens once `owner` is gone. */
void showSavePresetDialog (juce::Component& owner, PresetManager& presets,
                           std::function<void (const juce::String& name, bool saved)> onAttempted);

/** Saves under the typed name; the part of the dialog that runs after Save. */
bool savePresetFromDialog (juce::Component* owner, PresetManager& presets, const juce::String& typedName,
                           const std::function<void (const juce::String& name, bool saved)>& onAttempted);
