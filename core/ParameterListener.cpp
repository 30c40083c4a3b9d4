#include "core/ParameterListener.h"

const juce::StringArray& ParameterListener::dspParameterIds()
{
    static const juce::StringArray ids { "gain", "dryWet", "bypass",
                                         "outputPrimaryEnable", "outputSecondaryEnable", "transientLength" };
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
    if (parameterID == "gain")
        dsp.setGainDb (value);
    else if (parameterID == "dryWet")
        dsp.setDryWet (value / 100.0f);
    else if (parameterID == "bypass")
        dsp.setBypass (value > 0.5f);
    else if (parameterID == "outputPrimaryEnable")
        dsp.setOutputPrimaryEnabled (value > 0.5f);
    else if (parameterID == "outputSecondaryEnable")
        dsp.setOutputSecondaryEnabled (value > 0.5f);
    else if (parameterID == "transientLength")
        dsp.setTransientLengthMs (value);
}

void ParameterListener::syncAll()
{
    for (const auto& id : dspParameterIds())
        if (auto* raw = parameters.getRawParameterValue (id))
            parameterChanged (id, raw->load());
}
