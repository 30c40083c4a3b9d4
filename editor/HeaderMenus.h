#pragma once

#include "core/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Item ids of the header's two menus. */
namespace HeaderMenuIds
{
    enum Help
    {
        about = 1,
        downloadPage = 2,
        manual = 3,
        audioSettings = 4
    };

    enum Preset
    {
        init = 1,
        savePreset = 50,
        deletePreset = 51,
        firstPreset = 100
    };
}

/** "About", the update entry, "Manual", and "Audio Settings..." only when the program can show it. */
juce::PopupMenu buildHelpMenu (bool updateAvailable, const juce::String& latestVersion, bool withAudioSettings);

/** "Init", the presets (the current one ticked while unmodified), "Save Preset..." and the
    deletion of the current preset (disabled for "Init"). */
juce::PopupMenu buildPresetMenu (const juce::Array<PresetManager::PresetInfo>& presets,
                                 const juce::String& currentName, bool modified);
