/*
 * Implements the audio processor. It declares the parameters and cuts each host block into slices
 * of the prepared size. For each slice it crossfades the reference (a file or the sidechain) into
 * the main input while listening, runs the test signal, reads the host transport, and feeds the
 * registered sinks before the engine. State is saved as a versioned PluginState XML with the
 * parameter tree and a copy of the display tree. A restore checks the version, completes the
 * parameters, filters and sanitises the display copy, and resyncs the engine. The display tree is
 * shared with the editor under displayStateLock.
 */
#include "core/TessaronAudioProcessor.h"

#include "core/ChannelMode.h"
#include "core/ChoiceParameter.h"
#include "core/DisplayStateKeys.h"
#include "core/ExternalXml.h"
#include "core/ParameterIds.h"
#include "core/ParameterText.h"
#include "core/QuitSignals.h"
#include "core/StoredParameters.h"
#include "core/SwitchParameter.h"
#include "editor/TessaronAudioProcessorEditor.h"

#include <cmath>
#include <optional>

namespace
{
    // Gives each parameter id the version hint 1.
    juce::ParameterID pid (const char* id) { return { id, 1 }; }

    // Float parameters parse typed text with ParameterText::number instead of the framework's
    // default reading.
    auto floatAttributes (const char* label, bool automatable)
    {
        return juce::AudioParameterFloatAttributes().withLabel (label).withAutomatable (automatable)
                                                    .withValueFromStringFunction (ParameterText::number);
    }

    // A host may send a value that is not a number: the last finite one stands.
    void takeFinite (const std::atomic<float>* raw, float& field) noexcept
    {
        if (raw != nullptr)
            if (const float value = raw->load(); std::isfinite (value))
                field = value;
    }

    void takeFinite (const std::atomic<float>* raw, int32_t& field) noexcept
    {
        // Choice indices come through as floats and are rounded: 2.0 becomes 2, 2.6 becomes 3.
        if (raw != nullptr)
            if (const float value = raw->load(); std::isfinite (value))
                field = juce::roundToInt (value);
    }

