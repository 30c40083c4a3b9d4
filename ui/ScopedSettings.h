#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

class SettingsFileLock;

/** Options of the per-user settings file shared by the plug-in and the standalone program. */
juce::PropertiesFile::Options makeSettingsOptions();

/** One access to the per-user settings file.

    Opening takes the process-wide settings lock and the per-user lock beside the file,
    then reads the file afresh; closing writes it back if anything changed and only
    then releases both locks. Keep an access short, and never open a second one on a
    thread that already holds one: pass the open file to helpers instead.

    get() is null when the settings file cannot be opened (no location for it); callers
    then keep their defaults and skip their writes. */
class ScopedSettings
{
public:
    ScopedSettings();
    ~ScopedSettings();

    juce::PropertiesFile* get() const noexcept          { return file.get(); }
    juce::PropertiesFile* operator->() const noexcept   { return file.get(); }
    explicit operator bool() const noexcept             { return file != nullptr; }

    /** <user configuration folder ($XDG_CONFIG_HOME or ~/.config)>/OrvelAudio/Tessaron/Tessaron.settings,
        or an empty File when there is no user configuration folder. */
    static juce::File getSettingsFile();

private:
    juce::CriticalSection* lock = nullptr;
    std::unique_ptr<SettingsFileLock> processLock;
    std::unique_ptr<juce::PropertiesFile> file;

    JUCE_DECLARE_NON_COPYABLE (ScopedSettings)
    JUCE_DECLARE_NON_MOVEABLE (ScopedSettings)
};
