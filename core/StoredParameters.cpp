#include "core/StoredParameters.h"

#include "core/ParameterIds.h"

#include <cmath>

namespace StoredParameters
{
    bool isUsable (const juce::ValueTree& tree)
    {
        for (const auto& child : tree)
        {
            if (! child.hasType ("PARAM"))
                continue;

            const auto text = child.getProperty ("value").toString().trim();
            if (child.getProperty ("id").toString().isEmpty() || text.isEmpty()
                || ! text.containsOnly ("0123456789+-.eE") || ! std::isfinite (text.getDoubleValue()))
                return false;
        }
        return true;
    }

    juce::ValueTree knownOnly (const juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters)
    {
        juce::ValueTree result (parameters.state.getType());

        for (const auto& child : tree)
        {
            if (! child.hasType ("PARAM"))
                continue;

            const auto id = child.getProperty ("id").toString();
            if (parameters.getParameter (id) == nullptr || result.getChildWithProperty ("id", id).isValid())
                continue;

            juce::ValueTree param ("PARAM");
            param.setProperty ("id", id, nullptr);
            param.setProperty ("value", child.getProperty ("value"), nullptr);
            result.appendChild (param, nullptr);
        }
        return result;
    }

    void replaceNonFiniteValues (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters)
    {
        for (auto child : tree)
        {
            if (! child.hasType ("PARAM") || std::isfinite ((double) child.getProperty ("value")))
                continue;

            if (auto* parameter = parameters.getParameter (child.getProperty ("id").toString()))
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
