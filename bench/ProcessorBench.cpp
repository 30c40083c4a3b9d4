#include "core/TessaronAudioProcessor.h"
#include "core/ParameterIds.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>

namespace
{
    struct NullSink final : IAudioDataSink, IGhostDataSink
    {
        float last = 0.0f;
        void pushAudioBlock (const juce::AudioBuffer<float>& b) override { last = b.getSample (0, 0); }
        void setSampleRate (double) override {}
        void setTransportInfo (double, bool, double, double) override {}
        void pushGhostBlock (const juce::AudioBuffer<float>& b) override { last = b.getSample (0, 0); }
    };

    /** A processor at 48 kHz with the sidechain enabled and listened to, and two sinks. */
    struct ListeningProcessor
    {
        explicit ListeningProcessor (int blockSize)
        {
            auto layout = processor.getBusesLayout();
            layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
            processor.setBusesLayout (layout);
            processor.prepareToPlay (48000.0, blockSize);

            processor.addAudioSink (&live, 0);
            processor.addAudioSink (&heard, 1);
            processor.addGhostSink (&live);
            processor.listenToReference = true;
        }

        ~ListeningProcessor()
        {
            processor.removeAudioSink (&live);
            processor.removeAudioSink (&heard);
            processor.removeGhostSink (&live);
        }

        juce::ScopedJuceInitialiser_GUI juce;
        TessaronAudioProcessor processor;
        NullSink live, heard;
    };

    juce::AudioBuffer<float> sineSource (int numSamples)
    {
        juce::AudioBuffer<float> source (4, numSamples);
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < numSamples; ++i)
                source.setSample (c, i, 0.4f * std::sin (0.05f * (float) i * (float) (c + 1)));
        return source;
    }
}

// A whole block callback: 512 samples at 48 kHz, sidechain enabled and listened to, two
// sinks registered; argument 1 turns the test signal on. "realtime" is the share of the
// block's duration (goal: < 0.015).
static void BM_ProcessBlock (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    ListeningProcessor rig (blockSize);
    auto& processor = rig.processor;

    if (state.range (0) != 0)
    {
        auto* enable = processor.parameters.getParameter (ParameterIds::testSignalEnable);
        enable->setValueNotifyingHost (1.0f);
    }

    const auto source = sineSource (blockSize);
    juce::AudioBuffer<float> buffer (4, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / rate,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel (state.range (0) != 0 ? "test signal on" : "test signal off");
}

BENCHMARK (BM_ProcessBlock)->Arg (0)->Arg (1);

// 4096 samples at 48 kHz after preparing with 512, set up as above: argument 0 as one block
// longer than prepared (the processor runs it in slices), argument 1 as eight prepared-size
// blocks. The one long block should cost no more than the eight plus 10 %.
static void BM_LongBlockAgainstPreparedBlocks (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int preparedSize = 512;
    constexpr int totalSize = 8 * preparedSize;
    ListeningProcessor rig (preparedSize);
    auto& processor = rig.processor;

    const auto source = sineSource (totalSize);
    juce::AudioBuffer<float> buffer (4, totalSize);
    juce::MidiBuffer midi;
    const int blockLength = state.range (0) == 0 ? totalSize : preparedSize;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        for (int start = 0; start < totalSize; start += blockLength)
        {
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 4, start, blockLength);
            processor.processBlock (block, midi);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * totalSize / rate,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel (state.range (0) == 0 ? "one 4096-sample block" : "eight 512-sample blocks");
}

BENCHMARK (BM_LongBlockAgainstPreparedBlocks)->Arg (0)->Arg (1);
