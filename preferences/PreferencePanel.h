#pragma once

#include "preferences/KeysTab.h"
#include "preferences/LookTab.h"
#include "preferences/MetersTab.h"
#include "preferences/PreferenceTab.h"
#include "preferences/RefLinesTab.h"
#include "preferences/SpectrumTab.h"
#include "preferences/SystemTab.h"
#include "preferences/TracesTab.h"
#include "ui/PillButton.h"
#include "views/meters/GoniometerMode.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

class SpectrumAnalyzer;
class UIController;
struct IOscilloscopeControls;
struct ISpectrumDisplaySettings;

/** The settings window: seven tabs, and Save, Cancel and Reset. Tabs apply their changes to
    the views at once; Save stores the analyser settings, the theme and the keys, Cancel asks
    every tab to restore what it captured at opening, Reset sets factory defaults and keeps the
    window open. Built afresh at every opening; the owner binds the callbacks after building it.

    Once Save or Cancel has run the window is closing: it stays in its owner's slot until the
    owner deletes it later, and a second Save, Cancel or Reset in that time does nothing, so a
    quick Escape after Save cannot revert what was just saved. */
class PreferencePanel : public juce::Component
{
public:
    PreferencePanel (ISpectrumDisplaySettings& displaySettings, juce::AudioProcessorValueTreeState& parameters,
                     SpectrumAnalyzer& spectrum, IOscilloscopeControls* scope, std::function<void()> onThemeChanged);
    ~PreferencePanel() override;

    //==============================================================================
    std::function<void()> onSaved;
    std::function<void()> onClose;
    std::function<void()> onColoursChanged;
    std::function<void (float)> onUiScaleChanged;
    std::function<void (float)> onTextScaleChanged;
    std::function<void (bool)> onHighDpiChanged;
    std::function<void (bool)> onFollowNyquistChanged;
    std::function<void (GoniometerMode)> onGoniometerModeChanged;
    std::function<void (bool)> onBandHintsChanged;
    std::function<void (bool)> onPianoKeysChanged;
    std::function<void (float, float)> onLufsRangeChanged;
    std::function<void (float)> onLufsTargetChanged;
    std::function<void (bool)> onResetOnPlayChanged;

    //==============================================================================
    /** The keyboard layer the Keys tab captures through and Save hands the codes to; may be null. */
    void setUIController (UIController* controller);

    /** Shows the keyboard layer's codes (or the defaults without one) in the Keys tab. */
    void loadKeyBindings();

    /** "Cancel": every tab reverts, then onClose. Also Escape, the backdrop, SETTINGS again
        and the About panel. Does nothing once the window is closing. */
    void cancelAndClose();

    /** Follows a text size the editor re-applied while the window is open. */
    void refreshTextScale();

    /** True from the moment Save or Cancel has run. */
    bool isClosing() const noexcept { return closing; }

    int getCurrentTab() const noexcept { return currentTab; }

    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    ISpectrumDisplaySettings& displaySettings;
    SpectrumAnalyzer& spectrum;

    static constexpr int numTabs = 7;
    static constexpr int tabRadioGroup = 42;

    SpectrumTab spectrumTab;
    TracesTab tracesTab;
    RefLinesTab refLinesTab;
    LookTab lookTab;
    MetersTab metersTab;
    SystemTab systemTab;
    KeysTab keysTab;

    std::array<PreferenceTab*, numTabs> tabs;
    std::array<std::unique_ptr<PillButton>, numTabs> tabButtons;
    PillButton saveButton, cancelButton, resetButton;

private:
    friend struct PreferencePanelAccess;

    void selectTab (int index);
    void saveAndClose();
    void resetAllTabs();
    void handleThemeChange();
    void applyThemeToTabs();

    std::function<void()> onThemeChanged;
    int currentTab = 0;
    bool closing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreferencePanel)
};
