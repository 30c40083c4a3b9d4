/*
 * Mid/side channel mode: process() rebuilds left and right from mid and side, each kept at 0.5 or
 * zeroed by its output switch; prepare and reset keep no state.
 */
#pragma once

#include "core/IChannelModeStrategy.h"

class MidSideStrategy final : public IChannelModeStrategy
{
public:
    void prepare (const juce::dsp::ProcessSpec&) override {}

    void process (const Context& context,
                  const bool& outputPrimaryEnabled,
                  const bool& outputSecondaryEnabled,
                  Ramp& primaryRamp,
                  Ramp& secondaryRamp,
                  float fastCoefficient,
                  float slowCoefficient,
                  float& fastEnvelope,
                  float& slowEnvelope) override;

    void reset() override {}
};
