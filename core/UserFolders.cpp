/*
 * Finds the per-user configuration root, either an absolute XDG_CONFIG_HOME or the framework's
 * application-data directory, and builds the product and preset folders beneath it.
 */
#include "core/UserFolders.h"

#include <cstdlib>

juce::File UserFolders::configHome()
{
    // The framework's lookup ignores the variable itself, so it is honoured here.
    if (const char* xdg = std::getenv ("XDG_CONFIG_HOME"))
    {
        const auto path = juce::String::fromUTF8 (xdg);
        // A relative value is ignored, and the framework's default location is used instead.
        if (juce::File::isAbsolutePath (path))
            return juce::File (path);
    }

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File UserFolders::productFolder()
{
    return configHome().getChildFile ("OrvelAudio").getChildFile ("Tessaron");
}

juce::File UserFolders::presetFolder()
{
    return productFolder().getChildFile ("Presets");
}
