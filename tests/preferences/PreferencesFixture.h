#pragma once

#include "FakeSpectrumSettings.h"

#include "core/TessaronAudioProcessor.h"
#include "preferences/PreferencePanel.h"
#include "support/ComponentTestSupport.h"
#include "support/TempHome.h"
#include "ui/ScopedSettings.h"
#include "views/oscilloscope/OscilloscopeView.h"
#include "views/spectrum/SpectrumAnalyzer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

/** A processor that only holds the plug-in's parameter layout, so the Analyzer tab edits the
    same "transientLength" the real processor has. */
class ParameterHost : public juce::AudioProcessor
{
public:
    ParameterHost() : parameters (*this, nullptr, "Parameters", TessaronAudioProcessor::createParameterLayout()) {}

    const juce::String getName() const override                  { return "ParameterHost"; }
    void prepareToPlay (double, int) override                    {}
    void releaseResources() override                             {}
    using juce::AudioProcessor::processBlock;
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

    float transientMs() const
    {
        auto* p = parameters.getParameter ("transientLength");
        return p->convertFrom0to1 (p->getValue());
    }

    juce::AudioProcessorValueTreeState parameters;
};

/** Settings in a temporary home, a fake spectrum, a real oscilloscope and the palette restored. */
struct PreferencesFixture : testing::Test
{
    tessaron::test::TempHome home;
    uitest::ThemeGuard themeGuard;
    FakeSpectrumSettings spectrum;
    OscilloscopeView scope;
    SpectrumAnalyzer spectrumView;
    ParameterHost host;
    std::vector<std::string> events;

    std::unique_ptr<PreferencePanel> makePanel (bool withScope = true)
    {
        auto panel = std::make_unique<PreferencePanel> (spectrum, host.parameters, spectrumView,
                                                        withScope ? &scope : nullptr,
                                                        [this] { events.push_back ("theme"); });
        panel->setSize (620, 550);
        return panel;
    }

    static bool hasKey (const char* key)
    {
        ScopedSettings settings;
        return settings && settings->containsKey (key);
    }

    static juce::String stored (const char* key)
    {
        ScopedSettings settings;
        return settings ? settings->getValue (key) : juce::String();
    }
};
