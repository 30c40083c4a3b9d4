#include "core/TessaronAudioProcessor.h"

namespace
{
    juce::ParameterID pid (const char* id) { return { id, 1 }; }

    auto floatAttributes (const char* label, bool automatable)
    {
        return juce::AudioParameterFloatAttributes().withLabel (label).withAutomatable (automatable);
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout TessaronAudioProcessor::createParameterLayout()
{
    using namespace juce;
    AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::make_unique<AudioParameterFloat> (pid ("gain"), "Gain", NormalisableRange<float> (-60.0f, 12.0f, 0.1f), 0.0f,
                                                       floatAttributes (" dB", true)));
    layout.add (std::make_unique<AudioParameterFloat> (pid ("dryWet"), "Dry/Wet", NormalisableRange<float> (0.0f, 100.0f, 1.0f), 100.0f,
                                                       floatAttributes ("%", true)));
    layout.add (std::make_unique<AudioParameterBool> (pid ("bypass"), "Bypass", false));
    layout.add (std::make_unique<AudioParameterBool> (pid ("outputPrimaryEnable"), "mid", true));
    layout.add (std::make_unique<AudioParameterBool> (pid ("outputSecondaryEnable"), "Side", true));
    layout.add (std::make_unique<AudioParameterFloat> (pid ("transientLength"), "Transient Length",
                                                       NormalisableRange<float> (0.1f, 10.0f, 0.1f), 1.0f,
                                                       floatAttributes (" ms", true)));

    const auto notAutomatableBool = AudioParameterBoolAttributes().withAutomatable (false);
    const auto notAutomatableChoice = AudioParameterChoiceAttributes().withAutomatable (false);

    layout.add (std::make_unique<AudioParameterBool> (pid ("testSignalEnable"), "Test Signal", false, notAutomatableBool));
    layout.add (std::make_unique<AudioParameterChoice> (pid ("testSignalType"), "Test Type",
                                                        StringArray { "Sine", "Sweep", "White Noise", "Pink Noise", "Silence" },
                                                        0, notAutomatableChoice));

    NormalisableRange<float> frequencyRange (20.0f, 20000.0f);
    frequencyRange.setSkewForCentre (1000.0f);
    layout.add (std::make_unique<AudioParameterFloat> (pid ("testSignalFreq"), "Test Freq", frequencyRange, 1000.0f,
                                                       floatAttributes (" Hz", false)));
    layout.add (std::make_unique<AudioParameterFloat> (pid ("testSignalLevelDb"), "Test Level",
                                                       NormalisableRange<float> (-60.0f, 0.0f, 0.1f), -18.0f,
                                                       floatAttributes (" dBFS", false)));
    layout.add (std::make_unique<AudioParameterChoice> (pid ("testSignalStereoMode"), "Stereo",
                                                        StringArray { "Mono", "Anti-Phase", "L Only", "R Only", "Decorrelated", "Quadrature" },
                                                        0, notAutomatableChoice));
    layout.add (std::make_unique<AudioParameterFloat> (pid ("testSignalSweepRate"), "Sweep Rate",
                                                       NormalisableRange<float> (1.0f, 60.0f, 0.5f), 10.0f,
                                                       floatAttributes (" s/dec", false)));
    layout.add (std::make_unique<AudioParameterFloat> (pid ("testSignalDcOffset"), "DC Offset",
                                                       NormalisableRange<float> (-10.0f, 10.0f, 0.01f, 0.4f, true), 0.0f,
                                                       floatAttributes (" %", false)));
    return layout;
}

TessaronAudioProcessor::TessaronAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Parameters", createParameterLayout())
{
    parameterListener = std::make_unique<ParameterListener> (parameters, dsp);
    parameterListener->syncAll();

    rawTestSignalEnable = parameters.getRawParameterValue ("testSignalEnable");
    rawTestSignalType = parameters.getRawParameterValue ("testSignalType");
    rawTestSignalFreq = parameters.getRawParameterValue ("testSignalFreq");
    rawTestSignalLevelDb = parameters.getRawParameterValue ("testSignalLevelDb");
    rawTestSignalStereoMode = parameters.getRawParameterValue ("testSignalStereoMode");
    rawTestSignalSweepRate = parameters.getRawParameterValue ("testSignalSweepRate");
    rawTestSignalDcOffset = parameters.getRawParameterValue ("testSignalDcOffset");
}

TessaronAudioProcessor::~TessaronAudioProcessor()
{
    parameterListener.reset();
}

void TessaronAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    dsp.prepare ({ sampleRate, (juce::uint32) std::max (1, samplesPerBlock), (juce::uint32) getTotalNumInputChannels() });
    testSignal.prepare (sampleRate);
}

void TessaronAudioProcessor::reset()
{
    dsp.reset();
    testSignal.reset();
}

void TessaronAudioProcessor::updateTestSignalSettings() noexcept
{
    testSignal.active = rawTestSignalEnable != nullptr && rawTestSignalEnable->load() > 0.5f;
    if (! testSignal.active)
        return;

    if (rawTestSignalType != nullptr)        testSignal.signalType = juce::roundToInt (rawTestSignalType->load());
    if (rawTestSignalStereoMode != nullptr)  testSignal.stereoMode = juce::roundToInt (rawTestSignalStereoMode->load());
    if (rawTestSignalFreq != nullptr)        testSignal.frequencyHz = rawTestSignalFreq->load();
    if (rawTestSignalLevelDb != nullptr)     testSignal.levelDb = rawTestSignalLevelDb->load();
    if (rawTestSignalSweepRate != nullptr)   testSignal.sweepRate = rawTestSignalSweepRate->load();
    if (rawTestSignalDcOffset != nullptr)    testSignal.dcOffsetPercent = rawTestSignalDcOffset->load();
}

void TessaronAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (buffer.getNumSamples() == 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    auto mainBuffer = getBusBuffer (buffer, false, 0);

    updateTestSignalSettings();
    if (testSignal.active)
        testSignal.generate (mainBuffer);

    dsp.process (mainBuffer);
}

juce::AudioProcessorEditor* TessaronAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void TessaronAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destination);
}

void TessaronAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    parameters.replaceState (juce::ValueTree::fromXml (*xml));
    parameterListener->syncAll();
}

bool TessaronAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainOut = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.outputBuses[0];
    const auto mainIn = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.inputBuses[0];

    if (mainOut != juce::AudioChannelSet::stereo() || mainIn != mainOut)
        return false;

    if (layouts.inputBuses.size() >= 2)
    {
        const auto sidechain = layouts.inputBuses[1];
        if (! sidechain.isDisabled() && sidechain != juce::AudioChannelSet::stereo())
            return false;
    }

    return true;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TessaronAudioProcessor();
}
