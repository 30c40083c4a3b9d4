#pragma once

#include "preferences/PreferenceTab.h"
#include "ui/HintManager.h"

#include <functional>

struct ISpectrumDisplaySettings;
struct IOscilloscopeControls;

/** "Display": theme, UI scale, text size, brightness and fill, the layout switches and the
    on-screen help switches. Every change applies at once; Cancel restores what the page
    captured when the window opened. */
class LookTab : public PreferenceTab
{
public:
    LookTab (ISpectrumDisplaySettings& settings, IOscilloscopeControls* scope,
             std::function<void (float)>* onUiScaleChanged, std::function<void (float)>* onTextScaleChanged,
             std::function<void (bool)>* onBandHintsChanged, std::function<void (bool)>* onPianoKeysChanged,
             std::function<void()> themeChangedHandler);

    ~LookTab() override;

    /** Offers only the UI scales that fit the display, shows the one in use, and tells in the
        hint why the others are left out while the selector is hovered. The hint manager is
        not owned and may be null. */
    void offerUiScales (const std::function<bool (float)>& fits, float inUse, const juce::String& whyNot, HintManager* hints);

    void applyTheme() override;
    void revert() override;
    void resetToDefaults() override;
    void layOut() override;

    /** Selector mappings between item ids and values. */
    static int themeForId (int id);
    static int idForTheme (int theme);
    static float uiScaleForId (int id);
    static int idForUiScale (float scale);
    static float textScaleForId (int id);
    static int idForTextScale (float scale);
    static int fillModeForId (int id);
    static int idForFillMode (int mode);

    juce::Label appearanceTitle, layoutTitle, helpTitle;
    juce::Label themeLabel, uiScaleLabel, textSizeLabel, brightnessLabel, fillLabel,
                splitScopeLabel, splitSpectrumLabel, pianoKeysLabel,
                tooltipLabel, dbCursorLabel, bandHintsLabel;
    juce::ComboBox themeBox, uiScaleBox, textSizeBox, fillBox;
    juce::Slider brightnessSlider;
    juce::ToggleButton splitScopeToggle, splitSpectrumToggle, pianoKeysToggle,
                       tooltipToggle, dbCursorToggle, bandHintsToggle;

private:
    void notifyTheme();

    /** Shows a hint while the pointer is over the component it listens to. */
    struct HoverHint : juce::MouseListener
    {
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;

        HintManager* manager = nullptr;
        HintManager::HintContent content;
        HintManager::Handle handle;
    };

    HoverHint uiScaleHint;

    ISpectrumDisplaySettings& settings;
    IOscilloscopeControls* scope;
    std::function<void (float)>* onUiScaleChanged;
    std::function<void (float)>* onTextScaleChanged;
    std::function<void (bool)>* onBandHintsChanged;
    std::function<void (bool)>* onPianoKeysChanged;
    std::function<void()> themeChangedHandler;

    const int openingTheme;
    const int openingFillMode;
    const bool openingTooltip;
    const bool openingSplitScope;
    const bool openingSplitSpectrum;
    const bool openingDbCursor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookTab)
};
