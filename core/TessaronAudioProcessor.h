/*
 * Declares the plug-in processor. It owns the parameter tree, the TessaronDSP engine, the sink
 * registry, the test-signal generator and the reference player, and it serves meter readings to
 * the editor through three interfaces. The meter getters read atomics inside the engine, so a
 * message-thread caller needs no lock and never blocks the audio thread. The public atomic flags
 * can be written and read from any thread. Only the display-state tree sits behind a lock.
 */
#pragma once

#include "core/CpuLoadStats.h"
#include "core/IChannelDisplayState.h"
#include "core/ILufsSource.h"
#include "core/IPeakLevelSource.h"
#include "core/ParameterIds.h"
#include "core/ParameterListener.h"
#include "core/SinkRegistry.h"
#include "core/TessaronDSP.h"
#include "core/TestSignalGenerator.h"
#include "reference/ReferencePlayer.h"
#include "reference/ReferenceSource.h"
#include "services/AnalyticsManager.h"
#include "services/UpdateChecker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

/** The plug-in's audio processor: parameters and saved state, the block callback with
    reference listening, test signal and sink fan-out, and the interfaces the editor uses. */
class TessaronAudioProcessor final : public juce::AudioProcessor,
                                     public juce::ChangeBroadcaster,
                                     public IPeakLevelSource,
                                     public ILufsSource,
                                     public IChannelDisplayState
{
public:
    // Member initialisers run in declaration order, so parameters, displayState and dsp exist
    // before parameterListener and the other later members.
    TessaronAudioProcessor();
    ~TessaronAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    const juce::String getName() const override { return "Tessaron"; }
    // Takes the host's rate and maximum block size; processSlice relies on the stored block size
    // to keep each slice within it.
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    // Empty: nothing is freed between prepare calls, so the buffers sized in prepareToPlay stay
    // allocated.
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    // No tail and no MIDI: the output of a block depends only on that block's audio and the held
    // state.
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    // A single fixed program: the setters are no-ops, and presets go through the parameter state
    // and syncDspParameters instead.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Restores a state block; false when nothing of it was taken (not a state of this
        plug-in, damaged, another version) and everything stays as it was. */
    bool restoreStateInformation (const void* data, int sizeInBytes) override;

    // Decides which channel arrangements the host may offer; the engine processes only the first
    // two channels of the main bus.
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The host's bypass switch is "bypass" itself, so hosts see no second one. */
    juce::AudioProcessorParameter* getBypassParameter() const override { return parameters.getParameter (ParameterIds::bypass); }

    //==============================================================================
    // Sink registry (message thread).
    void addAudioSink (IAudioDataSink* sink, int tap) { sinks.addAudioSink (sink, tap); }
    void removeAudioSink (IAudioDataSink* sink) { sinks.removeAudioSink (sink); }
    void addGhostSink (IGhostDataSink* sink) { sinks.addGhostSink (sink); }
    void removeGhostSink (IGhostDataSink* sink) { sinks.removeGhostSink (sink); }

    //==============================================================================
    // IPeakLevelSource
    float getMidPeakDb() const override { return dsp.getMidPeakDb(); }
    float getSidePeakDb() const override { return dsp.getSidePeakDb(); }

    // ILufsSource
    float getMomentaryLufs() const override { return dsp.meter.momentaryLufs.load (std::memory_order_relaxed); }
    float getShortTermLufs() const override { return dsp.meter.shortTermLufs.load (std::memory_order_relaxed); }
    float getIntegratedLufs() const override { return dsp.meter.integratedLufs.load (std::memory_order_relaxed); }
    float getPeakDb() const override { return dsp.meter.peakDb.load (std::memory_order_relaxed); }
    float getPsr() const override { return dsp.meter.psrDb.load (std::memory_order_relaxed); }
    float getCrestDb() const override { return dsp.meter.crestDb.load (std::memory_order_relaxed); }
    float getHeadroomDb() const override;
    float getLoudnessRange() const override { return dsp.meter.loudnessRangeLu.load (std::memory_order_relaxed); }
    float getMaxMomentaryLufs() const override { return dsp.meter.maxMomentaryLufs.load (std::memory_order_relaxed); }
    float getMaxShortTermLufs() const override { return dsp.meter.maxShortTermLufs.load (std::memory_order_relaxed); }
    float getMaxPeakDb() const override { return dsp.meter.maxPeakDb.load (std::memory_order_relaxed); }
    float getPlr() const override { return dsp.meter.plrDb.load (std::memory_order_relaxed); }
    float getDcOffsetDb() const override { return dsp.dcOffsetDb.load (std::memory_order_relaxed); }
    // Copies up to maxCount values into destination; the return value is how many were written.
    int copyShortTermHistory (float* destination, int maxCount) const override;
    void requestReset() override { dsp.meter.requestReset(); }

    // IChannelDisplayState (message thread)
    void setChannelMode (int mode) override;
    void setPrimaryVisible (bool visible) override;
    bool isPrimaryVisible() const override;
    void setSecondaryVisible (bool visible) override;
    bool isSecondaryVisible() const override;

    //==============================================================================
    // The display-state tree is shared with hosts that save on other threads: every read,
    // copy and replacement goes through these, under a lock the audio thread never takes.
    juce::ValueTree getDisplayState() const;
    void setDisplayState (const juce::ValueTree& newState);

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

