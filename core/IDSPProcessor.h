/*
 * The audio engine's control surface. prepare takes a spec, process works on buffers in place, and
 * the setters change the mode, gain, mix, bypass, the two outputs and the transient length. The
 * peak getters are inherited for metering.
 */
#pragma once

#include "core/IPeakLevelSource.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

/** The audio engine as the processor and its parameter listener see it. */
class IDSPProcessor : public IPeakLevelSource
{
public:
    virtual void prepare (const juce::dsp::ProcessSpec& spec) = 0;
    virtual void process (juce::AudioBuffer<float>& buffer) = 0;
    virtual void reset() = 0;
    virtual void setChannelMode (int mode) = 0;
    virtual void setGainDb (float dB) = 0;
    virtual void setDryWet (float proportion) = 0;
    virtual void setBypass (bool shouldBypass) = 0;
    virtual void setOutputPrimaryEnabled (bool enabled) = 0;
    virtual void setOutputSecondaryEnabled (bool enabled) = 0;
    virtual void setTransientLengthMs (float milliseconds) = 0;
};
