#include "../tests/preferences/FakeSpectrumSettings.h"

#include "core/TessaronAudioProcessor.h"
#include "preferences/PreferencePanel.h"
#include "ui/SettingsAccessors.h"
#include "ui/TessaronLnfHolder.h"
#include "views/oscilloscope/OscilloscopeView.h"
#include "views/spectrum/SpectrumAnalyzer.h"

#include <benchmark/benchmark.h>

// The preferences window is rebuilt at every opening: building it and painting it once at
// 620 × 550 on the software renderer (goal < 30 ms). One one-key settings writer, which opens,
// sets, saves and closes the file (goal < 2 ms; the Brightness slider writes on every step).
// Settings go wherever HOME and XDG_CONFIG_HOME point (the CTest run gives a folder of its own).

namespace
{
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

        juce::AudioProcessorValueTreeState parameters;
    };
}

static void BM_PreferencesWindowBuildAndFirstPaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto lookAndFeel = getSharedLookAndFeel();
    FakeSpectrumSettings spectrum;
    OscilloscopeView scope;
    SpectrumAnalyzer spectrumView;
    ParameterHost host;
    juce::Image image (juce::Image::ARGB, 620, 550, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        PreferencePanel panel (spectrum, host.parameters, spectrumView, &scope, [] {});
        panel.setSize (620, 550);
        panel.loadKeyBindings();
        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (300, 300));
    }
}
BENCHMARK (BM_PreferencesWindowBuildAndFirstPaint)->Unit (benchmark::kMillisecond);

static void BM_OneSettingsWriter (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    float brightness = 0.5f;

    for (auto _ : state)
    {
        // A new value each time, so every round really writes the file.
        brightness = brightness >= 2.0f ? 0.0f : brightness + 0.01f;
        saveDisplayBrightness (brightness);
    }
}
BENCHMARK (BM_OneSettingsWriter)->Unit (benchmark::kMillisecond);
