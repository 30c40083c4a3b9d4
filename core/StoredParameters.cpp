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

    void switchTestSignalOff (juce::AudioProcessorValueTreeState& parameters)
    {
        if (auto* testEnable = parameters.getParameter (ParameterIds::testSignalEnable))
            if (testEnable->getValue() > 0.0f)
                testEnable->setValueNotifyingHost (0.0f);
    }
}
