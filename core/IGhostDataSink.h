#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Receives the reference signal of each block, for ghost traces. */
class IGhostDataSink
{
public:
    virtual ~IGhostDataSink() = default;
    virtual void pushGhostBlock (const juce::AudioBuffer<float>& reference) = 0;
};
