#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A parameter with named items whose text reading refuses what names no item
    (ParameterText), where the framework's reads any unknown text as the first. */
class ChoiceParameter final : public juce::AudioParameterChoice
{
public:
    using juce::AudioParameterChoice::AudioParameterChoice;

    float getValueForText (const juce::String& text) const override;
};
