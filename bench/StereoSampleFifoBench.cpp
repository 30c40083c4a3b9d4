#include "views/StereoSampleFifo.h"

#include <benchmark/benchmark.h>

// The audio thread's part: one 512-sample stereo block into a view's queue (goal: < 1 µs).
// The consumer's discardAll runs in the same loop so that the queue never fills; it only
// moves an index.
static void BM_StereoSampleFifoPush (benchmark::State& state)
{
    StereoSampleFifo fifo ((int) state.range (0), 1);
    juce::AudioBuffer<float> block (2, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            block.setSample (c, i, (float) (i - c) * 0.001f);

    for (auto _ : state)
    {
        fifo.push (block);
        fifo.discardAll();
    }
    state.SetItemsProcessed (state.iterations() * 512);
}

BENCHMARK (BM_StereoSampleFifoPush)->Arg (16384)->Arg (131072);
