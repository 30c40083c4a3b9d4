/*
 * Builds the header's help and preset menus from plain values, so the bar decides what they
 * contain at the moment it opens them. Preset i gets id firstPreset + i, which is how HeaderBar
 * maps a choice back to the list it showed.
 */
#include "editor/HeaderMenus.h"

juce::PopupMenu buildHelpMenu (bool updateAvailable, const juce::String& latestVersion, bool withAudioSettings)
{
    juce::PopupMenu menu;
    menu.addItem (HeaderMenuIds::about, "About Tessaron");
    // While an update is known, the entry names the latest version.
    menu.addItem (HeaderMenuIds::downloadPage, updateAvailable ? "Update available: " + latestVersion
                                                               : juce::String ("Check for Updates"));
    menu.addSeparator();
    menu.addItem (HeaderMenuIds::manual, "Manual");

    if (withAudioSettings)
    {
        menu.addSeparator();
        menu.addItem (HeaderMenuIds::audioSettings, "Audio Settings...");
    }

    return menu;
}

juce::PopupMenu buildPresetMenu (const juce::Array<PresetManager::PresetInfo>& presets,
                                 const juce::String& currentName, bool modified)
{
    juce::PopupMenu menu;
    menu.addItem (HeaderMenuIds::init, "Init");
    menu.addSeparator();

    for (int i = 0; i < presets.size(); ++i)
        menu.addItem (HeaderMenuIds::firstPreset + i, presets[i].name, true,
                      ! modified && presets[i].name == currentName);

    if (! presets.isEmpty())
        menu.addSeparator();

    menu.addItem (HeaderMenuIds::savePreset, "Save Preset...");
    // Disabled while "Init" is current.
    menu.addItem (HeaderMenuIds::deletePreset, "Delete " + currentName.quoted(), currentName != "Init");
    return menu;
}
