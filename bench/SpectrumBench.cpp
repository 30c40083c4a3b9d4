#include "views/SpectrumEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>

// One frame of the spectrum engine (both traces) with smoothing and tilt on, at a given FFT
// order and overlap; the time column is the time per frame. "core_share" is the share of one
// core the spectrum view spends at 48 kHz analysing the live input and the reference at that
// overlap (goals: < 0.005 at the default order 13 with overlap 4, < 0.10 at order 16 with
// overlap 64).
//
// Every juce::dsp::FFT in this build runs on FFTW: the framework picks its engine when it is
// compiled, so its own fallback transform cannot be measured in the same program.
static void BM_SpectrumEngineProcess (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    const auto order = (int) state.range (0);
    const auto overlap = (int) state.range (1);
    const auto n = 1 << order;

    SpectrumEngine engine;
    engine.setup (order, -90.0f);
    engine.setSampleRate (rate);
    engine.setSmoothingMode (2);
    engine.slopeDbPerOctave = 4.5f;
    engine.updateTiltTable();

    std::vector<float> left ((size_t) n), right ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        left[(size_t) i] = 0.5f * std::sin (0.031f * (float) i) + 0.01f * std::sin (1.7f * (float) i);
        right[(size_t) i] = 0.4f * std::sin (0.029f * (float) i);
    }

    std::vector<float> outA ((size_t) engine.getNumBins(), -90.0f), outB (outA);
    int start = 0;

    for (auto _ : state)
    {
        engine.process (left, right, start, outA, outB);
        start = (start + 977) % n;
        benchmark::DoNotOptimize (outA.data());
        benchmark::DoNotOptimize (outB.data());
    }

    const auto framesPerSecond = 2.0 * rate / (double) std::max (1, n / overlap); // live and reference
    state.counters["core_share"] = benchmark::Counter ((double) state.iterations() / framesPerSecond,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK (BM_SpectrumEngineProcess)
    ->ArgNames ({ "order", "overlap" })
    ->Args ({ 12, 4 })
    ->Args ({ 13, 4 })
    ->Args ({ 14, 4 })
    ->Args ({ 16, 4 })
    ->Args ({ 16, 64 })
    ->Unit (benchmark::kMicrosecond);
