/*
 * Timings for building the preference pages and the calibration panel from scratch and painting
 * each once. A temporary folder stands in as the configuration home while each benchmark runs. A
 * shared template creates the page, sizes it, paints it and drops it every round, so construction
 * and destruction are timed along with the paint. Each page gets only what its constructor takes:
 * empty callbacks, a spectrum analyser, an oscilloscope view or the processor's parameters.
 */
#include "preferences/CalibrationPanel.h"
#include "preferences/MetersTab.h"
#include "preferences/RefLinesTab.h"
#include "preferences/TracesTab.h"
#include "core/TessaronAudioProcessor.h"
#include "views/oscilloscope/OscilloscopeView.h"
#include "views/spectrum/SpectrumAnalyzer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

// The pages are built afresh with every opening of the preferences window: building one and
// painting it once at the window's content size (596 × 464) on the software renderer. The
// window as a whole (seven pages) stays below 30 ms. The calibration panel at 620 × 450.

namespace
{
    /** Settings read by the pages come from an empty temporary home, never the user's. */
    struct BenchHome
    {
        // The temp-file call yields an unused path. The constructor then turns it into a
        // directory.
        juce::File folder = juce::File::createTempFile ("tessaron-bench-home");

        // Points XDG_CONFIG_HOME at the fresh directory for the rest of the process, so settings
        // the pages read resolve there.
        BenchHome()
        {
            folder.createDirectory();
            ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
        }

        // Removes the folder and everything written into it when the benchmark ends.
        ~BenchHome() { folder.deleteRecursively(); }
    };

    template <typename MakePage>
    void buildAndPaint (benchmark::State& state, MakePage make, int width, int height)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);

        for (auto _ : state)
        {
            // The page is destroyed at the end of each round, so its teardown is part of the
            // measured time.
            auto page = make();
            page->setSize (width, height);
            juce::Graphics g (image);
            // Passes true, so the page's own alpha level is ignored while painting.
            page->paintEntireComponent (g, true);
            benchmark::DoNotOptimize (page.get());
        }
    }
}

static void BM_MetersTabBuildAndPaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const BenchHome home;
    // Empty function objects. The tab only receives their addresses, and nothing here assigns
    // them.
    std::function<void (float, float)> range;
    std::function<void (float)> target;
    std::function<void (bool)> reset;
    std::function<void (GoniometerMode)> mode;

    buildAndPaint (state, [&]
    {
        auto tab = std::make_unique<MetersTab> (&range, &target, &reset, &mode);
        tab->applyTheme();
        return tab;
    }, 596, 464);
}
BENCHMARK (BM_MetersTabBuildAndPaint)->Unit (benchmark::kMillisecond);

static void BM_TracesTabBuildAndPaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const BenchHome home;
    SpectrumAnalyzer spectrum;
    OscilloscopeView scope;
    std::function<void()> coloursChanged;

    buildAndPaint (state, [&]
    {
        auto tab = std::make_unique<TracesTab> (spectrum, &coloursChanged, &spectrum, &scope);
        tab->applyTheme();
        return tab;
    }, 596, 464);
}
BENCHMARK (BM_TracesTabBuildAndPaint)->Unit (benchmark::kMillisecond);

static void BM_RefLinesTabBuildAndPaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const BenchHome home;
    SpectrumAnalyzer spectrum;
    // Gives the spectrum six entries before the page is built, so the page has six to show.
    spectrum.setCount (6);

    buildAndPaint (state, [&]
    {
        auto tab = std::make_unique<RefLinesTab> (spectrum);
        tab->applyTheme();
        return tab;
    }, 596, 464);
}
BENCHMARK (BM_RefLinesTabBuildAndPaint)->Unit (benchmark::kMillisecond);

static void BM_CalibrationPanelBuildAndPaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const BenchHome home;
    TessaronAudioProcessor processor;

    buildAndPaint (state, [&] { return std::make_unique<CalibrationPanel> (processor.parameters); }, 620, 450);
}
BENCHMARK (BM_CalibrationPanelBuildAndPaint)->Unit (benchmark::kMillisecond);
