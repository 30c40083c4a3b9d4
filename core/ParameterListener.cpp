/*
 * Bridges the parameter tree to the engine. The constructor registers this object for each of the
 * six engine ids and the destructor unregisters the same list. parameterChanged turns each value
 * into the setter's unit, and syncAll feeds every current value once through that path.
 */
#include "core/ParameterListener.h"

#include "core/ParameterIds.h"

const juce::StringArray& ParameterListener::dspParameterIds()
{
    // Built once on first use; the constructor, destructor and syncAll share it, so each id added
    // or removed here changes all three alike.
    static const juce::StringArray ids { ParameterIds::gain, ParameterIds::dryWet, ParameterIds::bypass,
                                         ParameterIds::outputPrimaryEnable, ParameterIds::outputSecondaryEnable, ParameterIds::transientLength };
    return ids;
}

ParameterListener::ParameterListener (juce::AudioProcessorValueTreeState& state, IDSPProcessor& engine)
    : parameters (state), dsp (engine)
{
    for (const auto& id : dspParameterIds())
        parameters.addParameterListener (id, this);
}

ParameterListener::~ParameterListener()
{
    for (const auto& id : dspParameterIds())
        parameters.removeParameterListener (id, this);
}

void ParameterListener::parameterChanged (const juce::String& parameterID, float value)
{
    if (parameterID == ParameterIds::gain)
        dsp.setGainDb (value);
    else if (parameterID == ParameterIds::dryWet)
        dsp.setDryWet (value / 100.0f);
    else if (parameterID == ParameterIds::bypass)
        dsp.setBypass (value > 0.5f);
    else if (parameterID == ParameterIds::outputPrimaryEnable)
        dsp.setOutputPrimaryEnabled (value > 0.5f);
    else if (parameterID == ParameterIds::outputSecondaryEnable)
        dsp.setOutputSecondaryEnabled (value > 0.5f);
    else if (parameterID == ParameterIds::transientLength)
        dsp.setTransientLengthMs (value);
}

void ParameterListener::syncAll()
{
    for (const auto& id : dspParameterIds())
        if (auto* raw = parameters.getRawParameterValue (id))
            parameterChanged (id, raw->load());
}
