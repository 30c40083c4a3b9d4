/*
 * Checks and rebuilds a stored parameter tree against the live parameter set, judging every value
 * through StoredNumber::read. isUsable refuses a whole tree. completed builds a fresh tree from
 * the processor's own parameter list, so entries with unknown ids or broken values fall away.
 * replaceUnusableValues patches a tree in place before it is saved. switchTestSignalOff is called
 * after a load.
 */
#include "core/StoredParameters.h"

#include "core/ParameterIds.h"
#include "core/StoredNumber.h"

namespace StoredParameters
{
    namespace
    {
        // Anything else would put a NaN or a silent zero into a parameter.
        bool isFiniteNumber (const juce::var& value)
        {
            return StoredNumber::read (value).has_value();
        }
    }

    bool isUsable (const juce::ValueTree& tree)
    {
        for (const auto& child : tree)
        {
            // Children of any other type are ignored rather than refused.
            if (! child.hasType ("PARAM"))
                continue;

            if (child.getProperty ("id").toString().isEmpty())
                return false;

            if (child.hasProperty ("value") && ! isFiniteNumber (child.getProperty ("value")))
                return false;
        }
        return true;
    }

    juce::ValueTree completed (const juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters, Missing missing)
    {
        juce::ValueTree result (parameters.state.getType());

        for (auto* each : parameters.processor.getParameters())
        {
            // Only ranged parameters have the paramID and range conversions used below; any other
            // parameter is left out of the result.
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (each);
            if (parameter == nullptr)
                continue;

            juce::var value;
            // A PARAM with this id but an unusable value is passed over, so a later duplicate with
            // a good value can still supply it.
            for (const auto& child : tree)
                if (child.hasType ("PARAM") && child.getProperty ("id").toString() == parameter->paramID
                    && child.hasProperty ("value") && isFiniteNumber (child.getProperty ("value")))
                {
                    value = child.getProperty ("value");
                    break;
                }

            if (value.isVoid())
                value = parameter->convertFrom0to1 (missing == Missing::defaultValue ? parameter->getDefaultValue() : parameter->getValue());

            juce::ValueTree param ("PARAM");
            param.setProperty ("id", parameter->paramID, nullptr);
            param.setProperty ("value", value, nullptr);
            result.appendChild (param, nullptr);
        }
        return result;
    }

    void replaceUnusableValues (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters)
    {
        for (auto child : tree)
        {
            if (! child.hasType ("PARAM"))
                continue;

            auto* parameter = parameters.getParameter (child.getProperty ("id").toString());
            if (parameter == nullptr)
                continue;

            if (! child.hasProperty ("value"))
                child.setProperty ("value", parameter->convertFrom0to1 (parameter->getValue()), nullptr);
            else if (! isFiniteNumber (child.getProperty ("value")))
                child.setProperty ("value", parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
        }
    }

    void switchTestSignalOff (juce::AudioProcessorValueTreeState& parameters)
    {
        if (auto* testEnable = parameters.getParameter (ParameterIds::testSignalEnable))
            if (testEnable->getValue() > 0.0f)
                testEnable->setValueNotifyingHost (0.0f);
    }
}
