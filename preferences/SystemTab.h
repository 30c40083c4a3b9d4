#pragma once

#include "preferences/PreferenceTab.h"

#include <functional>

/** "System": usage-analytics consent and the spectrum's high-DPI rendering, each written to
    the settings file the moment it changes; Cancel leaves both as chosen. */
class SystemTab : public PreferenceTab
{
public:
    explicit SystemTab (std::function<void (bool)>* onHighDpiChanged);

    void applyTheme() override;
    void resetToDefaults() override;
    void layOut() override;

    juce::ComboBox analyticsBox;
    juce::ComboBox highDpiBox;

private:
    std::function<void (bool)>* onHighDpiChanged;
    juce::Label analyticsLabel, highDpiLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SystemTab)
};
