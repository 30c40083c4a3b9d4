/*
 * Maps text to a normalised value, passing a non-finite index through unchanged as a refusal.
 */
#include "core/ChoiceParameter.h"

#include "core/ParameterText.h"

#include <cmath>

float ChoiceParameter::getValueForText (const juce::String& text) const
{
    const auto index = ParameterText::choiceIndex (choices, text);
    return std::isfinite (index) ? convertTo0to1 (index) : index;
}
