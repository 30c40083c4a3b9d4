/*
 * Google Benchmark timings for the editor's footer and hint bar, each painted into an off-screen
 * ARGB image the size of the bar. Each benchmark creates its own JUCE GUI context and builds the
 * bar inside a nested block. Inside the timed loop it changes what the bar shows where needed,
 * then repaints. The footer needs an audio processor, its parameters and two control targets. Both
 * targets are one no-op type, so the footer's calls to them cost nothing and only the bar's own
 * layout and drawing are measured.
 */
#include "core/TessaronAudioProcessor.h"
#include "editor/FooterBar.h"
#include "editor/HintBar.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
    // Implements both control interfaces with empty setters and fixed getters (false, 0, and 1.0
    // for brightness). One instance can be passed wherever either interface is expected, and
    // nothing the footer tells it changes any state.
    struct IdleVisualiser final : ISpectrumControls, IOscilloscopeControls
    {
        void setPrimaryVisible (bool) override {}
        void setSecondaryVisible (bool) override {}
        void setGhostVisible (bool) override {}
        void setFrozen (bool) override {}
        bool isFrozen() const override { return false; }
        void setChannelMode (int) override {}
        void setGhostAvailable (bool) override {}
        void setPeakHold (bool) override {}
        bool isPeakHold() const override { return false; }
        void notifyAudition (bool, float, float, bool) override {}
        void setVerticalScale (float) override {}
        void setTimeDivision (int) override {}
        float getWindowMs() const override { return 0.0f; }
        void setTimeOffset (double) override {}
        double getTimeOffset() const override { return 0.0; }
        void setBpm (double) override {}
        void setSpectralColoring (bool) override {}
        bool isSpectralColoring() const override { return false; }
        void setSplitView (bool) override {}
        bool isSplitView() const override { return false; }
        void setDbCursor (bool) override {}
        bool isDbCursor() const override { return false; }
        void setBrightness (float) override {}
        float getBrightness() const override { return 1.0f; }
    };
}

// The footer lays itself out again on every label and mode change; one relayout and a
// full paint of the bar and its controls at the editor's default width (goal: < 1 ms).
// Argument: view mode.
static void BM_FooterRelayoutAndPaint (benchmark::State& state)
{
    // Declared first so it outlives everything below. Every component here is built and destroyed
    // while JUCE's GUI subsystem is up.
    juce::ScopedJuceInitialiser_GUI juce;
    TessaronAudioProcessor processor;
    IdleVisualiser spectrum, scope;

    {
        // The footer keeps the processor, its parameters and both control objects. All of them are
        // declared in the enclosing scope, so they outlive the footer, which is destroyed when
        // this block closes.
        FooterBar footer (processor, processor.parameters, &spectrum, &scope);
        footer.setBounds (0, 0, 1076, 52);
        footer.setViewMode ((int) state.range (0));
        footer.setReferenceAvailable (true);

        juce::Image image (juce::Image::ARGB, 1076, 52, true);
        int label = 0;

        for (auto _ : state)
        {
            // The label alternates each round: label 1 is odd and gives "Reference", label 2 gives
            // "LongTrackName". Every call therefore changes the text, and the timed work includes
            // the relayout that a label change brings.
            footer.setReferenceSourceLabel (1, (++label & 1) != 0 ? "Reference" : "LongTrackName");
            // A fresh Graphics context on the same image each round. The image is never cleared,
            // and each paint simply draws over the last.
            juce::Graphics g (image);
            footer.paintEntireComponent (g, false);
            // Reading a pixel back and passing it to DoNotOptimize makes the painted result
            // observable, so the paint cannot be dropped as unused work.
            benchmark::DoNotOptimize (image.getPixelAt (10, 10));
        }
    }
}
// One run per view mode 0, 1 and 2, reported in microseconds.
BENCHMARK (BM_FooterRelayoutAndPaint)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

// The hint bar repaints on every hint change (goal: < 0.3 ms). Argument: pills shown.
static void BM_HintBarPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;

    {
        HintBar bar;
        bar.setBounds (0, 0, 1100, 24);
        // An argument of 1 shows the analysis controls (the pills) and 0 hides them, so the two
        // runs differ only in that.
        bar.setAnalysisControlsVisible (state.range (0) != 0);
        bar.setHint ({ "CLICK | KEY Shift+1", "Mute / unmute audio" });

        juce::Image image (juce::Image::ARGB, 1100, 24, true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            bar.paintEntireComponent (g, false);
            benchmark::DoNotOptimize (image.getPixelAt (10, 10));
        }
    }
}
// Runs with the pills shown first, then hidden.
BENCHMARK (BM_HintBarPaint)->Arg (1)->Arg (0)->Unit (benchmark::kMicrosecond);
