#include "views/spectrum/SpectrumAnalyzer.h"
#include "support/TestAudio.h"

#include <benchmark/benchmark.h>

#include <cmath>

// The spectrum view painted into a 1600 x 900 ARGB image at scale 1 on the software
// renderer (goals: a frame after a new analysis with default settings < 10 ms; Gradient fill
// with reference traces, peak hold, four guide lines and the hover readout < 20 ms; a frame
// where only the hover moved < 6 ms), and its 16 ms analysis tick at 48 kHz with a reference
// ("core_share" is the share of one core; goal < 0.10 at order 16 with overlap 64).
namespace
{
    using TestAudio::testRate;
    constexpr int tickSize = 768;

    struct Fed
    {
        juce::ScopedJuceInitialiser_GUI gui;
        SpectrumAnalyzer view;
        juce::AudioBuffer<float> live { 2, tickSize }, reference { 2, tickSize };
        juce::Random random { 11 };
        long long sample = 0;

        Fed()
        {
            view.setVisible (true);
            view.setSize (1600, 900);
            view.setSampleRate (testRate);
            view.timerCallback();
        }

        void tick()
        {
            for (int i = 0; i < tickSize; ++i, ++sample)
            {
                const auto tone = (float) std::sin ((double) sample * 0.1309);
                live.setSample (0, i, 0.3f * (random.nextFloat() - 0.5f) + 0.2f * tone);
                live.setSample (1, i, 0.3f * (random.nextFloat() - 0.5f));
                reference.setSample (0, i, 0.5f * tone);
                reference.setSample (1, i, 0.2f * tone);
            }
            view.pushAudioBlock (live);
            view.pushGhostBlock (reference);
            view.timerCallback();
        }

        void warmUp (int ticks)
        {
            for (int t = 0; t < ticks; ++t)
                tick();
        }
    };

    void paintFrames (benchmark::State& state, Fed& fed, const std::function<void()>& beforeFrame)
    {
        juce::Image canvas (juce::Image::ARGB, 1600, 900, true, juce::SoftwareImageType());
        for (auto _ : state)
        {
            beforeFrame();
            juce::Graphics g (canvas);
            fed.view.paintEntireComponent (g, false);
            benchmark::DoNotOptimize (canvas.getPixelAt (800, 450));
        }
    }

    void loadUp (Fed& fed)
    {
        auto& view = fed.view;
        view.setFillMode (1);
        view.setGhostVisible (true);
        view.setPeakHold (true);
        for (int i = 0; i < 4; ++i)
            view.setEnabled (i, true);
        fed.warmUp (30);
        const auto plot = view.getPlotArea();
        view.setHoverReadout (plot.getCentreX(), plot.getCentreY());
    }
}

static void BM_SpectrumFrameAfterAnalysis (benchmark::State& state)
{
    Fed fed;
    fed.warmUp (30);
    paintFrames (state, fed, [&] { fed.view.rebuildPaths(); });
}

static void BM_SpectrumFrameLoaded (benchmark::State& state)
{
    Fed fed;
    loadUp (fed);
    paintFrames (state, fed, [&] { fed.view.rebuildPaths(); });
}

static void BM_SpectrumFrameHoverOnly (benchmark::State& state)
{
    Fed fed;
    loadUp (fed);
    float x = 0.0f;
    const auto plot = fed.view.getPlotArea();
    const auto rendersBefore = fed.view.getLayerDrawCount (1);
    paintFrames (state, fed, [&]
    {
        x = std::fmod (x + 37.0f, plot.getWidth());
        fed.view.setHoverReadout (plot.getX() + x, plot.getCentreY());
    });
    // 0 when the cached curve image is reused, as it must be.
    state.counters["curve_renders"] = (double) (fed.view.getLayerDrawCount (1) - rendersBefore) / (double) state.iterations();
}

static void BM_SpectrumTick (benchmark::State& state)
{
    Fed fed;
    fed.view.setFftOrder ((int) state.range (0));
    fed.view.setOverlapFactor ((int) state.range (1));
    fed.view.setGhostVisible (true);
    fed.warmUp (120);

    for (auto _ : state)
        fed.tick();

    // One tick carries 16 ms of audio.
    state.counters["core_share"] = benchmark::Counter ((double) state.iterations() * tickSize / testRate,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK (BM_SpectrumFrameAfterAnalysis)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SpectrumFrameLoaded)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SpectrumFrameHoverOnly)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SpectrumTick)->ArgNames ({ "order", "overlap" })->Args ({ 13, 4 })->Args ({ 16, 64 })->Unit (benchmark::kMillisecond);
