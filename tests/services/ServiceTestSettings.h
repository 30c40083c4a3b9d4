#pragma once

#include "ui/ScopedSettings.h"

namespace tessaron::test
{
    inline void setSetting (const juce::String& key, const juce::var& value)
    {
        ScopedSettings settings;
        settings->setValue (key, value);
        settings->saveIfNeeded();
    }

    inline juce::String getSetting (const juce::String& key)
    {
        ScopedSettings settings;
        return settings->getValue (key, {});
    }

    inline bool hasSetting (const juce::String& key)
    {
        ScopedSettings settings;
        return settings->containsKey (key);
    }
}
