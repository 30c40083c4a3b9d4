#include "core/TessaronDSP.h"

#include <benchmark/benchmark.h>

#include <cmath>

// One 512-sample stereo block at 48 kHz through the whole engine, both audition filters on;
// "realtime" is the share of the block's own duration that processing takes (goal: < 0.01).
static void BM_TessaronDSPProcess (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    TessaronDSP dsp;
    dsp.setGainDb (-3.0f);
    dsp.setDryWet (0.8f);
    dsp.prepare ({ rate, blockSize, 2 });
    dsp.setChannelMode ((int) state.range (0));
    dsp.setFilterA (true, 1000.0f, 2.0f);
    dsp.setFilterB (true, 4000.0f, 1.0f, true);

    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (c, i, 0.5f * std::sin (0.07f * (float) i + (float) c));

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        dsp.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / rate,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel (std::array<const char*, 4> { "Mid/Side", "Left/Right", "Tonal/Transient", "Mono" }[(size_t) state.range (0)]);
}

BENCHMARK (BM_TessaronDSPProcess)->DenseRange (0, 3);
