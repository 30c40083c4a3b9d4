#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** An on/off parameter whose text reading refuses what names neither state (ParameterText),
    where the framework's reads any unknown text as off. */
class SwitchParameter final : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

    float getValueForText (const juce::String& text) const override;
};
