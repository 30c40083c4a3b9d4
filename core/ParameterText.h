#pragma once

#include <juce_core/juce_core.h>

/** Reads text that a host or a user typed as a parameter's value. Every reader gives NaN for
    a text that names no value, so the caller refuses it and the value stays as it was. */
namespace ParameterText
{
    /** The finite number a text starts with, units after it allowed ("-6 dB" is -6). */
    float number (const juce::String& text);

    /** A switch's normalised value: on, yes, true or 1 give 1; off, no, false or 0 give 0
        (words in any case). */
    float switchValue (const juce::String& text);

    /** The index of the item the text names, in any case, or that it gives as a number. */
    float choiceIndex (const juce::StringArray& items, const juce::String& text);
}
