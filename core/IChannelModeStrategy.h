#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

/** Splits channels 0 and 1 into the primary and secondary outputs of one channel mode.
    Strategies are stateless: whatever must survive a block lives in the engine and is
    passed in, so the engine can swap strategies at any block boundary. */
class IChannelModeStrategy
{
public:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    using Context = juce::dsp::ProcessContextReplacing<float>;

    virtual ~IChannelModeStrategy() = default;

    virtual void prepare (const juce::dsp::ProcessSpec& spec) = 0;

    virtual void process (const Context& context,
                          const bool& outputPrimaryEnabled,
                          const bool& outputSecondaryEnabled,
                          Ramp& primaryRamp,
                          Ramp& secondaryRamp,
                          float fastCoefficient,
                          float slowCoefficient,
                          float& fastEnvelope,
                          float& slowEnvelope) = 0;

    virtual void reset() = 0;
};
