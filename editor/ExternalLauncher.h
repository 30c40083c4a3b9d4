#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Opens web pages and folders in the user's desktop programs. Each is started as one
    argument vector (never through a shell), so no page address or folder name can change
    the command. Tests replace `start` and so run nothing. */
class ExternalLauncher
{
public:
    using Starter = std::function<bool (const juce::StringArray& command)>;

    ExternalLauncher();

    /** Only http and https addresses are opened. */
    bool openWebPage (const juce::String& url) const;

    /** Opens the folder in the file manager. */
    bool showFolder (const juce::File& folder) const;

    /** Starts the command; the default runs it detached from this thread and reaps it. */
    Starter start;

    static bool startDetached (const juce::StringArray& command);
};
