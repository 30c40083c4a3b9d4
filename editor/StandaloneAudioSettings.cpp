#include "editor/StandaloneAudioSettings.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

bool showStandaloneAudioSettings()
{
    // The window's own Options button is hidden under the native title bar.
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
    {
        holder->showAudioSettingsDialog();
        return true;
    }
    return false;
}
