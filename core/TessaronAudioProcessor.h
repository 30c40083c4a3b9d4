#pragma once

#include "core/ParameterListener.h"
#include "core/TessaronDSP.h"
#include "core/TestSignalGenerator.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

/** The plug-in's audio processor: parameters, the test signal and the DSP engine. */
class TessaronAudioProcessor final : public juce::AudioProcessor,
                                     public juce::ChangeBroadcaster
{
public:
    TessaronAudioProcessor();
    ~TessaronAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override { return "Tessaron"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState parameters;
    TessaronDSP dsp;

private:
    void updateTestSignalSettings() noexcept;

    std::unique_ptr<ParameterListener> parameterListener;
    TestSignalGenerator testSignal;

    std::atomic<float>* rawTestSignalEnable = nullptr;
    std::atomic<float>* rawTestSignalType = nullptr;
    std::atomic<float>* rawTestSignalFreq = nullptr;
    std::atomic<float>* rawTestSignalLevelDb = nullptr;
    std::atomic<float>* rawTestSignalStereoMode = nullptr;
    std::atomic<float>* rawTestSignalSweepRate = nullptr;
    std::atomic<float>* rawTestSignalDcOffset = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessaronAudioProcessor)
};