    // The version is an integer kept as text, which another writer may give as "01" or "1.0".
    bool isVersionOne (const juce::var& version)
    {
        const auto text = version.toString().trim();
        auto end = text.getCharPointer();
        const auto value = juce::CharacterFunctions::readDoubleValue (end);
        // readDoubleValue moves end past what it parsed, and the text counts only if all of it was
        // used. "01" and "1.0" give 1 and pass. "1x" stops at x and fails. An empty text is
        // refused by its own test.
        return text.isNotEmpty() && end.isEmpty() && value == 1.0;
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout TessaronAudioProcessor::createParameterLayout()
{
    using namespace juce;
    AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::make_unique<AudioParameterFloat> (pid (ParameterIds::gain), "Gain", NormalisableRange<float> (-60.0f, 12.0f, 0.1f), 0.0f,
                                                       floatAttributes (" dB", true)));
    layout.add (std::make_unique<AudioParameterFloat> (pid (ParameterIds::dryWet), "Dry/Wet", NormalisableRange<float> (0.0f, 100.0f, 1.0f), 100.0f,
                                                       floatAttributes ("%", true)));
    layout.add (std::make_unique<SwitchParameter> (pid (ParameterIds::bypass), "Bypass", false));
    layout.add (std::make_unique<SwitchParameter> (pid (ParameterIds::outputPrimaryEnable), "mid", true));
    layout.add (std::make_unique<SwitchParameter> (pid (ParameterIds::outputSecondaryEnable), "Side", true));
    layout.add (std::make_unique<AudioParameterFloat> (pid (ParameterIds::transientLength), "Transient Length",
                                                       NormalisableRange<float> (0.1f, 10.0f, 0.1f), 1.0f,
                                                       floatAttributes (" ms", true)));

    // The test-signal controls are hidden from host automation. Gain, dry/wet, bypass, the output
    // switches and transient length keep the default, automatable.
    const auto notAutomatableBool = AudioParameterBoolAttributes().withAutomatable (false);
    const auto notAutomatableChoice = AudioParameterChoiceAttributes().withAutomatable (false);

    layout.add (std::make_unique<SwitchParameter> (pid (ParameterIds::testSignalEnable), "Test Signal", false, notAutomatableBool));
    layout.add (std::make_unique<ChoiceParameter> (pid (ParameterIds::testSignalType), "Test Type",
                                                   StringArray { "Sine", "Sweep", "White Noise", "Pink Noise", "Silence" },
                                                   0, notAutomatableChoice));

    NormalisableRange<float> frequencyRange (20.0f, 20000.0f);
    // Puts 1 kHz at the middle of the normalised travel, so 20..1000 Hz gets as much of the
    // control as 1000..20000 Hz.
    frequencyRange.setSkewForCentre (1000.0f);
    layout.add (std::make_unique<AudioParameterFloat> (pid (ParameterIds::testSignalFreq), "Test Freq", frequencyRange, 1000.0f,
                                                       floatAttributes (" Hz", false)));
    layout.add (std::make_unique<AudioParameterFloat> (pid (ParameterIds::testSignalLevelDb), "Test Level",
                                                       NormalisableRange<float> (-60.0f, 0.0f, 0.1f), -18.0f,
                                                       floatAttributes (" dBFS", false)));
    layout.add (std::make_unique<ChoiceParameter> (pid (ParameterIds::testSignalStereoMode), "Stereo",
                                                   StringArray { "Mono", "Anti-Phase", "L Only", "R Only", "Decorrelated", "Quadrature" },
                                                   0, notAutomatableChoice));
    layout.add (std::make_unique<AudioParameterFloat> (pid (ParameterIds::testSignalSweepRate), "Sweep Rate",
                                                       NormalisableRange<float> (1.0f, 60.0f, 0.5f), 10.0f,
                                                       floatAttributes (" s/dec", false)));
    // The last two arguments give a skew of 0.4 applied symmetrically about the centre, which
    // makes the control finer near 0 % on both sides.
    layout.add (std::make_unique<AudioParameterFloat> (pid (ParameterIds::testSignalDcOffset), "DC Offset",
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
    // syncAll is called once here so the engine starts in step with the parameters before any
    // change arrives.
    parameterListener = std::make_unique<ParameterListener> (parameters, dsp);
    parameterListener->syncAll();

    // The raw atomic values are looked up once, so the audio thread reads them through pointers
    // without any search by id.
    rawTestSignalEnable = parameters.getRawParameterValue (ParameterIds::testSignalEnable);
    rawTestSignalType = parameters.getRawParameterValue (ParameterIds::testSignalType);
    rawTestSignalFreq = parameters.getRawParameterValue (ParameterIds::testSignalFreq);
    rawTestSignalLevelDb = parameters.getRawParameterValue (ParameterIds::testSignalLevelDb);
    rawTestSignalStereoMode = parameters.getRawParameterValue (ParameterIds::testSignalStereoMode);
    rawTestSignalSweepRate = parameters.getRawParameterValue (ParameterIds::testSignalSweepRate);
    rawTestSignalDcOffset = parameters.getRawParameterValue (ParameterIds::testSignalDcOffset);

    if (wrapperType == wrapperType_Standalone)
        QuitSignals::install();

    analytics = std::make_unique<AnalyticsManager> (AnalyticsManager::Sender {});
    updateChecker.checkIfDue();
}

TessaronAudioProcessor::~TessaronAudioProcessor()
{
    dryBuffer.setSize (0, 0);
    referenceBuffer.setSize (0, 0);
    analytics.reset();
    parameterListener.reset();
}

void TessaronAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const int inputChannels = getTotalNumInputChannels();
    // A host may pass zero or less. One sample keeps every buffer non-empty and the slice length
    // positive.
    const int blockLength = std::max (1, samplesPerBlock);

    dsp.prepare ({ sampleRate, (juce::uint32) blockLength, (juce::uint32) inputChannels });
    testSignal.prepare (sampleRate);
    referencePlayer.prepare (sampleRate);

    // The reference buffer is always stereo, and the dry copy has at least two channels. The last
    // argument lets each buffer reuse memory it already holds.
    referenceBuffer.setSize (2, blockLength, false, false, true);
    referenceBuffer.clear();
    dryBuffer.setSize (std::max (2, inputChannels), blockLength, false, false, true);
    dryBuffer.clear();
    preparedBlockSize = blockLength;

    // The listen crossfade ramps over 10 ms: floor(0.01 * 48000) = 480 steps, and at 44100 Hz it
    // is 441.
    listenBlend.reset ((int) std::floor (0.01 * sampleRate));
    // Starts fully on the live input, with no ramp in progress.
    listenBlend.setCurrentAndTargetValue (0.0f);
    // Clearing wasPlaying makes the first block that finds the transport running count as a start.
    wasPlaying = false;

    sinks.broadcastSampleRate (sampleRate);
}

void TessaronAudioProcessor::reset()
{
    dsp.reset();
    testSignal.reset();
}

void TessaronAudioProcessor::updateTestSignal (juce::AudioBuffer<float>& mainView) noexcept
{
    // The raw switch value counts as on above 0.5. A missing pointer keeps the generator off.
    testSignal.active = rawTestSignalEnable != nullptr && rawTestSignalEnable->load() > 0.5f;
    if (! testSignal.active)
        return;

    // Settings are read only while the generator is on, so a switched-off signal keeps its last
    // settings.
    takeFinite (rawTestSignalType, testSignal.signalType);
    takeFinite (rawTestSignalStereoMode, testSignal.stereoMode);
    takeFinite (rawTestSignalFreq, testSignal.frequencyHz);
    takeFinite (rawTestSignalLevelDb, testSignal.levelDb);
    takeFinite (rawTestSignalSweepRate, testSignal.sweepRate);
    takeFinite (rawTestSignalDcOffset, testSignal.dcOffsetPercent);

    // The generator is given the main input bus view, which the sinks and the engine receive next.
    if (mainView.getNumChannels() > 0)
        testSignal.generate (mainView);
}

// Each output is written only when the host supplies that value, so the caller must preset them.
// The method returns false only when there is no play head or no position.
bool TessaronAudioProcessor::readTransport (int numSamples, double& position, bool& playing,
                                            double& loopLength, double& loopStart) noexcept
{
    auto* head = getPlayHead();
    if (head == nullptr)
        return false;

    const auto info = head->getPosition();
    if (! info.hasValue())
        return false;

    if (const auto bpm = info->getBpm())
    {
        hostBpm.store (*bpm, std::memory_order_relaxed);
        if (const auto ppq = info->getPpqPosition())
        {
            // The 44100 fallback only keeps the division valid before a sample rate is known.
            const double rate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
            // Projects the beat position forward by numSamples, which processSlice passes as the
            // offset of the slice's end. At 120 bpm and 48000 Hz, 24000 samples add 24000 * 120 /
            // 2880000 = 1 beat.
            position = *ppq + (double) numSamples * *bpm / (rate * 60.0);
        }
    }

    playing = info->getIsPlaying();

    if (info->getIsLooping())
        if (const auto loop = info->getLoopPoints())
        {
            // Loop length and start stay in quarter notes, as the play head reports them.
            loopLength = loop->ppqEnd - loop->ppqStart;
            loopStart = loop->ppqStart;
        }

    return true;
}

void TessaronAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    // A zero-length block does no work and records no CPU time.
    if (numSamples == 0)
        return;

    const auto startTicks = juce::Time::getHighResolutionTicks();
    juce::ScopedNoDenormals noDenormals;

    // Output channels with no matching input may hold leftover data from the host, so they are
    // cleared first.
    for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    // The work buffers, the reference player and the engine hold one prepared block: a
    // longer one runs through in slices of that size, views into the host's own channels.
    const int sliceLength = preparedBlockSize > 0 ? preparedBlockSize : numSamples;

    for (int start = 0; start < numSamples; start += sliceLength)
    {
        // The last slice takes the remainder. A 1000-sample block with 256 prepared gives slices
        // of 256, 256, 256 and 232.
        const int length = std::min (sliceLength, numSamples - start);
        // The slice points into the host's channels at offset start, so every write lands straight
        // in buffer without a copy.
        juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        // Passing start + length lets readTransport place the beat position at this slice's end.
        processSlice (slice, start + length);
    }

    const auto elapsedTicks = juce::Time::getHighResolutionTicks() - startTicks;
    // The timing covers every slice and is measured against the whole block's length.
    cpuStats.update (juce::Time::highResolutionTicksToSeconds (elapsedTicks) * 1000.0, getSampleRate(), numSamples);
}

void TessaronAudioProcessor::processSlice (juce::AudioBuffer<float>& buffer, int samplesToSliceEnd) noexcept
{
    const int numSamples = buffer.getNumSamples();

    // Views over the block's own memory: nothing here allocates for stereo layouts.
    auto sidechain = getBusBuffer (buffer, true, 1);
    // Bus 1 is the sidechain. A disabled bus gives a view with no channels.
    const bool sidechainPresent = sidechain.getNumChannels() > 0;
    const bool listenRequest = listenToReference.load (std::memory_order_relaxed);
    sidechainActive.store (sidechainPresent, std::memory_order_relaxed);

    bool fileRendered = false;
    // The file player renders only in real time and only when its hasBuffer flag is above zero. It
    // also needs the file to be the chosen source, or no sidechain to be present. An offline
    // render therefore uses the sidechain or nothing.
    if (! isNonRealtime()
        && referencePlayer.hasBuffer.load (std::memory_order_relaxed) > 0
        && (referenceSource.load (std::memory_order_relaxed) == (int) ReferenceSource::File || ! sidechainPresent))
        fileRendered = referencePlayer.process (referenceBuffer, numSamples);

    // The view is cut to the slice length. The buffer holds a full prepared block, and slicing
    // keeps every slice within that.
    juce::AudioBuffer<float> referenceView (referenceBuffer.getArrayOfWritePointers(), 2,
                                            std::min (referenceBuffer.getNumSamples(), numSamples));
    // A rendered file is used in place of the sidechain.
    juce::AudioBuffer<float>& reference = fileRendered ? referenceView : sidechain;
    const bool available = fileRendered || sidechainPresent;
    referenceAvailable.store (available, std::memory_order_relaxed);

    // The blend ramps back to live when the reference disappears, even while the listen request
    // stands.
    listenBlend.setTargetValue (listenRequest && available ? 1.0f : 0.0f);

    bool dryCopied = false;
    // The mix runs while the ramp moves or rests above zero. Once it is fully back on live, the
    // mix is skipped.
    if (listenBlend.isSmoothing() || listenBlend.getCurrentValue() > 0.0f)
    {
        auto live = getBusBuffer (buffer, true, 0);
        const int channels = live.getNumChannels();

        // The untouched live input is saved before the blend overwrites it, so the sinks can still
        // receive it. The copy is skipped if the slice or the channel count would not fit
        // dryBuffer.
        if (numSamples <= dryBuffer.getNumSamples() && channels <= dryBuffer.getNumChannels())
        {
            for (int c = 0; c < channels; ++c)
                dryBuffer.copyFrom (c, 0, live, c, 0, numSamples);
            dryCopied = true;
        }

        // A reference shorter than the slice counts as having no channels, so the blend fades
        // toward silence instead of reading past its end.
        const int referenceChannels = reference.getNumSamples() >= numSamples ? reference.getNumChannels() : 0;

        // A linear crossfade per sample: with e = 0.25, live 0.8 and reference 0.4 give 0.75 * 0.8
        // + 0.25 * 0.4 = 0.7. Live channels beyond the reference's count fade toward 0.
        for (int i = 0; i < numSamples; ++i)
        {
            const float e = listenBlend.getNextValue();
            for (int c = 0; c < channels; ++c)
            {
                const float r = c < referenceChannels ? reference.getSample (c, i) : 0.0f;
                float* x = live.getWritePointer (c, i);
                *x = (1.0f - e) * *x + e * r;
            }
        }
    }

    auto monitored = getBusBuffer (buffer, true, 0);
    updateTestSignal (monitored);
    const bool testSignalOn = testSignal.active;

    double position = 0.0, loopLength = 0.0, loopStart = 0.0;
    bool playing = false;
    readTransport (samplesToSliceEnd, position, playing, loopLength, loopStart);
    // A meter reset is requested only on the stopped-to-playing edge, and only when the option is
    // set.
    if (playing && ! wasPlaying && lufsResetOnPlay.load (std::memory_order_relaxed))
        dsp.meter.requestReset();
    wasPlaying = playing;

    // Sinks receive what is heard and the live input. After a blend, the live input is the copy
    // saved before it. Without a blend, or with the test signal on, the monitored bus stands for
    // both.
    if (dryCopied && ! testSignalOn)
    {
        juce::AudioBuffer<float> liveView (dryBuffer.getArrayOfWritePointers(), monitored.getNumChannels(), numSamples);
        sinks.broadcastBlock (monitored, liveView);
    }
    else
    {
        sinks.broadcastBlock (monitored, monitored);
    }

    // The pass results are not checked. When the registry is busy, this slice's data is simply not
    // delivered.
    sinks.broadcastTransport (position, playing, loopLength, loopStart);
    sinks.broadcastGhostBlock (reference, available);

    // The engine processes the slice last, after the sinks have seen it.
    dsp.process (buffer);
}

juce::AudioProcessorEditor* TessaronAudioProcessor::createEditor()
{
    if (analytics != nullptr)
        analytics->trackEvent ({ "editor_opened", {} });

    return new TessaronAudioProcessorEditor (*this);
}

//==============================================================================
juce::ValueTree TessaronAudioProcessor::getDisplayState() const
{
    const juce::ScopedLock sl (displayStateLock);
    return displayState;
}

void TessaronAudioProcessor::setDisplayState (const juce::ValueTree& newState)
{
    const juce::ScopedLock sl (displayStateLock);
    displayState = newState;
}

void TessaronAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    // The open editor writes its controls first. Only on the message thread, where the
    // editor lives; getActiveEditor takes its own lock, never the callback lock.
    if (juce::MessageManager::existsAndIsCurrentThread())
        if (auto* editor = dynamic_cast<TessaronAudioProcessorEditor*> (getActiveEditor()))
            editor->storeDisplayState();

