#include "ui/ScopedSettings.h"

#include "core/ExternalXml.h"
#include "core/UserFolders.h"
#include "ui/SettingsFileLock.h"

#include <cstdio>

namespace
{
    struct SettingsLockState
    {
        juce::CriticalSection lock;
        int depth = 0; // accesses open in this process; guarded by lock
    };

    SettingsLockState& settingsLockState()
    {
        static SettingsLockState state;
        return state;
    }

    // A settings file the outside-document reader refuses (a link out of its folder, a
    // device, too large, too deep, a document type, not XML) is never parsed: it moves
    // aside, replacing an older one, and the settings read as defaults. False when it
    // could not be moved: then the file is not opened at all.
    bool setAsideIfRefused (const juce::File& location)
    {
        if (! location.exists() && ! location.isSymbolicLink())
            return true;

        if (ExternalXml::readFile (location, location.getParentDirectory()) != nullptr)
            return true;

        const auto aside = location.getSiblingFile (location.getFileName() + ".damaged");
        return std::rename (location.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) == 0;
    }
}

juce::PropertiesFile::Options makeSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Tessaron";
    options.folderName = "OrvelAudio/Tessaron";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = -1; // saved when the access closes; no timer on background threads
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File ScopedSettings::getSettingsFile()
{
    // Passed explicitly: the framework's default location on Linux is a visible folder in $HOME.
    const auto base = UserFolders::configHome();

    if (base == juce::File())
        return {};

    const auto options = makeSettingsOptions();
    return base.getChildFile (options.folderName)
               .getChildFile (options.applicationName)
               .withFileExtension (options.filenameSuffix);
}

ScopedSettings::ScopedSettings()
{
    auto& state = settingsLockState();
    lock = &state.lock;
    lock->enter();

    const auto location = getSettingsFile();

    // Only the outermost access of this process takes the per-user lock: a nested one
    // on the same thread would otherwise wait for itself.
    if (state.depth++ == 0 && location != juce::File())
        processLock = std::make_unique<SettingsFileLock> (location.getSiblingFile (location.getFileName() + ".lock"));

    if (location != juce::File() && ! location.isDirectory())
    {
        if (setAsideIfRefused (location))
            file = std::make_unique<juce::PropertiesFile> (location, makeSettingsOptions());
    }
}

ScopedSettings::~ScopedSettings()
{
    if (file != nullptr)
    {
        // Writes now (and stops the delayed-save timer) while both locks are still held.
        file->saveIfNeeded();
        file.reset();
    }

    processLock.reset();
    --settingsLockState().depth;
    lock->exit();
}
