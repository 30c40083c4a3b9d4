#pragma once

#include "ui/HintManager.h"
#include "ui/PillButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

/** The test-signal panel: controls bound to the processor's seven test-signal parameters, and
    what the meters and the spectrum should read for the chosen signal. Closing it leaves the
    signal as it is. */
class CalibrationPanel : public juce::Component,
                         private juce::Timer
{
public:
    explicit CalibrationPanel (juce::AudioProcessorValueTreeState& parameters);
    ~CalibrationPanel() override;

    /** Called by the Close button; the editor binds it. */
    std::function<void()> onClose;

    /** Not owned; hovering any control shows the panel's hint once it is set. */
    void setHintManager (HintManager* manager);

    void updateExpectedReading();
    void applyTheme();

    /** The reading for signal type (0 Sine .. 4 Silence), level in dBFS, frequency in Hz and
        DC offset in percent of full scale. */
    static juce::String expectedReading (int type, double levelDb, double frequencyHz, double dcPercent);

    /** 20 log10 (gain), not below floor; floor when gain <= 0. */
    static double gainToDb (double gain, double floor);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    juce::ToggleButton enableToggle { "Test Signal" };
    juce::ComboBox typeBox, stereoBox;
    juce::Label typeLabel, stereoLabel, freqLabel, levelLabel, sweepLabel, dcLabel;
    juce::Slider freqSlider, levelSlider, sweepSlider, dcSlider;
    juce::Label readingHeading, readingText;
    PillButton closeButton;

private:
    void timerCallback() override;
    void updateSweepRow();

    juce::AudioProcessorValueTreeState& parameters;

    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> enableAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> typeAttachment, stereoAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> freqAttachment, levelAttachment,
        sweepAttachment, dcAttachment;

    HintManager* hintManager = nullptr;
    HintManager::Handle hintHandle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CalibrationPanel)
};
