/*
 * The engine runs in place, block by block, on the audio thread. It measures the mid/side peaks
 * and the DC offset of the incoming signal, then applies gain, dry/wet, the two audition filters
 * and the channel-mode strategy in chunks no longer than the prepared block size, and finally
 * feeds the loudness meter. Setters on other threads only store atomic targets;
 * applyPendingTargets copies them into the applied values at the start of each block. A new
 * strategy is built on the caller's thread and parked in pendingStrategy. The audio thread swaps
 * it in and parks the old one in retiredStrategy, and the old one is deleted later outside the
 * audio thread.
 */
#include "core/TessaronDSP.h"

#include "core/ChannelMode.h"
#include "core/LRStereoStrategy.h"
#include "core/MidSideStrategy.h"
#include "core/MonoSumStrategy.h"
#include "core/StereoHalves.h"
#include "core/TonalTransientStrategy.h"

#include <cmath>

TessaronDSP::TessaronDSP()
{
    // Linear rule with full wet: until setDryWet says otherwise, the output is entirely the
    // processed signal.
    dryWetMixer.setMixingRule (juce::dsp::DryWetMixingRule::linear);
    dryWetMixer.setWetMixProportion (1.0f);
    steadyGain.setRampDurationSeconds (0.0);
    // Gain starts at zero and no ramp is active; prepare replaces it with gainTarget.
    steadyGain.setGainLinear (0.0f);
}

TessaronDSP::~TessaronDSP()
{
    // currentStrategy frees itself; the two raw slots are freed here by hand, and exchange leaves
    // each slot null.
    delete pendingStrategy.exchange (nullptr);
    delete retiredStrategy.exchange (nullptr);
}

std::unique_ptr<IChannelModeStrategy> TessaronDSP::createStrategy (int mode)
{
    // Mid-side is the default: its own case breaks out of the switch to the return below.
    switch (toChannelMode (mode))
    {
        case ChannelMode::leftRight:      return std::make_unique<LRStereoStrategy>();
        case ChannelMode::tonalTransient: return std::make_unique<TonalTransientStrategy>();
        case ChannelMode::mono:           return std::make_unique<MonoSumStrategy>();
        case ChannelMode::midSide:        break;
    }
    return std::make_unique<MidSideStrategy>();
}

float TessaronDSP::coefficientForTransientLength (double sampleRate, float milliseconds) noexcept
{
    // One-pole coefficient for a time constant given in milliseconds: at 48000 Hz and 10 ms the
    // constant is 480 samples, and 1 - exp(-1/480) is about 0.00208.
    return 1.0f - std::exp (-1.0f / ((float) sampleRate * milliseconds * 0.001f));
}

