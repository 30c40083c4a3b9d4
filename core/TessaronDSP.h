#pragma once

#include "core/BandFilterStage.h"
#include "core/IChannelModeStrategy.h"
#include "core/IDSPProcessor.h"
#include "core/LoudnessMeter.h"

#include <atomic>
#include <memory>

/** The audio-thread engine: peaks and DC reading, output gain, dry/wet, the two audition
    filters, the channel-mode strategy and the loudness meter, in place on each block.
    It never locks, allocates or frees in process(): setters only store targets that the
    next block picks up, and strategies arrive and leave through atomic slots. */
class TessaronDSP final : public IDSPProcessor
{
public:
    using Ramp = IChannelModeStrategy::Ramp;

    TessaronDSP();
    ~TessaronDSP() override;

    float getMidPeakDb() const override { return midPeakDb.load (std::memory_order_relaxed); }
    float getSidePeakDb() const override { return sidePeakDb.load (std::memory_order_relaxed); }

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    void setChannelMode (int mode) override;
    void setGainDb (float dB) override;
    void setDryWet (float proportion) override;
    void setBypass (bool shouldBypass) override;
    void setOutputPrimaryEnabled (bool enabled) override;
    void setOutputSecondaryEnabled (bool enabled) override;
    void setTransientLengthMs (float milliseconds) override;

    void setFilterA (bool enabled, float frequencyHz, float q);
    void setFilterB (bool enabled, float frequencyHz, float q, bool notch);

    /** Switches both audition filters off: the next block sounds as without audition. */
    void endAuditions();

    int getChannelMode() const noexcept { return channelMode.load (std::memory_order_relaxed); }
    bool isPrepared() const noexcept { return prepared; }
    float getFastCoefficient() const noexcept { return fastCoefficient; }
    float getWetProportion() const noexcept { return wetProportion.load (std::memory_order_relaxed); }
    float getGainTarget() const noexcept { return gainTarget.load (std::memory_order_relaxed); }

    /** The strategy the next block will run (after taking any pending one); for inspection
        on the message thread while no block is processed. */
    const IChannelModeStrategy* getCurrentStrategy() const noexcept { return currentStrategy.get(); }

    static std::unique_ptr<IChannelModeStrategy> createStrategy (int mode);
    static float coefficientForTransientLength (double sampleRate, float milliseconds) noexcept;

    BandFilterStage filterA;
    BandFilterStage filterB;
    std::atomic<float> dcOffsetDb { -100.0f };
    LoudnessMeter meter;

private:
    void applyPendingTargets() noexcept;
    void takePendingStrategy() noexcept;
    void releaseRetiredStrategy();
    void measurePeaks (const juce::AudioBuffer<float>& buffer) noexcept;
    void measureDcOffset (const juce::AudioBuffer<float>& buffer) noexcept;
    void processChunk (juce::dsp::AudioBlock<float> block) noexcept;

    juce::dsp::ProcessSpec spec { 0.0, 0, 0 };
    bool prepared = false;

    // Targets written by setters on any thread and applied at the start of each block.
    std::atomic<bool> bypassed { false };
    std::atomic<bool> outputPrimaryEnabled { true };
    std::atomic<bool> outputSecondaryEnabled { true };
    std::atomic<int> channelMode { 0 };
    std::atomic<float> gainTarget { 0.0f };
    std::atomic<float> wetProportion { 1.0f };
    std::atomic<float> transientLengthMs { -1.0f }; // -1: never set, keep the initial coefficient

    std::unique_ptr<IChannelModeStrategy> currentStrategy;
    std::atomic<IChannelModeStrategy*> pendingStrategy { nullptr };
    std::atomic<IChannelModeStrategy*> retiredStrategy { nullptr };

    Ramp primaryRamp, secondaryRamp;
    float fastEnvelope = 0.0f;
    float slowEnvelope = 0.0f;
    float fastCoefficient = 0.02f;
    const float slowCoefficient = 0.0003f;
    float appliedTransientLengthMs = -1.0f;

    juce::dsp::Gain<float> steadyGain;
    juce::dsp::DryWetMixer<float> dryWetMixer { 0 };
    Ramp gainRamp;
    float appliedGainTarget = 0.0f;
    float appliedWetProportion = 1.0f;

    std::atomic<float> midPeakDb { -100.0f };
    std::atomic<float> sidePeakDb { -100.0f };
    double dcState[2][2] {};
    double dcCoefficient = 0.0;
    double meterSampleRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE (TessaronDSP)
};
