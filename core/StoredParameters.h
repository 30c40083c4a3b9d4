#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The rules for a "Parameters" tree that comes back from a host's state or a preset file. */
namespace StoredParameters
{
    /** True when every PARAM child carries an id and a finite number as its value: anything
        else would put a NaN or a silent zero into a parameter. */
    bool isUsable (const juce::ValueTree& tree);

    /** A tree of the state's own type holding, for each parameter `parameters` knows, the
        first PARAM of that id with only its id and value; everything else is dropped, so
        nothing unknown is carried into the next save. */
    juce::ValueTree knownOnly (const juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters);

    /** Replaces a value that is not a finite number with the parameter's default, so a
        value a host once sent as NaN does not make the saved state unusable. */
    void replaceNonFiniteValues (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters);

    /** After a restore or a preset load: a state saved while the test signal played must
        not start it. The host is told. */
    void switchTestSignalOff (juce::AudioProcessorValueTreeState& parameters);
}