void TessaronDSP::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    const double fs = spec.sampleRate;

    steadyGain.prepare (spec);
    steadyGain.setRampDurationSeconds (0.0);

    // The mixer is prepared only for a usable spec; with no channels or no rate it keeps its
    // earlier state.
    if (spec.numChannels > 0 && fs > 0.0)
        dryWetMixer.prepare (spec);

    // Output on/off ramps last 10 ms, 480 steps at 48000 Hz, and start at the current switch
    // state, so nothing fades in on prepare.
    primaryRamp.reset ((int) std::floor (0.01 * fs));
    primaryRamp.setCurrentAndTargetValue (outputPrimaryEnabled.load() ? 1.0f : 0.0f);
    secondaryRamp.reset ((int) std::floor (0.01 * fs));
    secondaryRamp.setCurrentAndTargetValue (outputSecondaryEnabled.load() ? 1.0f : 0.0f);

    appliedGainTarget = gainTarget.load();
    steadyGain.setGainLinear (appliedGainTarget);
    // Gain changes ramp over 50 ms, 2400 steps at 48000 Hz; the ramp starts at the target itself,
    // so no ramp is running after prepare.
    gainRamp.reset ((int) std::floor (0.05 * fs));
    gainRamp.setCurrentAndTargetValue (appliedGainTarget);

    appliedWetProportion = juce::jlimit (0.0f, 1.0f, wetProportion.load());
    dryWetMixer.setWetMixProportion (appliedWetProportion);
    dryWetMixer.reset(); // no ramp from an older mix after a re-prepare

    filterA.prepare (spec);
    filterB.prepare (spec);

    // A strategy still waiting in a slot is dropped; the new current one is built from the mode
    // stored last, so the result is the same.
    delete pendingStrategy.exchange (nullptr);
    delete retiredStrategy.exchange (nullptr);
    currentStrategy = createStrategy (channelMode.load());
    currentStrategy->prepare (spec);

    // Hosts re-prepare on block-size changes and at transport start; the long-term
    // loudness must survive that, so the meter starts over only at a new rate.
    if (fs != meterSampleRate)
    {
        meter.prepare (fs);
        meterSampleRate = fs;
    }

    // Recomputed from the stored length so a length restored before playback, or one
    // set before a rate change, is honoured.
    const float ms = transientLengthMs.load();
    appliedTransientLengthMs = ms;
    // Without a positive stored length, fastCoefficient keeps its value, 0.02 unless a length set
    // it before.
    if (ms > 0.0f && fs > 0.0)
        fastCoefficient = coefficientForTransientLength (fs, ms);

    // DC trackers use a one-second time constant: at 48000 Hz the coefficient is about 2.08e-5.
    dcCoefficient = fs > 0.0 ? 1.0 - std::exp (-1.0 / fs) : 0.0;
    for (auto& channel : dcState)
        channel[0] = channel[1] = 0.0;
    // -100 dB stands for no reading until the first block is measured.
    dcOffsetDb.store (-100.0f);

    prepared = true;
}

void TessaronDSP::reset()
{
    // Before the first prepare there is no strategy to reset, so this returns early.
    if (! prepared)
        return;

    fastEnvelope = 0.0f;
    slowEnvelope = 0.0f;
    for (auto& channel : dcState)
        channel[0] = channel[1] = 0.0;

    steadyGain.reset();
    dryWetMixer.reset();
    filterA.reset();
    filterB.reset();
    currentStrategy->reset();
}

void TessaronDSP::releaseRetiredStrategy()
{
    delete retiredStrategy.exchange (nullptr);
}

void TessaronDSP::setChannelMode (int mode)
{
    // Frees a strategy the audio thread has already retired; this runs on the caller's thread,
    // never on the audio thread.
    releaseRetiredStrategy();
    channelMode.store (mode);

    auto strategy = createStrategy (mode);
    // Before the first prepare the spec is empty, so prepare later builds a fresh strategy anyway.
    if (prepared)
        strategy->prepare (spec);

    // Any strategy still pending, never taken by a block, is deleted here, so the most recent
    // request replaces older ones.
    delete pendingStrategy.exchange (strategy.release());

    // The audio thread may have parked a strategy after the first sweep; clearing it
    // again keeps the new one from waiting behind a full retired slot.
    releaseRetiredStrategy();
}

void TessaronDSP::setGainDb (float dB)
{
    // A host may send a value that is not a number: the last finite one stands.
    if (std::isfinite (dB))
        gainTarget.store (juce::Decibels::decibelsToGain (dB, -100.0f));
}

void TessaronDSP::setDryWet (float proportion)
{
    if (std::isfinite (proportion))
        wetProportion.store (juce::jlimit (0.0f, 1.0f, proportion));
}

void TessaronDSP::setBypass (bool shouldBypass) { bypassed.store (shouldBypass); }
void TessaronDSP::setOutputPrimaryEnabled (bool enabled) { outputPrimaryEnabled.store (enabled); }
void TessaronDSP::setOutputSecondaryEnabled (bool enabled) { outputSecondaryEnabled.store (enabled); }