    juce::ValueTree state ("PluginState");
    // Version 1 is the only value restoreStateInformation accepts.
    state.setProperty ("version", 1, nullptr);
    // The copy is patched, not the live state, so filled-in values reach only what is saved.
    auto parameterState = parameters.copyState();
    StoredParameters::replaceUnusableValues (parameterState, parameters);
    state.appendChild (parameterState, nullptr);

    {
        const juce::ScopedLock sl (displayStateLock);
        // The display tree is added as a deep copy, and left out when it is invalid.
        if (displayState.isValid())
            state.appendChild (displayState.createCopy(), nullptr);
    }

    // When no XML can be produced, destination is left untouched.
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

void TessaronAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The result is dropped because this override returns nothing. A refused state leaves every
    // setting as it was.
    restoreStateInformation (data, sizeInBytes);
}

bool TessaronAudioProcessor::restoreStateInformation (const void* data, int sizeInBytes)
{
    // Checks the magic, cuts an oversized length to the block and refuses what is too
    // large, too deep or declares a document type.
    auto xml = ExternalXml::fromBinaryState (data, sizeInBytes);
    if (xml == nullptr)
        return false;

    const auto state = juce::ValueTree::fromXml (*xml);
    // The root must be a PluginState whose version reads as 1. Anything else is refused before any
    // setting changes.
    if (! state.hasType ("PluginState") || ! state.hasProperty ("version"))
        return false;

    if (! isVersionOne (state.getProperty ("version")))
        return false;

    // An entry that is not a number counts as missing: one bad entry does not cost the rest.
    const auto savedParameters = state.getChildWithName (parameters.state.getType());
    // Without a parameter child nothing is restored, and the display tree is left alone too.
    if (! savedParameters.isValid())
        return false;

    // replaceState swaps in the completed tree, with one valued PARAM for each ranged parameter.
    parameters.replaceState (StoredParameters::completed (savedParameters, parameters, StoredParameters::Missing::defaultValue));

    std::optional<int> restoredChannelMode;
    {
        const juce::ScopedLock sl (displayStateLock);
        // Older versions named the child "DisplaySettings"; the copy is always kept as
        // "Display" so a later modern restore still finds its child.
        auto display = state.getChildWithName (DisplayStateKeys::display);
        if (! display.isValid())
            display = state.getChildWithName (DisplayStateKeys::legacyDisplay);

        if (display.isValid())
        {
            // Only known keys are kept, and their values are sanitised for the processor's reading
            // before the copy replaces displayState.
            auto copy = DisplayStateKeys::knownOnly (display);
            DisplayStateKeys::sanitise (copy, DisplayStateKeys::Reader::processor);
            displayState = copy;
            if (copy.hasProperty (DisplayStateKeys::channelMode))
                restoredChannelMode = (int) copy.getProperty (DisplayStateKeys::channelMode);
        }
    }

    // The saved mode decides what is heard, with or without an editor to apply it; like the
    // editor, a state without one leaves the mode as it is. The strategy is built here, off
    // the audio thread, and taken at the next block.
    if (restoredChannelMode.has_value())
        dsp.setChannelMode (*restoredChannelMode);

    // Runs after replaceState, so a restored test signal that was on is switched off again.
    StoredParameters::switchTestSignalOff (parameters);

    // The parameters changed all at once, so the engine is resynced from every one of them. The
    // counter and the change message let change listeners notice a load.
    parameterListener->syncAll();
    ++stateLoadCounter;
    sendChangeMessage();
    return true;
}

