#include "views/oscilloscope/OscilloscopeView.h"
#include "support/TestAudio.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// The oscilloscope on the software renderer into a 1600 × 900 ARGB image at scale 1, locked
// to a host at 120 bpm with a one-beat window at 48 kHz (goals: a steady tick < 8 ms, a full
// trace-layer rebuild after a zoom change < 15 ms, spectral colouring < 1 ms more per tick).
// "ghost" adds the two reference traces.
namespace
{
    using TestAudio::testRate;
    constexpr int scopeBlock = 768;  // what a 16 ms tick brings at 48 kHz

    struct ScopeRig
    {
        juce::ScopedJuceInitialiser_GUI gui;
        OscilloscopeView view;
        juce::Image canvas { juce::Image::ARGB, 1600, 900, true };
        juce::AudioBuffer<float> block { 2, scopeBlock };
        double ppq = 0.0;
        juce::int64 sample = 0;

        ScopeRig (bool spectral, bool ghost)
        {
            view.setSize (1600, 900);
            view.setVisible (true);
            view.stopTimer();
            view.setSampleRate (testRate);
            view.setSpectralColoring (spectral);
            view.setGhostVisible (ghost);
            view.setGhostAvailable (ghost);
            view.timerCallback();

            for (int i = 0; i < 40; ++i)  // more than one window
                tick();
            paint();
        }

        void tick()
        {
            for (int i = 0; i < scopeBlock; ++i, ++sample)
            {
                const auto t = (double) sample / testRate;
                block.setSample (0, i, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t) + 0.1 * std::sin (t * 9000.0)));
                block.setSample (1, i, (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 82.5 * t)));
            }

            ppq += scopeBlock / 24000.0;
            view.pushAudioBlock (block);
            view.setTransportInfo (ppq, true, 0.0, 0.0);
            view.pushGhostBlock (block);
            view.timerCallback();
        }

        void paint()
        {
            juce::Graphics g (canvas);
            view.paint (g);
        }
    };
}

// One steady tick: split of the new samples, their columns of the trace layer, and the paint.
static void BM_ScopeSteadyTick (benchmark::State& state)
{
    ScopeRig rig (state.range (0) != 0, state.range (1) != 0);

    for (auto _ : state)
    {
        rig.tick();
        rig.paint();
        benchmark::DoNotOptimize (rig.canvas.getPixelAt (800, 450));
    }
}

BENCHMARK (BM_ScopeSteadyTick)->ArgNames ({ "spectral", "ghost" })->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 0, 1 })
    ->Unit (benchmark::kMillisecond);

// The paint after a zoom change, which renders the whole trace layer again.
static void BM_ScopeRebuildAfterZoom (benchmark::State& state)
{
    ScopeRig rig (state.range (0) != 0, state.range (1) != 0);
    const auto centre = rig.view.getPlotArea().getCentre();
    juce::MouseWheelDetails in {}, out {};
    in.deltaY = 0.5f;    // zoom 2
    out.deltaY = -0.25f; // back to 1
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (source, centre, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &rig.view, &rig.view, now, centre, now, 1, false);
    bool zoomedIn = false;

    for (auto _ : state)
    {
        rig.view.mouseWheelMove (event, zoomedIn ? out : in);
        zoomedIn = ! zoomedIn;
        rig.paint();
        benchmark::DoNotOptimize (rig.canvas.getPixelAt (800, 450));
    }
}

BENCHMARK (BM_ScopeRebuildAfterZoom)->ArgNames ({ "spectral", "ghost" })->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 0, 1 })
    ->Unit (benchmark::kMillisecond);
