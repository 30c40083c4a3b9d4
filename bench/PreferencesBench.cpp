#include "../tests/support/FakeSpectrumSettings.h"
#include "../tests/support/StubProcessor.h"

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
