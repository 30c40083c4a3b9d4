#pragma once

#include <juce_core/juce_core.h>

/** The per-user folders both deliverables share. */
struct UserFolders
{
    /** $XDG_CONFIG_HOME when it is set to an absolute path, else ~/.config. */
    static juce::File configHome();

    /** <config home>/OrvelAudio/Tessaron */
    static juce::File productFolder();

    /** <config home>/OrvelAudio/Tessaron/Presets */
    static juce::File presetFolder();
};
