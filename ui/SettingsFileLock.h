#pragma once

#include <juce_core/juce_core.h>

/** Holds an exclusive advisory lock (flock) on a per-user lock file while it lives.

    Serialises the settings accesses of different processes of the same user; within
    one process the settings store's own critical section comes first. Blocks until
    the lock is free. When the lock file cannot be created or locked, the object holds
    nothing and isLocked() is false. */
class SettingsFileLock
{
public:
    explicit SettingsFileLock (const juce::File& lockFile);
    ~SettingsFileLock();

    bool isLocked() const noexcept { return descriptor >= 0; }

private:
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (SettingsFileLock)
};
