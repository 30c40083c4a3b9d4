#pragma once

#include "core/IChannelDisplayState.h"
#include "ui/DropdownPill.h"
#include "ui/HintManager.h"
#include "ui/ToggleButton.h"
#include "ui/VerticalDivider.h"
#include "views/IOscilloscopeControls.h"
#include "views/ISpectrumControls.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>

/** The control strip above the hint bar: view and channel-mode switches, trace and output
    buttons, reference controls, freeze and the controls of the view on show, with the two
    side-panel buttons on the right. Message thread only, except parameterChanged. */
class FooterBar : public juce::Component,
                  public juce::AudioProcessorValueTreeState::Listener,
                  private juce::Timer
{
public:
    FooterBar (IChannelDisplayState& channelState,
               juce::AudioProcessorValueTreeState& parameters,
               ISpectrumControls* spectrum,
               IOscilloscopeControls* oscilloscope);
    ~FooterBar() override;

    /** 0 spectrum, 1 oscilloscope, 2 waterfall; shows that view's controls. Fires nothing. */
    void setViewMode (int mode);
    int getViewMode() const noexcept { return viewMode; }

    void updateControlVisibility();
    void updateReferenceIcon();

    /** Takes the output enables from the parameters into the speaker icons. */
    void syncOutputButtons();

    void setGhostVisible (bool on);
    void setGhostToggleState (bool on);
    void setReferenceAvailable (bool available);
    void setListening (bool on);
    void setReferencePanelVisible (bool on);
    void setReferencePlaying (bool on);

    /** kind 1: the file is the audible reference, else the sidechain. */
    void setReferenceSourceLabel (int kind, const juce::String& fileName);

    /** Flips "outputSecondaryEnable" (true) or "outputPrimaryEnable" (false). */
    void toggleOutput (bool secondary);

    void applyTheme();
    void setHintManager (HintManager* manager);

    /** Any thread. Never allocates or locks: the value waits in an atomic for the message thread. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    /** How often pending parameter values reach the buttons. */
    static constexpr int parameterPollMs = 40;

    bool monoMode = false;
    bool referencePanelVisible = false;
    bool referenceAvailable = false;
    int referenceSourceKind = 0;
    bool referencePlaying = false;

    std::function<void (bool)> onReferencePanelToggled;
    std::function<void (bool)> onListenChanged;
    std::function<void (bool)> onGhostVisibleChanged;
    std::function<void (int)> onViewModeChanged;
    std::function<void (int)> onWaterfallFftChanged;
    std::function<void (int)> onWaterfallColourSchemeChanged;
    std::function<void (int)> onWaterfallSpeedChanged;
    std::function<void (bool)> onWaterfallReassignChanged;
    std::function<void (bool)> onFreezeChanged;
    std::function<void (int)> onChannelModeChanged;

    DropdownPill viewPill;
    VerticalDivider divider1;
    DropdownPill channelPill;
    ToggleButton primaryButton;
    ToggleButton secondaryButton;
    VerticalDivider divider2;
    ToggleButton referenceButton;
    ToggleButton ghostButton;
    VerticalDivider divider3;
    ToggleButton freezeButton;
    ToggleButton holdButton;
    VerticalDivider divider4;
    DropdownPill verticalScalePill;
    DropdownPill timeDivisionPill;
    ToggleButton spectralButton;
    VerticalDivider divider5;
    DropdownPill waterfallFftPill;
    DropdownPill waterfallColourPill;
    DropdownPill waterfallSpeedPill;
    ToggleButton sharpButton;
    ToggleButton lufsButton;
    ToggleButton stereoButton;

private:
    void channelModeChanged (int index);
    void applyPendingOutputs();
    void timerCallback() override;
    void updateHoverHint (const juce::MouseEvent&);
    void pushHint (const juce::String& gesture, const juce::String& text);
    int pillWidth (const DropdownPill&) const;

    IChannelDisplayState& channelState;
    juce::AudioProcessorValueTreeState& parameters;
    ISpectrumControls* spectrum;
    IOscilloscopeControls* oscilloscope;
    std::array<IVisualizerControls*, 2> visualisers;

    int viewMode = 0;
    HintManager* hintManager = nullptr;
    HintManager::Handle hintHandle;
    juce::Component* lastHintComponent = nullptr;
    int lastHintZone = -1;

    // Per output button: -1 nothing pending, else the parameter's latest on/off (0 or 1).
    std::atomic<int> pendingPrimaryOutput { -1 };
    std::atomic<int> pendingSecondaryOutput { -1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FooterBar)
};
