/*
 * Implements TempHome: the constructor creates a temporary folder and its ".config" child and
 * points HOME and XDG_CONFIG_HOME at them; the destructor sets both back and deletes the folder.
 */
#include "support/TempHome.h"

#include <cstdlib>

namespace tessaron::test
{
    namespace
    {
        juce::String readEnv (const char* name)
        {
            const char* value = std::getenv (name);
            // An unset variable reads as empty, so the destructor then sets it to an empty string.
            return value != nullptr ? juce::String (value) : juce::String();
        }
    }

    TempHome::TempHome()
        : folder (juce::File::createTempFile ("tessaron-test-home")),
          previousHome (readEnv ("HOME")),
          previousConfig (readEnv ("XDG_CONFIG_HOME"))
    {
        folder.createDirectory();
        configHome().createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", configHome().getFullPathName().toRawUTF8(), 1);
    }

    TempHome::~TempHome()
    {
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", previousConfig.toRawUTF8(), 1);
        folder.deleteRecursively();
    }
}
