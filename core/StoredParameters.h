#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The rules for a "Parameters" tree that comes back from a host's state or a preset file. */
namespace StoredParameters
{
    /** True when every PARAM child carries an id and a finite number as its value: anything
        else would put a NaN or a silent zero into a parameter. */
    bool isUsable (const juce::ValueTree& tree);


    /** After a restore or a preset load: a state saved while the test signal played must
        not start it. The host is told. */
    void switchTestSignalOff (juce::AudioProcessorValueTreeState& parameters);
}
