/*
 * Declares the Analyzer page. Its public controls are placed by layOut; private helpers keep Max
 * Hz in step with follow Nyquist; and a snapshot taken at opening is what revert restores.
 */
#pragma once

#include "preferences/PreferenceTab.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

struct ISpectrumDisplaySettings;

/** "Analyzer": the spectrum's level and frequency ranges, frequency scale, interpolation and
    curve simplification, applied to the spectrum at once (Save stores them), and the processor's
    transient length. */
class SpectrumTab : public PreferenceTab
{
public:
    SpectrumTab (ISpectrumDisplaySettings& settings, juce::AudioProcessorValueTreeState& parameters,
                 std::function<void (bool)>* onFollowNyquistChanged);
    ~SpectrumTab() override;

    void applyTheme() override;
    void revert() override;
    void resetToDefaults() override;
    void layOut() override;

    juce::Label interpolationLabel, simplifyLabel, scaleLabel, transientLabel,
                rangeTitle, nyquistLabel, minHzLabel, maxHzLabel,
                levelTitle, minDbLabel, maxDbLabel;
    juce::ToggleButton interpolationToggle, simplifyToggle, nyquistToggle;
    juce::ComboBox scaleBox;
    juce::Slider transientSlider, minHzSlider, maxHzSlider, minDbSlider, maxDbSlider;

private:
    void updateMaxFreqSlider();
    void applyFrequencyRange();
    void notifyFollowNyquist (bool follow);
    juce::RangedAudioParameter* transientParameter() const;

    ISpectrumDisplaySettings& settings;
    juce::AudioProcessorValueTreeState& parameters;
    /* Points to a callback held elsewhere; it may be null or hold an empty function. */
    std::function<void (bool)>* followNyquistCallback;

    /* Filled once by the constructor's initialisers from the settings. */
    const float openingMinDb, openingMaxDb, openingMinFreq, openingMaxFreq;
    const int openingScale;
    const bool openingInterpolation, openingSimplify;
    /* Left non-const because it is set in the constructor body only when the parameter exists;
       otherwise it keeps 1 ms. */
    float openingTransientMs = 1.0f;
    const bool openingFollowNyquist;

    /* Declared after the sliders, so it is destroyed before transientSlider; it is null when the
       parameter was not found. */
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> transientLengthAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumTab)
};
