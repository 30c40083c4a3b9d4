#include "views/waterfall/WaterfallView.h"
#include "support/TestAudio.h"

#include <benchmark/benchmark.h>

#include <cmath>

// The waterfall at 1600 × 900 with the reference shown, on the software renderer at scale 1.
// Goals: paint < 4 ms; one timer tick's work at order 13 with reassignment, live and
// reference, four row pushes < 1 ms; recolouring both pictures after a scheme change < 10 ms.
namespace
{
    using TestAudio::testRate;
    constexpr int tickSamples = 768;

    juce::AudioBuffer<float> signalBlock (int samples, double& phase, double frequency)
    {
        juce::AudioBuffer<float> block (2, samples);
        for (int i = 0; i < samples; ++i)
        {
            const auto v = 0.5f * (float) std::sin (phase) + 0.01f * (float) std::sin (phase * 7.3);
            phase += juce::MathConstants<double>::twoPi * frequency / testRate;
            block.setSample (0, i, v);
            block.setSample (1, i, 0.8f * v);
        }
        return block;
    }

    struct BenchView
    {
        juce::ScopedJuceInitialiser_GUI gui;
        WaterfallView view;
        double livePhase = 0.0, referencePhase = 0.0;
        juce::AudioBuffer<float> live, reference;

        BenchView (int order, bool reassign)
        {
            view.setBounds (0, 0, 1600, 900);
            view.setVisible (true);
            view.setShowGhost (true);
            view.setReassign (reassign);
            view.setSampleRate (testRate);
            view.timerCallback();
            view.setFftOrder (order);
            live = signalBlock (tickSamples, livePhase, 1234.5);
            reference = signalBlock (tickSamples, referencePhase, 432.1);
        }

        void tick()
        {
            view.pushAudioBlock (live);
            view.pushGhostBlock (reference);
            view.timerCallback();
        }

        /** Fills both pictures. */
        void fill()
        {
            view.setScrollSpeed (1000);
            while (view.getStartupCountdown() > 0)
                tick();
            for (int i = 0; i < 250; ++i)
                tick();
        }
    };
}

static void BM_WaterfallPaint (benchmark::State& state)
{
    BenchView bench (12, true);
    bench.fill();

    juce::Image canvas (juce::Image::ARGB, 1600, 900, true, juce::SoftwareImageType());
    juce::Graphics g (canvas);
    bench.view.paint (g); // loads the label font and its glyphs once

    for (auto _ : state)
    {
        bench.view.paint (g);
        benchmark::DoNotOptimize (canvas.getPixelAt (800, 450));
    }
}
BENCHMARK (BM_WaterfallPaint)->Unit (benchmark::kMillisecond);

// One 16 ms tick at 1000 rows/s: 16 rows come due, one analysis of each signal, four pushes.
static void BM_WaterfallTick (benchmark::State& state)
{
    BenchView bench ((int) state.range (0), state.range (1) != 0);
    bench.fill();

    for (auto _ : state)
        bench.tick();
}
BENCHMARK (BM_WaterfallTick)
    ->ArgNames ({ "order", "reassign" })
    ->Args ({ 13, 1 })
    ->Args ({ 13, 0 })
    ->Args ({ 11, 1 })
    ->Unit (benchmark::kMicrosecond);

static void BM_WaterfallRecolour (benchmark::State& state)
{
    BenchView bench (12, true);
    bench.fill();
    int scheme = 0;

    for (auto _ : state)
    {
        scheme = (scheme + 1) % 4;
        bench.view.setColourScheme (scheme);
    }
}
BENCHMARK (BM_WaterfallRecolour)->Unit (benchmark::kMillisecond);
