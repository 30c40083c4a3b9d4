#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The rules for a "Parameters" tree that comes back from a host's state or a preset file. */
namespace StoredParameters
{
    /** True when every PARAM child carries an id, and a finite number as its value when it
        has one. A PARAM without a value counts as a missing parameter. */
    bool isUsable (const juce::ValueTree& tree);

    /** What a parameter that a stored tree lacks (or holds without a value) takes. */
    enum class Missing
    {
        defaultValue, // a host's state: the state decides every setting
        currentValue  // a preset: what the preset leaves out stays as it is
    };

    /** A tree of the state's own type with one PARAM {id, value} for every parameter that
        `parameters` knows, in their order: the first PARAM of that id in `tree` whose value is
        a finite number, else the value `missing` names. Unknown ids are dropped, so nothing
        unknown is carried into the next save. Every parameter gets a value here because the
        framework, given a tree without one, adds a bare PARAM that stays bare while the
        parameter sits at its default. */
    juce::ValueTree completed (const juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters, Missing missing);

    /** Gives a PARAM without a value the parameter's current value, and replaces a value that
        is not a finite number with the parameter's default, so a saved state always loads back. */
    void replaceUnusableValues (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters);

    /** After a restore or a preset load: a state saved while the test signal played must
        not start it. The host is told. */
    void switchTestSignalOff (juce::AudioProcessorValueTreeState& parameters);
}
