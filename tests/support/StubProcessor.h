/*
 * Gives tests two audio processors that do no audio work. StubProcessor answers each override
 * shown with an empty or fixed result. ParameterHost builds on it to own an
 * AudioProcessorValueTreeState made from TessaronAudioProcessor's own parameter layout, so code
 * under test attaches to the same parameter set as the plug-in.
 */
#pragma once

#include "core/TessaronAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** A processor that does nothing, for tests that only need something to hang parameters on. */
class StubProcessor : public juce::AudioProcessor
{
public:
    const juce::String getName() const override                  { return "StubProcessor"; }
    void prepareToPlay (double, int) override                    {}
    void releaseResources() override                             {}
    using juce::AudioProcessor::processBlock;
    /* The buffer is left untouched, so whatever it holds passes through. */
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override                 { return 0.0; }
    bool acceptsMidi() const override                            { return false; }
    bool producesMidi() const override                           { return false; }
    juce::AudioProcessorEditor* createEditor() override          { return nullptr; }
    bool hasEditor() const override                              { return false; }
    int getNumPrograms() override                                { return 1; }
    int getCurrentProgram() override                             { return 0; }
    void setCurrentProgram (int) override                        {}
    const juce::String getProgramName (int) override             { return {}; }
    void changeProgramName (int, const juce::String&) override   {}
    void getStateInformation (juce::MemoryBlock&) override       {}
    void setStateInformation (const void*, int) override         {}
};

/** A processor that only holds the plug-in's parameter layout, so the Analyzer tab edits the
    same "transientLength" the real processor has. */
class ParameterHost : public StubProcessor
{
public:
    /* The state is built with this processor as owner and no undo manager. */
    ParameterHost() : parameters (*this, nullptr, "Parameters", TessaronAudioProcessor::createParameterLayout()) {}

    float transientMs() const
    {
        /* The layout must contain "transientLength"; getParameter gives null for an unknown ID. */
        auto* p = parameters.getParameter ("transientLength");
        /* getValue is normalised to 0..1; convertFrom0to1 maps it back into the parameter's own
           range. */
        return p->convertFrom0to1 (p->getValue());
    }

    juce::AudioProcessorValueTreeState parameters;
};
