#pragma once

#include <juce_core/juce_core.h>

namespace tessaron::test
{
    /** Points HOME and XDG_CONFIG_HOME at a fresh temporary folder for its lifetime. */
    class TempHome
    {
    public:
        TempHome();
        ~TempHome();

        juce::File home() const { return folder; }
        juce::File configHome() const { return folder.getChildFile (".config"); }

    private:
        juce::File folder;
        juce::String previousHome, previousConfig;

        JUCE_DECLARE_NON_COPYABLE (TempHome)
    };
}
