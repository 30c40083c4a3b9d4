#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** Lists, loads, saves and deletes presets (one XML file each in the per-user preset
    folder) and tracks whether the current one has been changed. Message thread, except
    parameterValueChanged. */
class PresetManager final : public juce::AudioProcessorParameter::Listener
{
public:
    struct PresetInfo
    {
        juce::String name;
        juce::String filePath;
    };

    explicit PresetManager (juce::AudioProcessorValueTreeState& parameterState);
    ~PresetManager() override;

    std::function<juce::ValueTree()> getDisplayState;
    std::function<void (const juce::ValueTree&)> applyDisplayState;
    std::function<void()> onParametersLoaded;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    juce::Array<PresetInfo> getPresetList() const;

    /** What a load did: nothing (the file could not be read, parsed or holds damaged values),
        the display state, name and baseline only (it has no "Parameters" child), or all. */
    enum class LoadResult { notRead, displayOnly, loaded };
    LoadResult loadPresetFile (const PresetInfo& preset);

    /** True only when the preset's parameters were applied. */
    bool loadPreset (const PresetInfo& preset) { return loadPresetFile (preset) == LoadResult::loaded; }

    bool savePreset (const juce::String& name);
    bool deletePreset (const PresetInfo& preset);
    void loadInitPreset();
    void setCurrentPresetName (const juce::String& name);
    bool isModified() const;

    static juce::ValueTree createDefaultDisplayState();

    /** The parameters and the mark at one moment, so that changes undone in full (a settings
        window cancelled) can give the mark back as it was. */
    struct Checkpoint
    {
        std::vector<float> values;
        bool modified = false;
        juce::uint32 generation = 0;
    };

    Checkpoint makeCheckpoint() const;

    /** The mark as it was at the checkpoint, when every parameter is back to its value then and
        no load, save or name change came between. */
    void restoreMark (const Checkpoint& checkpoint);

    /** Why a name cannot be a preset file name, or an empty string when it can. */
    static juce::String checkPresetName (const juce::String& name);

    juce::File getPresetFolder() const { return presetFolder; }

    juce::String currentPresetName { "Init" };

private:
    bool isInsidePresetFolder (const juce::File& file) const;
    juce::ValueTree captureDisplayState() const;

    juce::AudioProcessorValueTreeState& parameters;
    juce::File presetFolder;
    std::atomic<bool> modified { false };
    // The value each parameter was last seen with, so a write of the same value is no change.
    std::unique_ptr<std::atomic<float>[]> lastValues;
    int numParameters = 0;
    juce::uint32 generation = 0;   // counts loads, saves and name changes
    juce::ValueTree baselineDisplayState;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