//==============================================================================
float TessaronAudioProcessor::getHeadroomDb() const
{
    const float peak = dsp.meter.peakDb.load (std::memory_order_relaxed);
    // Headroom is the distance from the peak to 0 dB: a -6 dB peak gives 6. A peak at or below
    // -100 dB gives 0.
    return peak <= -100.0f ? 0.0f : -peak;
}

int TessaronAudioProcessor::copyShortTermHistory (float* destination, int maxCount) const
{
    return dsp.meter.copyShortTermHistory (destination, maxCount);
}

void TessaronAudioProcessor::setChannelMode (int mode)
{
    // The engine switches first. The display tree records the mode in the form toInt
    // (toChannelMode (mode)) gives, and only when a display tree exists.
    dsp.setChannelMode (mode);

    const juce::ScopedLock sl (displayStateLock);
    if (displayState.isValid())
        displayState.setProperty (DisplayStateKeys::channelMode, toInt (toChannelMode (mode)), nullptr);
}

void TessaronAudioProcessor::setPrimaryVisible (bool visible)
{
    const juce::ScopedLock sl (displayStateLock);
    if (displayState.isValid())
        displayState.setProperty (DisplayStateKeys::primaryVisible, visible, nullptr);
}

bool TessaronAudioProcessor::isPrimaryVisible() const
{
    const juce::ScopedLock sl (displayStateLock);
    // With no stored value, the view counts as visible.
    return displayState.getProperty (DisplayStateKeys::primaryVisible, true);
}

void TessaronAudioProcessor::setSecondaryVisible (bool visible)
{
    const juce::ScopedLock sl (displayStateLock);
    if (displayState.isValid())
        displayState.setProperty (DisplayStateKeys::secondaryVisible, visible, nullptr);
}

bool TessaronAudioProcessor::isSecondaryVisible() const
{
    const juce::ScopedLock sl (displayStateLock);
    return displayState.getProperty (DisplayStateKeys::secondaryVisible, true);
}

//==============================================================================
bool TessaronAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // A missing bus list counts as disabled, which then fails the stereo test below.
    const auto mainOut = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.outputBuses[0];
    const auto mainIn = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.inputBuses[0];

    // The main output must be stereo, and the main input must match it.
    if (mainOut != juce::AudioChannelSet::stereo() || mainIn != mainOut)
        return false;

    if (layouts.inputBuses.size() >= 2)
    {
        const auto sidechain = layouts.inputBuses[1];
        // A sidechain may be disabled or stereo, and nothing else.
        if (! sidechain.isDisabled() && sidechain != juce::AudioChannelSet::stereo())
            return false;
    }

    return true;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TessaronAudioProcessor();
}
