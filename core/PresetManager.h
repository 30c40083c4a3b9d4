#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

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
    bool loadPreset (const PresetInfo& preset);
    bool savePreset (const juce::String& name);
    bool deletePreset (const PresetInfo& preset);
    void loadInitPreset();
    void setCurrentPresetName (const juce::String& name);
    bool isModified() const;

    static juce::ValueTree createDefaultDisplayState();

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
    juce::ValueTree baselineDisplayState;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