void TessaronDSP::setTransientLengthMs (float milliseconds)
{
    // Zero, negative and non-finite lengths are ignored, so the stored length is always positive
    // once it has been set.
    if (std::isfinite (milliseconds) && milliseconds > 0.0f)
        transientLengthMs.store (milliseconds);
}

void TessaronDSP::setFilterA (bool enabled, float frequencyHz, float q)
{
    filterA.setControls (enabled, frequencyHz, q, false);
}

void TessaronDSP::setFilterB (bool enabled, float frequencyHz, float q, bool notch)
{
    filterB.setControls (enabled, frequencyHz, q, notch);
}

void TessaronDSP::endAuditions()
{
    setFilterA (false, 1000.0f, 0.5f);
    setFilterB (false, 1000.0f, 1.0f, false);
}

void TessaronDSP::applyPendingTargets() noexcept
{
    // Compared with the last applied value, so a ramp restarts only when a target has really
    // changed.
    const float gain = gainTarget.load (std::memory_order_relaxed);
    if (gain != appliedGainTarget)
    {
        appliedGainTarget = gain;
        gainRamp.setTargetValue (gain);
        // steadyGain gets the same target, so once the ramp ends the non-ramped path continues at
        // the same level.
        steadyGain.setGainLinear (gain);
    }

    const float wet = wetProportion.load (std::memory_order_relaxed);
    if (wet != appliedWetProportion)
    {
        appliedWetProportion = wet;
        dryWetMixer.setWetMixProportion (wet);
    }

    const float ms = transientLengthMs.load (std::memory_order_relaxed);
    if (ms != appliedTransientLengthMs)
    {
        appliedTransientLengthMs = ms;
        if (ms > 0.0f)
            fastCoefficient = coefficientForTransientLength (spec.sampleRate, ms);
    }
}

void TessaronDSP::takePendingStrategy() noexcept
{
    // Only into an empty retired slot: parking over an occupied one would lose that object.
    if (retiredStrategy.load (std::memory_order_acquire) != nullptr)
        return;

    if (auto* taken = pendingStrategy.exchange (nullptr, std::memory_order_acq_rel))
    {
        auto* previous = currentStrategy.release();
        currentStrategy.reset (taken);
        // Release order pairs with the acquire in the exchange in releaseRetiredStrategy: the
        // thread that deletes the object sees it fully.
        retiredStrategy.store (previous, std::memory_order_release);
    }
}

void TessaronDSP::measurePeaks (const juce::AudioBuffer<float>& buffer) noexcept
{
    // Mono or empty buffers leave the last published peaks in place.
    if (buffer.getNumChannels() < 2)
        return;

    const float* left = buffer.getReadPointer (0);
    const float* right = buffer.getReadPointer (1);
    float midPeak = 0.0f, sidePeak = 0.0f;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        midPeak = std::max (midPeak, std::abs (halfSum (left[i], right[i])));
        sidePeak = std::max (sidePeak, std::abs (halfDifference (left[i], right[i])));
    }

    // A silent block gives a peak of zero, which gainToDecibels reports as its -100 dB floor.
    midPeakDb.store (juce::Decibels::gainToDecibels (midPeak), std::memory_order_relaxed);
    sidePeakDb.store (juce::Decibels::gainToDecibels (sidePeak), std::memory_order_relaxed);
}

