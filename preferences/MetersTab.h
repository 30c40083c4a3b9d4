#pragma once

#include "preferences/PreferenceTab.h"
#include "views/meters/GoniometerMode.h"

#include <functional>

/** The "Meters" page: the loudness panel's scale range and target, the goniometer's drawing
    and reset-on-play. Every change is stored at once and handed on through the window's
    callbacks; the page touches no view itself. */
class MetersTab : public PreferenceTab
{
public:
    MetersTab (std::function<void (float, float)>* onLufsRangeChanged,
               std::function<void (float)>* onLufsTargetChanged,
               std::function<void (bool)>* onResetOnPlayChanged,
               std::function<void (GoniometerMode)>* onGoniometerModeChanged);

    void applyTheme() override;
    void revert() override;
    void resetToDefaults() override;
    void layOut() override;

    juce::Label scaleTitle, targetTitle, goniometerTitle, measurementTitle;
    juce::Label minCaption, maxCaption, targetCaption, modeCaption, resetOnPlayCaption;
    juce::Slider minSlider, maxSlider, targetSlider;
    juce::ComboBox modeBox;
    juce::ToggleButton resetOnPlayToggle;

private:
    void saveLufsScaleRange();
    void saveLufsTargetAndNotify();
    void saveLufsResetOnPlay();
    void saveGoniometerMode();
    void setAll (float bottom, float top, float target, bool resetOnPlay, int mode);

    std::function<void (float, float)>* onLufsRangeChanged;
    std::function<void (float)>* onLufsTargetChanged;
    std::function<void (bool)>* onResetOnPlayChanged;
    std::function<void (GoniometerMode)>* onGoniometerModeChanged;

    float openingBottom = -15.0f, openingTop = 2.0f, openingTarget = -7.0f;
    bool openingResetOnPlay = false;
    int openingMode = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetersTab)
};
