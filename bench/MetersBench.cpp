/*
 * Timings for the loudness and stereo side panels on the software renderer. Each panel's own timer
 * is stopped, and the benchmark calls the timer callback itself, so work happens only when
 * measured. The loudness panel reads fixed values from a constant source and is only painted. The
 * stereo panel is fed synthetic 768-sample blocks (one 16 ms tick at 48 kHz), then ticked or
 * painted. The argument selects relative mode or the goniometer mode.
 */
#include "views/meters/LufsMeterPanel.h"
#include "views/meters/StereoMeteringPanel.h"

#include <benchmark/benchmark.h>

#include <cmath>

// The side panels on the software renderer at scale 1: the loudness panel's paint at 240 × 700
// (goal < 1.5 ms; it repaints on every 16 ms tick), the stereo panel's tick at 48 kHz (two
// 8192-point transforms, the correlation and the goniometer update; goal < 0.5 ms) and its
// paint at 300 × 600 (goal < 2 ms).

namespace
{
    // Returns the same readings on every call, so each paint draws identical numbers. It has no
    // short-term history, and a reset request does nothing.
    struct FixedLufsSource : ILufsSource
    {
        float getMomentaryLufs() const override      { return -9.1f; }
        float getShortTermLufs() const override      { return -9.8f; }
        float getIntegratedLufs() const override     { return -10.4f; }
        float getPeakDb() const override             { return -0.8f; }
        float getPsr() const override                { return 8.2f; }
        float getCrestDb() const override            { return 11.3f; }
        float getHeadroomDb() const override         { return 0.8f; }
        float getLoudnessRange() const override      { return 5.6f; }
        float getMaxMomentaryLufs() const override   { return -6.2f; }
        float getMaxShortTermLufs() const override   { return -8.1f; }
        float getMaxPeakDb() const override          { return -0.3f; }
        float getPlr() const override                { return 9.9f; }
        float getDcOffsetDb() const override         { return -74.0f; }
        // Copies nothing and reports zero entries.
        int copyShortTermHistory (float*, int) const override { return 0; }
        void requestReset() override {}
    };

    /** 16 ms of a wide stereo mix at 48 kHz. */
    juce::AudioBuffer<float> tickOfAudio (int offset)
    {
        constexpr int n = 768;
        juce::AudioBuffer<float> block (2, n);
        // Seeded with the offset, so each block is reproducible and no two blocks share their
        // noise.
        juce::Random random (offset);

        for (int i = 0; i < n; ++i)
        {
            // Because the phase comes from offset + i, consecutive blocks with offsets 768 apart
            // join into one continuous sine. The right channel carries 0.8 of that sine plus its
            // own noise, which gives a correlated but not identical pair.
            const auto s = 0.4f * std::sin (0.0288f * (float) (offset + i));
            block.setSample (0, i, s + 0.1f * (random.nextFloat() - 0.5f));
            block.setSample (1, i, 0.8f * s + 0.1f * (random.nextFloat() - 0.5f));
        }

        return block;
    }

    void paintInto (juce::Component& component, juce::Image& image)
    {
        juce::Graphics g (image);
        component.paintEntireComponent (g, false);
    }
}

static void BM_LufsMeterPanelPaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    FixedLufsSource source;
    LufsMeterPanel panel (source);
    // Stopped so the panel never ticks on its own. Ticks happen only where the benchmark calls
    // timerCallback.
    panel.stopTimer();
    panel.setSize (240, 700);
    panel.setRelativeMode (state.range (0) != 0);
    // One update with no new samples before timing, so the panel has taken in the source's values
    // before the first paint.
    panel.processNewSamples (0);
    juce::Image image (juce::Image::ARGB, 240, 700, true, juce::SoftwareImageType());

    for (auto _ : state)
        paintInto (panel, image);
}

BENCHMARK (BM_LufsMeterPanelPaint)->ArgName ("relative")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

static void BM_StereoMeteringTick (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    StereoMeteringPanel panel;
    panel.stopTimer();
    panel.setSize (300, 600);
    panel.setSampleRate (48000.0);
    panel.setGoniometerMode ((int) state.range (0));

    // Sixteen blocks generated up front, so building audio is not timed. The loops cycle through
    // them with next modulo 16.
    std::vector<juce::AudioBuffer<float>> blocks;
    for (int i = 0; i < 16; ++i)
        blocks.push_back (tickOfAudio (i * 768));

    size_t next = 0;
    // Sixteen warm-up ticks push 16 × 768 = 12288 samples, more than the 8192 points one transform
    // needs. The timed ticks therefore run with full windows.
    for (int i = 0; i < 16; ++i)
    {
        panel.pushAudioBlock (blocks[next++ % blocks.size()]);
        panel.timerCallback();
    }

    for (auto _ : state)
    {
        panel.pushAudioBlock (blocks[next++ % blocks.size()]);
        panel.timerCallback();
    }
}

// The argument goes straight to setGoniometerMode, with modes 0 and 1.
BENCHMARK (BM_StereoMeteringTick)->ArgName ("polar")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

static void BM_StereoMeteringPaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    StereoMeteringPanel panel;
    panel.stopTimer();
    panel.setSize (300, 600);
    panel.setSampleRate (48000.0);
    panel.setGoniometerMode ((int) state.range (0));

    // Thirty-two ticks (24576 samples) before painting, so the transforms, correlation and
    // goniometer all hold data.
    for (int i = 0; i < 32; ++i)
    {
        panel.pushAudioBlock (tickOfAudio (i * 768));
        panel.timerCallback();
    }

    juce::Image image (juce::Image::ARGB, 300, 600, true, juce::SoftwareImageType());

    for (auto _ : state)
        paintInto (panel, image);
}

BENCHMARK (BM_StereoMeteringPaint)->ArgName ("polar")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
