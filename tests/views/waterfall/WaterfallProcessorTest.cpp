/*
 * Feeds the processor's linear sweep test signal, plus a sidechain reference, into four
 * WaterfallView variants and checks their newest rows. Each tick processes two 384-sample blocks,
 * with Reference filling sidechain channels 2 and 3, then calls every view's timerCallback. After
 * 300 ticks the sinks are removed. The sharp and engine rows must peak near the sweep's current
 * frequency, the ghost row must show the reference tones but not the sweep, and mode 2 must draw
 * something; PNGs of each are saved.
 */
#include "views/waterfall/WaterfallView.h"

#include "core/TessaronAudioProcessor.h"
#include "support/ComponentTestSupport.h"
#include "support/TempHome.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    using TestAudio::testRate;
    constexpr int waterfallBlock = 384;
    constexpr int blocksPerTick = 2;   // 768 samples: one 16 ms timer tick
    constexpr int ticks = 300;         // 4.8 s: one 3 s sweep and most of the next
    constexpr float sweepSeconds = 3.0f;

    /** The test signal's linear sweep from 20 Hz to 20 kHz, at the given sample. */
    double sweepFrequencyAt (long long sample)
    {
        // The frequency climbs 19980 Hz every 3 s and wraps back once past 20 kHz. At 4.5 s at 48
        // kHz it is 20 + 29970 = 29990, which wraps to 10010 Hz.
        auto f = 20.0 + (double) sample * 19980.0 / (sweepSeconds * testRate);
        while (f > 20000.0)
            f -= 19980.0;
        return f;
    }

    /** Steady tones at 100 Hz, 1 kHz and 6 kHz, a 3 kHz tone switched every half second and
        a little noise: a reference that looks nothing like the sweep. */
    struct Reference
    {
        // A fixed seed makes the noise the same on every run.
        juce::Random random { 42 };
        long long sample = 0;

        void fill (juce::AudioBuffer<float>& buffer, int firstChannel)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i, ++sample)
            {
                const auto t = (double) sample / testRate;
                // The 3 kHz tone is on during even-numbered half seconds (24000-sample spans at 48
                // kHz) and off during odd ones.
                const auto pulse = ((sample / (long long) (testRate / 2)) % 2) == 0 ? 0.25 : 0.0;
                auto v = 0.25 * (std::sin (juce::MathConstants<double>::twoPi * 100.0 * t)
                                 + std::sin (juce::MathConstants<double>::twoPi * 1000.0 * t)
                                 + std::sin (juce::MathConstants<double>::twoPi * 6000.0 * t))
                       + pulse * std::sin (juce::MathConstants<double>::twoPi * 3000.0 * t)
                       + 0.003 * (random.nextDouble() * 2.0 - 1.0);

                // Both channels of the pair starting at firstChannel get the same value.
                for (int c = firstChannel; c < firstChannel + 2; ++c)
                    buffer.setSample (c, i, (float) v);
            }
        }
    };

    int columnOf (const WaterfallView& view, double frequency)
    {
        // Rounds the axis position of the frequency, over the image width, to the nearest row
        // column.
        return (int) std::lround (view.getAxis().frequencyToX ((float) frequency, (float) view.getImageBounds().getWidth()));
    }

    float peakNear (const std::vector<float>& row, int column, int spread = 2)
    {
        // The window is clamped to the row, so near the edges it shrinks instead of reading
        // outside.
        const auto from = std::clamp (column - spread, 0, (int) row.size() - 1);
        const auto to = std::clamp (column + spread, 0, (int) row.size() - 1);
        return *std::max_element (row.begin() + from, row.begin() + to + 1);
    }

    int columnsAbove (const std::vector<float>& row, float db)
    {
        return (int) std::count_if (row.begin(), row.end(), [db] (float v) { return v > db; });
    }

    struct WaterfallProcessorFixture : testing::Test
    {
        tessaron::test::TempHome home;
        uitest::ThemeGuard theme;
        TessaronAudioProcessor processor;
        juce::MidiBuffer midi;

        void setParameter (const char* id, float plainValue)
        {
            auto* p = processor.parameters.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
        }
    };
}