private:
    // Only getDisplayState and setDisplayState may touch this tree, and only while holding
    // displayStateLock.
    juce::ValueTree displayState { "Display" };
    juce::CriticalSection displayStateLock;

public:
    // An atomic counter, so any thread can read it without a lock.
    std::atomic<int> stateLoadCounter { 0 };
    TessaronDSP dsp;

private:
    // Declared after parameters and dsp, so it is destroyed before both, and it never outlives the
    // objects it forwards values to.
    std::unique_ptr<ParameterListener> parameterListener;

public:
    SinkRegistry sinks;
    CpuLoadStats cpuStats;

private:
    // May stay empty; getAnalytics then returns nullptr, so callers must check the result.
    std::unique_ptr<AnalyticsManager> analytics;
    UpdateChecker updateChecker { JucePlugin_VersionString };
    TestSignalGenerator testSignal;

    // Direct pointers to parameter values, null as declared; reading them costs one atomic load
    // per block and takes no lookup by name.
    std::atomic<float>* rawTestSignalEnable = nullptr;
    std::atomic<float>* rawTestSignalType = nullptr;
    std::atomic<float>* rawTestSignalFreq = nullptr;
    std::atomic<float>* rawTestSignalLevelDb = nullptr;
    std::atomic<float>* rawTestSignalStereoMode = nullptr;
    std::atomic<float>* rawTestSignalSweepRate = nullptr;
    std::atomic<float>* rawTestSignalDcOffset = nullptr;

public:
    std::atomic<bool> listenToReference { false };
    // Chooses where reference audio comes from; it starts as the sidechain input.
    std::atomic<int> referenceSource { (int) ReferenceSource::Sidechain };
    ReferencePlayer referencePlayer;

private:
    // Scratch buffers kept as members, so the block callback does not allocate them anew on every
    // block.
    juce::AudioBuffer<float> referenceBuffer;
    juce::AudioBuffer<float> dryBuffer;

public:
    std::atomic<bool> sidechainActive { false };
    std::atomic<bool> referenceAvailable { false };

private:
    // A linear ramp between the processed signal and the reference, so switching listenToReference
    // fades between the two rather than clicking.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> listenBlend;

public:
    // Starts at 120 until the host reports a tempo.
    std::atomic<double> hostBpm { 120.0 };
    std::atomic<bool> lufsResetOnPlay { false };

    UpdateChecker& getUpdateChecker() noexcept { return updateChecker; }

    /** Pushes the current values of the DSP parameters into the engine (after a preset
        replaced the parameter state). */
    void syncDspParameters() { if (parameterListener != nullptr) parameterListener->syncAll(); }
    AnalyticsManager* getAnalytics() noexcept { return analytics.get(); }

private:
    // The transport state from the previous block, so a change from stopped to playing can be
    // noticed, for example for lufsResetOnPlay.
    bool wasPlaying = false;
    // The block size given to prepareToPlay; processSlice never receives more samples than this.
    int preparedBlockSize = 0;

    /** One slice of at most the prepared length, ending samplesToSliceEnd samples after the
        start of the host's block (the position its play head reports). */
    void processSlice (juce::AudioBuffer<float>& slice, int samplesToSliceEnd) noexcept;

    void updateTestSignal (juce::AudioBuffer<float>& mainView) noexcept;
    // Reports through its reference arguments; the bool return tells whether the host supplied the
    // transport information.
    bool readTransport (int numSamples, double& position, bool& playing, double& loopLength, double& loopStart) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessaronAudioProcessor)
};
