/*
 * Times how long the plugin takes to take its state back in, in two ways: loading a saved preset
 * file through PresetManager, and restoring a host's binary block through the processor. Each
 * benchmark builds its own processor under a GUI initialiser and writes the state once before the
 * timed loop, so only the read is measured.
 */
#include "core/DisplayStateKeys.h"
#include "core/ParameterIds.h"
#include "core/PresetManager.h"
#include "core/TessaronAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

// Loading an ordinary preset from the per-user preset folder (HOME as the caller sets it).
static void BM_PresetLoad (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TessaronAudioProcessor processor;
    PresetManager presets (processor.parameters);
    auto shown = DisplayStateKeys::createDefaultState();
    // The manager reads and writes the display part through these two callbacks; here they keep it
    // in a local tree, copied on each apply.
    presets.getDisplayState = [&] { return shown; };
    presets.applyDisplayState = [&] (const juce::ValueTree& s) { shown = s.createCopy(); };

    processor.parameters.getParameter (ParameterIds::gain)->setValueNotifyingHost (0.4f);
    if (! presets.savePreset ("Bench Preset"))
    {
        state.SkipWithError ("cannot save a preset");
        return;
    }

    // Built by hand from the preset folder and the name plus ".xml", the file the load is expected
    // to find after savePreset.
    const PresetManager::PresetInfo info { "Bench Preset", presets.getPresetFolder().getChildFile ("Bench Preset.xml").getFullPathName() };
    for (auto _ : state)
        benchmark::DoNotOptimize (presets.loadPreset (info));

    // Removes the saved file so nothing from the benchmark stays in the preset folder.
    presets.deletePreset (info);
}
BENCHMARK (BM_PresetLoad)->Unit (benchmark::kMicrosecond);

// Restoring an ordinary state block as a host does.
static void BM_StateRestore (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TessaronAudioProcessor processor;
    processor.parameters.getParameter (ParameterIds::gain)->setValueNotifyingHost (0.4f);
    processor.setDisplayState (DisplayStateKeys::createDefaultState());

    juce::MemoryBlock block;
    // Serialised once; every iteration restores from this same block.
    processor.getStateInformation (block);

    for (auto _ : state)
        processor.setStateInformation (block.getData(), (int) block.getSize());

    // The block's size is reported so the time can be read against the amount of data restored.
    state.counters["bytes"] = (double) block.getSize();
}
BENCHMARK (BM_StateRestore)->Unit (benchmark::kMicrosecond);
