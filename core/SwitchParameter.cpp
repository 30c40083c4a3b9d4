/*
 * Routes the switch's text parsing through ParameterText::switchValue.
 */
#include "core/SwitchParameter.h"

#include "core/ParameterText.h"

float SwitchParameter::getValueForText (const juce::String& text) const
{
    return ParameterText::switchValue (text);
}