void TessaronDSP::measureDcOffset (const juce::AudioBuffer<float>& buffer) noexcept
{
    const int channels = std::min (buffer.getNumChannels(), 2);
    if (channels == 0)
    {
        dcOffsetDb.store (-100.0f, std::memory_order_relaxed);
        return;
    }

    const double k = dcCoefficient;
    double largest = 0.0;

    for (int c = 0; c < channels; ++c)
    {
        const float* x = buffer.getReadPointer (c);
        // Two one-pole low-passes in a row per channel; their state carries over from block to
        // block, so the estimate settles over about one second.
        double s1 = dcState[c][0], s2 = dcState[c][1];

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            s1 += ((double) x[i] - s1) * k;
            s2 += (s1 - s2) * k;
        }

        if (! std::isfinite (s1) || ! std::isfinite (s2))
            s1 = s2 = 0.0;

        dcState[c][0] = s1;
        dcState[c][1] = s2;
        // The larger of the two channels counts: a steady offset of 0.1 settles near -20 dB.
        largest = std::max (largest, std::abs (s2));
    }

    dcOffsetDb.store (juce::Decibels::gainToDecibels ((float) largest), std::memory_order_relaxed);
}

void TessaronDSP::processChunk (juce::dsp::AudioBlock<float> block) noexcept
{
    const juce::dsp::ProcessContextReplacing<float> context (block);

    // The dry copy is taken before the gain, so the mix blends the ungained input with the gained
    // signal.
    dryWetMixer.pushDrySamples (block);

    // Gain is applied per sample while a ramp is running, and in one call otherwise.
    if (gainRamp.isSmoothing())
    {
        for (size_t i = 0; i < block.getNumSamples(); ++i)
        {
            const float g = gainRamp.getNextValue();
            for (size_t c = 0; c < block.getNumChannels(); ++c)
                block.getChannelPointer (c)[i] *= g;
        }
    }
    else
    {
        steadyGain.process (context);
    }

    dryWetMixer.mixWetSamples (block);

    // The filters come after the mix, so an audition hears the dry part filtered too.
    filterA.process (context);
    filterB.process (context);

    const bool primary = outputPrimaryEnabled.load (std::memory_order_relaxed);
    const bool secondary = outputSecondaryEnabled.load (std::memory_order_relaxed);
    // Strategies see at most the first two channels.
    auto stereo = block.getSubsetChannelBlock (0, std::min<size_t> (block.getNumChannels(), 2));
    currentStrategy->process (juce::dsp::ProcessContextReplacing<float> (stereo),
                              primary, secondary, primaryRamp, secondaryRamp,
                              fastCoefficient, slowCoefficient, fastEnvelope, slowEnvelope);
}

void TessaronDSP::process (juce::AudioBuffer<float>& buffer)
{
    // While bypassed nothing is measured either, so the peaks, the DC reading and the meter keep
    // their last values.
    if (! prepared || bypassed.load (std::memory_order_relaxed))
        return;

    // The strategy swap and the new targets take effect only at a block boundary, before any
    // sample of the block.
    takePendingStrategy();
    applyPendingTargets();

    measurePeaks (buffer);
    measureDcOffset (buffer);

    // The mixer and filters are sized for the prepared channels and block size: a larger
    // buffer runs through them in pieces, and channels beyond the prepared ones pass as they are.
    const int numSamples = buffer.getNumSamples();
    const auto channels = std::min<size_t> ((size_t) buffer.getNumChannels(), spec.numChannels);
    const int chunkSize = (int) std::max<juce::uint32> (spec.maximumBlockSize, 1);

    if (channels > 0)
    {
        juce::dsp::AudioBlock<float> whole (buffer);
        whole = whole.getSubsetChannelBlock (0, channels);

        // With a prepared size of 512, a 1200-sample buffer runs as chunks of 512, 512 and 176.
        for (int start = 0; start < numSamples; start += chunkSize)
            processChunk (whole.getSubBlock ((size_t) start, (size_t) std::min (chunkSize, numSamples - start)));
    }

    // The meter reads the processed output, after gain, filters and strategy.
    if (buffer.getNumChannels() > 0 && numSamples > 0)
        meter.process (buffer.getReadPointer (0),
                       buffer.getNumChannels() > 1 ? buffer.getReadPointer (1) : nullptr,
                       numSamples);
    else
        meter.process (nullptr, nullptr, 0); // still honours a reset request
}
