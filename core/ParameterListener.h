#pragma once

#include "core/IDSPProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Forwards the six DSP parameters into the engine. Runs on whichever thread changed the
    parameter, so it only calls the engine's lock-free setters. */
class ParameterListener final : public juce::AudioProcessorValueTreeState::Listener
{
public:
    ParameterListener (juce::AudioProcessorValueTreeState& state, IDSPProcessor& engine);
    ~ParameterListener() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void syncAll();

    static const juce::StringArray& dspParameterIds();

private:
    juce::AudioProcessorValueTreeState& parameters;
    IDSPProcessor& dsp;

    JUCE_DECLARE_NON_COPYABLE (ParameterListener)
};