TEST_F (WaterfallProcessorFixture, SweepAndSidechainReferenceThroughTheProcessor)
{
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (processor.setBusesLayout (layout));

    // The variants are: default (sharp), reassignment off (engine), showing the reference (ghost),
    // and channel mode 2.
    WaterfallView sharp, engine, ghost, modeTwo;
    engine.setReassign (false);
    ghost.setShowGhost (true);
    modeTwo.setChannelMode (2);

    std::vector<WaterfallView*> views { &sharp, &engine, &ghost, &modeTwo };
    for (auto* v : views)
    {
        v->setBounds (0, 0, 1000, 600);
        v->setVisible (true);
        processor.addAudioSink (v, 0);
        processor.addGhostSink (v);
    }

    // The views are never given a rate directly; the check after the loop confirms that each one
    // learned testRate from the processor.
    processor.prepareToPlay (testRate, waterfallBlock);
    setParameter ("testSignalEnable", 1.0f);
    // Selects the sweep that sweepFrequencyAt models, at -6 dBFS.
    setParameter ("testSignalType", 1.0f);
    setParameter ("testSignalSweepRate", 1.0f);
    setParameter ("testSignalLevelDb", -6.0f);

    juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), waterfallBlock);
    ASSERT_EQ (buffer.getNumChannels(), 4);
    Reference reference;

    for (int t = 0; t < ticks; ++t)
    {
        for (int b = 0; b < blocksPerTick; ++b)
        {
            buffer.clear();
            reference.fill (buffer, 2);
            processor.processBlock (buffer, midi);
        }

        for (auto* v : views)
            v->timerCallback();
    }

    for (auto* v : views)
    {
        processor.removeAudioSink (v);
        processor.removeGhostSink (v);
        EXPECT_DOUBLE_EQ (v->getSampleRate(), testRate);
    }

    // The newest frame is centred half a frame before the last sample.
    const auto last = (long long) ticks * blocksPerTick * waterfallBlock;
    const auto sweepNow = sweepFrequencyAt (last - sharp.getFftSize() / 2);
    // The guard keeps the check away from the sweep's low end.
    ASSERT_GT (sweepNow, 5000.0);

    for (auto* v : { &sharp, &engine })
    {
        const auto& row = v->getRow();
        const auto peak = std::max_element (row.begin(), row.end());
        const auto peakFrequency = v->getAxis().xToFrequency ((float) (peak - row.begin()), (float) row.size());
        EXPECT_NEAR (peakFrequency, sweepNow, 400.0) << (v == &sharp ? "sharp" : "engine");
        // A -6 dBFS sweep moves 570 Hz within one frame, which spreads it over many bins.
        EXPECT_GT (*peak, -20.0f);
    }

    // The reference waterfall shows the steady tones and not the sweep.
    const auto& ghostRow = ghost.getGhostRow();
    // The ghost row has one value per column of the ghost image, whose 938-pixel width is asserted
    // below.
    ASSERT_EQ ((int) ghostRow.size(), 938);
    for (const auto f : { 100.0, 1000.0, 6000.0 })
        EXPECT_GT (peakNear (ghostRow, columnOf (ghost, f)), -20.0f) << f;
    // The sidechain reference has nothing at the sweep's column, so any energy there would be
    // sweep leaking into the ghost.
    EXPECT_LT (peakNear (ghostRow, columnOf (ghost, sweepNow)), -60.0f);
    EXPECT_EQ (ghost.getGhostImage().getArea(), juce::Rectangle<int> (40, 301, 938, 273));

    // Tonal/transient mode: the picture is drawn from the engine's transient part.
    EXPECT_GT (columnsAbove (modeTwo.getRow(), -100.0f), 0);

    uitest::savePng (uitest::render (sharp), "waterfall-sharp");
    uitest::savePng (uitest::render (engine), "waterfall-engine");
    uitest::savePng (uitest::render (ghost), "waterfall-ghost");
    uitest::savePng (uitest::render (modeTwo), "waterfall-mode-2");

    const char* names[] { "jet", "fire", "viridis", "mono" };
    // Running the schemes downward leaves sharp on scheme 0 at the end.
    for (int scheme = 3; scheme >= 0; --scheme)
    {
        sharp.setColourScheme (scheme);
        uitest::savePng (uitest::render (sharp), juce::String ("waterfall-") + names[scheme]);
    }
}
