/*
 * Two timings. The first renders a small component tree (the header bar above a panel with a
 * stroked wave) through the snapshot path with a caption and encodes the result as PNG. The second
 * paints the game overlay into a 1100 × 600 image after advancing it 60 steps with fire held down.
 * Both create their own JUCE GUI context.
 */
#include "editor/HeaderBar.h"
#include "editor/SnapshotWriter.h"
#include "editor/SpaceInvadersOverlay.h"
#include "ui/Theme.h"

#include <benchmark/benchmark.h>

#include <cmath>

// Goals: rendering a 1100 × 600 content root at twice its size with the caption and
// encoding it as PNG < 250 ms (the user waits for it); one game paint at 1100 × 600 < 2 ms.
namespace
{
    // Fills the panel colour and strokes one wavy line, with a point every 2 px. At the body's
    // 1076 px width that is 538 points plus the starting corner.
    struct Body : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (Theme::panelBackground));
            juce::Path trace;
            trace.startNewSubPath (0.0f, (float) getHeight());
            for (int x = 0; x < getWidth(); x += 2)
                trace.lineTo ((float) x, (float) getHeight() * (0.5f + 0.3f * std::sin ((float) x * 0.02f) * std::sin ((float) x * 0.003f)));
            g.setColour (juce::Colour (Theme::accentGreen));
            g.strokePath (trace, juce::PathStrokeType (1.5f));
        }
    };

    // Lays out a 1100 × 600 root with 12 px side margins. The 40 px header sits above a 536 px
    // body, leaving 24 px free at the bottom.
    struct ContentRoot : juce::Component
    {
        ContentRoot()
        {
            addAndMakeVisible (header);
            addAndMakeVisible (body);
            setBounds (0, 0, 1100, 600);
            header.setBounds (12, 0, 1076, 40);
            body.setBounds (12, 40, 1076, 536);
        }

        // Both callbacks do nothing. The header only needs them to exist.
        HeaderBar header { [] {}, [] {} };
        Body body;
    };
}

static void BM_SnapshotRenderAndPngEncode (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ContentRoot root;
    const auto caption = makeSnapshotCaption (0, 0, 13, 4.5f, -90.0f, 3.0f);
    juce::PNGImageFormat png;

    for (auto _ : state)
    {
        juce::MemoryOutputStream out;
        // The snapshot is rendered again every round, so the timing covers both rendering and
        // encoding.
        const auto image = renderSnapshot (root, caption);
        png.writeImageToStream (image, out);
        benchmark::DoNotOptimize (out.getDataSize());
    }
}
BENCHMARK (BM_SnapshotRenderAndPngEncode)->Unit (benchmark::kMillisecond);

static void BM_GamePaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SpaceInvadersOverlay overlay;
    // Each key poll reports only fire held, so the game keeps shooting while it is stepped.
    overlay.pollKeys = [] { SpaceInvadersGame::Keys keys; keys.fire = true; return keys; };
    overlay.setBounds (0, 0, 1100, 600);
    // Sixty steps before timing, so the paint draws a scene that has already moved on from its
    // starting state.
    for (int i = 0; i < 60; ++i)
        overlay.step();

    juce::Image image (juce::Image::ARGB, 1100, 600, false);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        overlay.paint (g);
        // Tells the benchmark that memory was written, so the paint into the image is not treated
        // as dead work.
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_GamePaint)->Unit (benchmark::kMicrosecond);
