/*
 * Tests AudioVisualizerBase through TestVisualizer, a subclass that exposes its protected state
 * and records each hook call. Audio-side calls push blocks and a pending sample rate.
 * timerCallback then drains the queue into history, reports the count to processNewSamples,
 * applies the pending rate, steps the fade, and repaints only when something changed. paint calls
 * renderContent directly, or adds a green overlay whose expected colours the helper functions
 * recompute in double. The ViewRenderHelpers tests cover image sizing, change detection for scale
 * and pixel phase, aligned drawing, the light font, and reading the curve draw order from
 * settings.
 */
#include "views/AudioVisualizerBase.h"
#include "views/ViewRenderHelpers.h"

#include "support/AllocationCounter.h"
#include "support/ComponentTestSupport.h"
#include "support/TempHome.h"
#include "views/FifoHistory.h"
#include "ui/PixelAlignedCachedImage.h"
#include "ui/ScopedSettings.h"
#include "ui/Theme.h"
#include "ui/Typography.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
    // Counts renders and records every value passed to the hooks, and exposes the base's
    // sampleRate, needsRepaint and fifo so the tests can observe or force them.
    class TestVisualizer : public AudioVisualizerBase
    {
    public:
        // The defaults give a 64-slot queue and 256 samples of history.
        explicit TestVisualizer (int fifoCapacity = 64, int historyLength = 256)
            : AudioVisualizerBase (fifoCapacity, historyLength)
        {
        }

        // Draws through the content callback when one is set, and otherwise fills with a solid
        // colour that pixel checks can compare exactly.
        void renderContent (juce::Graphics& g) override
        {
            ++renders;

            if (content)
                content (g);
            else
                g.fillAll (fill);
        }

        // Every tick appends one entry, including 0 for an idle tick.
        void processNewSamples (int n) override  { processed.push_back (n); }
        void sampleRateChanged() override        { ++rateChanges; }

        double currentRate() const               { return sampleRate; }
        bool repaintPending() const              { return needsRepaint; }
        void markChanged()                       { needsRepaint = true; }
        // Lets tests read the newest history samples through tessaron::test::newestHistory.
        const StereoSampleFifo& queue() const    { return fifo; }

        // Its luma is 123, which the overlay tests feed through contrast().
        juce::Colour fill { juce::Colour::fromRGB (100, 150, 50) };
        std::function<void (juce::Graphics&)> content;
        std::vector<int> processed;
        int rateChanges = 0;
        int renders = 0;
    };

    /** Counts repaint requests: a visible component hands each one to its cache first. */
    class RepaintCounter : public juce::CachedComponentImage
    {
    public:
        void paint (juce::Graphics&) override {}
        // Each repaint request reaches the cache as one of these two calls and adds one to the
        // count.
        bool invalidateAll() override                         { ++count; return false; }
        bool invalidate (const juce::Rectangle<int>&) override { ++count; return false; }
        void releaseResources() override {}

        int count = 0;
    };

    // The component takes ownership of the cache, so the returned reference lives as long as the
    // view. The count is zeroed after setVisible so that repaints from becoming visible are not
    // counted.
    RepaintCounter& countRepaints (TestVisualizer& view)
    {
        auto* counter = new RepaintCounter();
        view.setCachedComponentImage (counter);
        view.setVisible (true);
        counter->count = 0;
        return *counter;
    }

    /** Runs the timer callback the given number of times; returns the repaints it asked for. */
    int tick (TestVisualizer& view, RepaintCounter& counter, int times = 1)
    {
        // Returns only the repaints asked for during these ticks, whatever the counter held
        // before.
        const auto before = counter.count;
        for (int i = 0; i < times; ++i)
            view.timerCallback();
        return counter.count - before;
    }

    // Channel 0 counts up from first, channel 1 is its negation, and channel 2 is offset by 1000.
    // This lets the tests tell which channel reached the history. For example, 2 channels × 5
    // samples from 1 gives 1…5 and −1…−5.
    juce::AudioBuffer<float> rampBlock (int channels, int samples, float first)
    {
        juce::AudioBuffer<float> block (channels, samples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                block.setSample (c, i, (first + (float) i) * (c == 1 ? -1.0f : 1.0f) + (float) (c == 2 ? 1000 : 0));
        return block;
    }

    // The values rampBlock puts in one channel, optionally negated, for comparison with the
    // history.
    std::vector<float> ramp (int n, float first, float sign = 1.0f)
    {
        std::vector<float> values;
        for (int i = 0; i < n; ++i)
            values.push_back (sign * (first + (float) i));
        return values;
    }

    //==============================================================================
    // Expected overlay arithmetic, in double so that it checks the code rather than restating it.
    double contrast (int luma)
    {
        // Luma is mapped to 0…1, stretched by 1.45 around the midpoint, clamped, then scaled by
        // 1.3 × 255. Luma 255 gives 1.225, clamped to 1, so 331.5. Luma 0 clamps to 0. Luma 123
        // gives 0.4744 × 331.5 ≈ 157.3.
        return juce::jlimit (0.0, 1.0, ((double) luma / 255.0 - 0.5) * 1.45 + 0.5) * 1.3 * 255.0;
    }

    int lumaOf (juce::Colour c)
    {
        // Weighted sum truncated to an integer. (100, 150, 50) gives 29.9 + 88.05 + 5.7 = 123.65,
        // so 123.
        return (int) (0.299 * c.getRed() + 0.587 * c.getGreen() + 0.114 * c.getBlue());
    }

    /** Vignette times scan line at pixel (x, y) of a w × h image. */
    double shade (int x, int y, int w, int h)
    {
        const auto cx = w * 0.5, cy = h * 0.5;
        // The squared distance from the centre is normalised by the squared corner distance. The
        // vignette is therefore 1 at the centre and 0.45 at a corner, and odd rows are further
        // multiplied by 0.9.
        const auto vignette = 1.0 - 0.55 * ((y - cy) * (y - cy) + (x - cx) * (x - cx)) / (cy * cy + cx * cx);
        return vignette * ((y % 2) != 0 ? 0.9 : 1.0);
    }

    /** Range of the frame gain over the flicker's random term, for a frame number and strength. */
    juce::Range<double> frameGainRange (int frame, double f)
    {
        // The sweep depends only on the frame, and the random term can lower it by up to f × 0.08.
        // At frame 1 with f = 1: sin 0.55 ≈ 0.5227, so the sweep is 1 − 0.13 × 0.7614 ≈ 0.901 and
        // the range is about 0.829…0.901.
        const auto sweep = 1.0 - f * 0.13 * (0.5 * std::sin (frame * 0.55) + 0.5);
        return { (1.0 - f * 0.08) * sweep, sweep };
    }
}

//==============================================================================
TEST (AudioVisualizerBase, StereoMonoAndWideBlocksReachTheHistoryAtTheNextTick)
{
    // The history holds 16 samples.
    TestVisualizer view (64, 16);

    // Pushing only queues the block; nothing is processed until the timer runs.
    view.pushAudioBlock (rampBlock (2, 5, 1.0f));
    EXPECT_TRUE (view.processed.empty());
    view.timerCallback();
    EXPECT_EQ (view.processed, (std::vector<int> { 5 }));
    EXPECT_EQ (tessaron::test::newestHistory (view.queue(), 5, true), ramp (5, 1.0f));
    EXPECT_EQ (tessaron::test::newestHistory (view.queue(), 5, false), ramp (5, 1.0f, -1.0f));

    // A mono block feeds both channels.
    view.pushAudioBlock (rampBlock (1, 3, 10.0f));
    view.timerCallback();
    EXPECT_EQ (view.processed.back(), 3);
    EXPECT_EQ (tessaron::test::newestHistory (view.queue(), 3, true), ramp (3, 10.0f));
    EXPECT_EQ (tessaron::test::newestHistory (view.queue(), 3, false), ramp (3, 10.0f));

    // Channels beyond the second are not analysed.
    view.pushAudioBlock (rampBlock (3, 4, 20.0f));
    view.timerCallback();
    EXPECT_EQ (view.processed.back(), 4);
    EXPECT_EQ (tessaron::test::newestHistory (view.queue(), 4, true), ramp (4, 20.0f));
    EXPECT_EQ (tessaron::test::newestHistory (view.queue(), 4, false), ramp (4, 20.0f, -1.0f));

    // An empty block changes nothing.
    view.pushAudioBlock (juce::AudioBuffer<float> (2, 0));
    // One block has no samples and one has no channels. The tick still reports 0 samples.
    view.pushAudioBlock (juce::AudioBuffer<float> (0, 16));
    view.timerCallback();
    EXPECT_EQ (view.processed.back(), 0);
}

// A queue of capacity 64 takes at most 63 samples. The 100-sample block is cut to its first 63,
// and the next block finds the queue full and is dropped whole.
TEST (AudioVisualizerBase, WhatDoesNotFitTheQueueIsDropped)
{
    TestVisualizer view (64, 256);

    view.pushAudioBlock (rampBlock (2, 100, 1.0f));
    view.pushAudioBlock (rampBlock (2, 10, 500.0f)); // the queue is already full
    view.timerCallback();

    ASSERT_EQ (view.processed, (std::vector<int> { 63 }));
    EXPECT_EQ (tessaron::test::newestHistory (view.queue(), 63, true), ramp (63, 1.0f));
    EXPECT_EQ (tessaron::test::newestHistory (view.queue(), 63, false), ramp (63, 1.0f, -1.0f));

    // Once drained, the queue takes blocks again.
    view.pushAudioBlock (rampBlock (2, 10, 500.0f));
    view.timerCallback();
    EXPECT_EQ (view.processed.back(), 10);
    EXPECT_EQ (tessaron::test::newestHistory (view.queue(), 10, true), ramp (10, 500.0f));
}

// Every call made on the audio thread, including an overflowing push and a block wider than
// stereo, must neither allocate nor free. The blocks are built before the counting scope opens.
TEST (AudioVisualizerBase, AudioThreadCallsDoNotAllocate)
{
    if (! tessaron::test::AllocationCounter::available())
        GTEST_SKIP() << "allocation counting is unavailable under a sanitizer";

    TestVisualizer view (1024, 256);
    const auto stereo = rampBlock (2, 512, 0.0f);
    const auto mono = rampBlock (1, 512, 0.0f);
    const auto wide = rampBlock (4, 512, 0.0f);

    tessaron::test::AllocationCounter::Scope scope;
    view.setSampleRate (48000.0);
    view.pushAudioBlock (stereo);
    view.pushAudioBlock (mono);
    view.pushAudioBlock (wide); // the queue overflows here
    view.setTransportInfo (1.0, true, 4.0, 0.0);
    EXPECT_EQ (scope.allocations(), 0);
    EXPECT_EQ (scope.frees(), 0);
}

// Rates from 1000 to 768000 inclusive are accepted; NaN, infinities, zero and negatives are
// refused. A rate above zero, infinity included, still costs one repaint when it is refused.
TEST (AudioVisualizerBase, PendingSampleRateIsTakenAtTheNextTickWithinLimits)
{
    struct Case { double rate; bool accepted; };
    const Case cases[] = {
        { 999.0, false }, { 1000.0, true }, { 768000.0, true }, { 768001.0, false },
        { 500.0, false }, { 1000000.0, false }, { 96000.0, true },
        { std::numeric_limits<double>::quiet_NaN(), false },
        { std::numeric_limits<double>::infinity(), false },
        { -48000.0, false }, { 0.0, false }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        // A fresh view per case, so one case's pending rate cannot leak into the next.
        TestVisualizer view;
        auto& repaints = countRepaints (view);
        view.setSize (20, 10);
        view.setSampleRate (48000.0);
        tick (view, repaints);
        // setSampleRate only stores a pending value, so a tick is needed to reach 48000 before
        // each case.
        ASSERT_EQ (view.currentRate(), 48000.0);
        view.rateChanges = 0;

        view.setSampleRate (c.rate);
        EXPECT_EQ (view.currentRate(), 48000.0); // nothing happens before the tick

        // A positive rate repaints once even when rejected.
        EXPECT_EQ (tick (view, repaints), c.rate > 0.0 ? 1 : 0);
        EXPECT_EQ (view.currentRate(), c.accepted ? c.rate : 48000.0);
        EXPECT_EQ (view.rateChanges, c.accepted ? 1 : 0);

        // The hand-over is used up.
        EXPECT_EQ (tick (view, repaints), 0);
        EXPECT_EQ (view.rateChanges, c.accepted ? 1 : 0);
    }
}

// Two pending values before one tick: only the latest is applied, with one change notification.
TEST (AudioVisualizerBase, LatestPendingRateWins)
{
    TestVisualizer view;
    view.setSampleRate (96000.0);
    view.setSampleRate (192000.0);
    view.timerCallback();
    EXPECT_EQ (view.currentRate(), 192000.0);
    EXPECT_EQ (view.rateChanges, 1);
}

// Idle ticks still call processNewSamples with 0 but do not repaint. A forced change or new
// samples repaint exactly once, then the flag is cleared.
TEST (AudioVisualizerBase, TimerRepaintsOnlyWhenSomethingChanged)
{
    TestVisualizer view;
    auto& repaints = countRepaints (view);
    view.setSize (20, 10);
    repaints.count = 0;

    // Idle: the view still gets its (empty) processing call, but nothing is repainted.
    EXPECT_EQ (tick (view, repaints, 5), 0);
    EXPECT_EQ (view.processed, (std::vector<int> (5, 0)));

    view.markChanged();
    EXPECT_EQ (tick (view, repaints), 1);
    EXPECT_FALSE (view.repaintPending());
    EXPECT_EQ (tick (view, repaints), 0);

    view.pushAudioBlock (rampBlock (2, 8, 0.0f));
    EXPECT_EQ (tick (view, repaints), 1);
    EXPECT_EQ (view.processed.back(), 8);
    EXPECT_EQ (tick (view, repaints), 0);
}

// The fade moves 0.05 per tick, so it takes 20 ticks each way. Each step repaints, and so does
// every tick while the overlay is fully on.
TEST (AudioVisualizerBase, OverlayFadesInAndOutOverTwentyTicks)
{
    TestVisualizer view;
    auto& repaints = countRepaints (view);
    view.setSize (20, 10);
    repaints.count = 0;

    // 20 ticks of 16 ms: about 320 ms each way, repainting every tick.
    EXPECT_EQ (20 * AudioVisualizerBase::timerIntervalMs, 320);

    view.setFadeActive (true);
    for (int i = 1; i <= 20; ++i)
    {
        EXPECT_EQ (tick (view, repaints), 1);
        EXPECT_NEAR (view.getFadeAmount(), 0.05f * (float) i, 1.0e-5f);
        if (i < 20)
        {
            EXPECT_LT (view.getFadeAmount(), 1.0f);
        }
    }
    EXPECT_EQ (view.getFadeAmount(), 1.0f);

    // While the overlay is on it animates: every tick repaints.
    EXPECT_EQ (tick (view, repaints, 3), 3);
    EXPECT_EQ (view.getFadeAmount(), 1.0f);

    view.setFadeActive (false);
    for (int i = 1; i <= 20; ++i)
    {
        EXPECT_EQ (tick (view, repaints), 1) << "tick " << i; // the step that reaches zero is drawn too
        EXPECT_NEAR (view.getFadeAmount(), 1.0f - 0.05f * (float) i, 1.0e-5f);
    }
    EXPECT_EQ (view.getFadeAmount(), 0.0f);
    EXPECT_EQ (tick (view, repaints), 0);

    // Switching back midway turns round from where the fade is.
    view.setFadeActive (true);
    tick (view, repaints, 4);
    view.setFadeActive (false);
    tick (view, repaints);
    EXPECT_NEAR (view.getFadeAmount(), 0.15f, 1.0e-5f);
}

// Before any fade and after a complete fade-out, every pixel is exactly renderContent's output.
TEST (AudioVisualizerBase, ViewIsDrawnDirectlyWithoutTheOverlay)
{
    TestVisualizer view;
    view.setSize (16, 8);

    auto image = uitest::render (view);
    EXPECT_EQ (view.renders, 1);
    EXPECT_EQ (image.getPixelAt (3, 3), view.fill);

    view.setFadeActive (true);
    for (int i = 0; i < 20; ++i)
        view.timerCallback();
    EXPECT_NE (uitest::render (view).getPixelAt (8, 4), view.fill);

    view.setFadeActive (false);
    for (int i = 0; i < 20; ++i)
        view.timerCallback();

    image = uitest::render (view);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y), view.fill) << x << ", " << y;
}

// The centre pixel has the largest shade factor (1 on an even row), so it carries the most precise
// copy of the frame gain. Adding 0.5 undoes the truncation to an integer. The right half's luma of
// 163 gives a contrast of about 232.7, so green at the centre stays below 255 and is not capped.
TEST (AudioVisualizerBase, FullOverlayTintsEveryPixelGreenWithVignetteAndScanLines)
{
    constexpr int w = 48, h = 32;
    const auto left = juce::Colour::fromRGB (100, 150, 50), right = juce::Colour::fromRGB (60, 230, 90);
    const auto colourAt = [&] (int x) { return x < w / 2 ? left : right; };

    TestVisualizer view;
    view.content = [&] (juce::Graphics& g)
    {
        g.fillAll (left);
        g.setColour (right);
        g.fillRect (w / 2, 0, w - w / 2, h);
    };
    view.setSize (w, h);
    view.setFadeActive (true);
    for (int i = 0; i < 20; ++i)
        view.timerCallback();
    ASSERT_EQ (view.getFadeAmount(), 1.0f);

    const auto image = uitest::render (view); // overlay frame 1

    // The frame gain holds the random flicker; take it from the brightest pixel.
    const auto centre = image.getPixelAt (w / 2, h / 2);
    const auto gain = ((double) centre.getGreen() + 0.5) / (shade (w / 2, h / 2, w, h) * contrast (lumaOf (right)));
    const auto expectedGain = frameGainRange (1, 1.0);
    EXPECT_GE (gain, expectedGain.getStart() - 0.01);
    EXPECT_LE (gain, expectedGain.getEnd() + 0.01);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto p = image.getPixelAt (x, y);
            const auto b = gain * shade (x, y, w, h) * contrast (lumaOf (colourAt (x)));
            SCOPED_TRACE (juce::String (x) + ", " + juce::String (y));
            ASSERT_EQ (p.getAlpha(), 255);
            // The tint keeps red and blue at fixed shares of green: 0.3 and 0.45.
            ASSERT_NEAR (p.getGreen(), b, 1.5);
            ASSERT_NEAR (p.getRed(), 0.3 * b, 1.5);
            ASSERT_NEAR (p.getBlue(), 0.45 * b, 1.5);
        }
}

// 331.5 × 0.829 ≈ 275 even at the lowest gain, so green is capped at the centre pixel (4, 4) of an
// 8 × 8 view, an even row with shade 1.
TEST (AudioVisualizerBase, OverlayIsCappedAtFullBrightness)
{
    TestVisualizer view;
    view.fill = juce::Colours::white;
    view.setSize (8, 8);
    view.setFadeActive (true);
    for (int i = 0; i < 20; ++i)
        view.timerCallback();

    // White maps to 331.5 × gain, above 255 near the centre: green is capped, the others follow 0.3 and 0.45.
    const auto p = uitest::render (view).getPixelAt (4, 4);
    const auto gainRange = frameGainRange (1, 1.0);
    EXPECT_EQ (p.getGreen(), 255);
    EXPECT_GE (p.getRed(), (int) (0.3 * 331.5 * gainRange.getStart()) - 1);
    EXPECT_LE (p.getRed(), (int) (0.3 * 331.5 * gainRange.getEnd()) + 1);
    EXPECT_GE (p.getBlue(), (int) (0.45 * 331.5 * gainRange.getStart()) - 1);
    EXPECT_LE (p.getBlue(), (int) (0.45 * 331.5 * gainRange.getEnd()) + 1);
}

// Ten ticks give f = 0.5. Each channel must lie between its old value moved halfway toward the
// tint at the lowest gain and at the highest gain.
TEST (AudioVisualizerBase, HalfFadedOverlayBlendsHalfwayToTheTint)
{
    constexpr int w = 24, h = 12;
    TestVisualizer view;
    view.setSize (w, h);
    view.setFadeActive (true);
    for (int i = 0; i < 10; ++i)
        view.timerCallback();

    const auto f = (double) view.getFadeAmount();
    ASSERT_NEAR (f, 0.5, 1.0e-5);

    const auto image = uitest::render (view);
    const auto gains = frameGainRange (1, f);
    const auto tint = contrast (lumaOf (view.fill));
    const auto old = view.fill;

    const auto expectChannel = [f] (int actual, int before, double lowTarget, double highTarget)
    {
        const auto low = before + (lowTarget - before) * f;
        const auto high = before + (highTarget - before) * f;
        EXPECT_GE (actual, (int) std::min (low, high) - 1);
        EXPECT_LE (actual, (int) std::max (low, high) + 1);
    };

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            SCOPED_TRACE (juce::String (x) + ", " + juce::String (y));
            const auto p = image.getPixelAt (x, y);
            const auto low = gains.getStart() * shade (x, y, w, h) * tint;
            const auto high = gains.getEnd() * shade (x, y, w, h) * tint;
            EXPECT_EQ (p.getAlpha(), 255);
            expectChannel (p.getGreen(), old.getGreen(), low, high);
            expectChannel (p.getRed(), old.getRed(), 0.3 * low, 0.3 * high);
            expectChannel (p.getBlue(), old.getBlue(), 0.45 * low, 0.45 * high);
        }
}

// The distance is 0.25 + 0.25 = 0.5, over a corner distance of 0.5, so the vignette is 1 − 0.55 =
// 0.45. Row 0 is even, so there is no scan-line factor.
TEST (AudioVisualizerBase, OnePixelViewGetsTheDeepestVignette)
{
    TestVisualizer view;
    view.setSize (1, 1);
    view.setFadeActive (true);
    for (int i = 0; i < 20; ++i)
        view.timerCallback();

    // cx = cy = 0.5: the only pixel lies at the corner distance, factor 0.45.
    const auto green = uitest::render (view).getPixelAt (0, 0).getGreen();
    const auto gains = frameGainRange (1, 1.0);
    const auto tint = contrast (lumaOf (view.fill));
    EXPECT_GE (green, (int) (0.45 * gains.getStart() * tint) - 1);
    EXPECT_LE (green, (int) (0.45 * gains.getEnd() * tint) + 1);
}

// Even with the fade fully on, a view without size paints renderContent directly, once.
TEST (AudioVisualizerBase, ZeroSizedViewIsDrawnDirectly)
{
    TestVisualizer view;
    view.setFadeActive (true);
    for (int i = 0; i < 20; ++i)
        view.timerCallback();

    juce::Image image (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (image);
    view.paint (g);
    EXPECT_EQ (view.renders, 1);
    EXPECT_EQ (image.getPixelAt (1, 1), view.fill);
}

// Renders a grid, a curve and some text directly, half faded and fully faded, and saves each for
// inspection.
TEST (AudioVisualizerBase, OverlayPicturesForInspection)
{
    const auto scene = [] (juce::Graphics& g)
    {
        g.fillAll (juce::Colour (0xff101418));
        g.setColour (juce::Colour (0xff3a4250));
        for (int x = 0; x < 240; x += 24)
            g.drawVerticalLine (x, 0.0f, 160.0f);
        for (int y = 0; y < 160; y += 20)
            g.drawHorizontalLine (y, 0.0f, 240.0f);

        juce::Path curve;
        curve.startNewSubPath (0.0f, 140.0f);
        for (int x = 0; x <= 240; x += 4)
            curve.lineTo ((float) x, 140.0f - 100.0f * std::exp (-std::pow (((float) x - 90.0f) / 40.0f, 2.0f))
                                             - 20.0f * std::sin ((float) x * 0.08f));
        g.setColour (juce::Colour (0xff58c8ff));
        g.strokePath (curve, juce::PathStrokeType (2.0f));
        g.setColour (juce::Colours::white);
        g.setFont (lightFont (14.0f));
        g.drawText ("-12 dB  1 kHz", 8, 8, 160, 20, juce::Justification::centredLeft);
    };

    TestVisualizer view;
    view.content = scene;
    view.setSize (240, 160);
    uitest::savePng (uitest::render (view), "AudioVisualizerBase-direct");

    view.setFadeActive (true);
    for (int i = 0; i < 10; ++i)
        view.timerCallback();
    uitest::savePng (uitest::render (view), "AudioVisualizerBase-phosphor-half");

    for (int i = 0; i < 10; ++i)
        view.timerCallback();
    const auto full = uitest::render (view);
    uitest::savePng (full, "AudioVisualizerBase-phosphor-full");

    // Monochrome green: red and blue follow green everywhere.
    for (int y = 0; y < full.getHeight(); ++y)
        for (int x = 0; x < full.getWidth(); ++x)
        {
            const auto p = full.getPixelAt (x, y);
            // Capped pixels are skipped because green saturates at 255 while red and blue keep
            // scaling.
            if (p.getGreen() < 255)
            {
                ASSERT_NEAR (p.getRed(), 0.3 * p.getGreen(), 1.0);
                ASSERT_NEAR (p.getBlue(), 0.45 * p.getGreen(), 1.0);
            }
        }
}

//==============================================================================
TEST (ViewRenderHelpers, ImagesAreClearedAndSizedToPhysicalPixels)
{
    // Each case agrees with the aligned size being the product rounded up after adding the phase,
    // with at least 1 pixel. For example, 50 × 1.5 + 0.75 = 75.75 gives 76, and a zero size still
    // gives 1 × 1.
    struct Case { int w, h; float scale; juce::Point<float> phase; int scaledW, scaledH, alignedW, alignedH; };
    const Case cases[] = {
        { 100, 50, 1.0f,  { 0.0f, 0.0f },   100, 50, 100, 50 },
        { 100, 50, 1.5f,  { 0.25f, 0.75f }, 150, 75, 151, 76 },
        { 10, 7,   1.4f,  { 0.1f, 0.5f },   14, 10,  15, 11 },
        { 3, 3,    0.1f,  { 0.0f, 0.0f },   1, 1,    1, 1 },
        { 0, 0,    2.0f,  { 0.0f, 0.0f },   1, 1,    1, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h) + " @" + juce::String (c.scale));
        const auto scaled = makeScaledImage (c.w, c.h, c.scale);
        const auto aligned = makeAlignedImage (c.w, c.h, c.scale, c.phase);
        EXPECT_EQ (scaled.getWidth(), c.scaledW);
        EXPECT_EQ (scaled.getHeight(), c.scaledH);
        EXPECT_EQ (aligned.getWidth(), c.alignedW);
        EXPECT_EQ (aligned.getHeight(), c.alignedH);

        for (const auto* image : { &scaled, &aligned })
        {
            EXPECT_EQ (image->getFormat(), juce::Image::ARGB);
            // The bottom-right pixel is transparent black, showing the new images start cleared.
            EXPECT_EQ (image->getPixelAt (image->getWidth() - 1, image->getHeight() - 1), juce::Colour());
        }
    }
}

// An update reports a change only beyond a small tolerance. A scale step from 2 to 2.005, or a
// translation step from 0.25 to 0.255, leaves the stored value unchanged and returns false.
TEST (ViewRenderHelpers, RenderScaleAndPixelPhaseReportOnlyRealChanges)
{
    juce::Component component;
    component.setBounds (10, 20, 50, 40);
    const auto display = getComponentDisplayScale (component);

    // Everything is multiplied by the component's display scale so the expectations hold on any
    // monitor.
    auto lastScale = 1.0f * display;
    EXPECT_FALSE (updateRenderScale (component, lastScale));

    component.setTransform (juce::AffineTransform::scale (2.0f));
    EXPECT_TRUE (updateRenderScale (component, lastScale));
    EXPECT_NEAR (lastScale, 2.0f * getComponentDisplayScale (component), 1.0e-5f);
    EXPECT_FALSE (updateRenderScale (component, lastScale));

    component.setTransform (juce::AffineTransform::scale (2.005f));
    EXPECT_FALSE (updateRenderScale (component, lastScale));
    EXPECT_NEAR (lastScale, 2.0f * getComponentDisplayScale (component), 1.0e-5f);

    component.setTransform (juce::AffineTransform::scale (1.5f));
    EXPECT_TRUE (updateRenderScale (component, lastScale));

    const auto fraction = [] (float v) { return v - std::floor (v); };

    component.setTransform (juce::AffineTransform::translation (0.25f, 0.5f));
    const auto d = getComponentDisplayScale (component);
    juce::Point<float> lastPhase;
    EXPECT_TRUE (updatePixelPhase (component, lastPhase));
    // The phase is the fractional part of the position, 10 + 0.25, times the display scale.
    EXPECT_NEAR (lastPhase.x, fraction (10.25f * d), 1.0e-4f);
    EXPECT_NEAR (lastPhase.y, fraction (20.5f * d), 1.0e-4f);
    EXPECT_FALSE (updatePixelPhase (component, lastPhase));

    const auto stored = lastPhase;
    component.setTransform (juce::AffineTransform::translation (0.255f, 0.5f));
    EXPECT_FALSE (updatePixelPhase (component, lastPhase));
    EXPECT_EQ (lastPhase, stored);

    component.setTransform (juce::AffineTransform::translation (0.75f, 0.5f));
    EXPECT_TRUE (updatePixelPhase (component, lastPhase));
}

// At scale 2 with phase 0.5 the image is the rounded-up 20.5, that is 21 pixels wide. Under the
// screen transform, each source pixel must land on the same target pixel, with its neighbours left
// empty.
TEST (ViewRenderHelpers, AlignedImagePixelsLandOnPhysicalPixels)
{
    const auto scale = 2.0f;
    const juce::Point<float> phase { 0.5f, 0.5f };
    auto source = makeAlignedImage (10, 10, scale, phase);
    ASSERT_EQ (source.getWidth(), 21);
    source.setPixelAt (3, 7, juce::Colours::red);
    source.setPixelAt (4, 7, juce::Colours::blue);

    // The target stands for the screen: logical coordinates scaled, then shifted by the phase.
    juce::Image target (juce::Image::ARGB, 21, 21, true);
    {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale).translated (phase));
        drawAlignedImage (g, source, scale, phase);
    }
    EXPECT_EQ (target.getPixelAt (3, 7), juce::Colours::red);
    EXPECT_EQ (target.getPixelAt (4, 7), juce::Colours::blue);
    EXPECT_EQ (target.getPixelAt (2, 7), juce::Colour());
    EXPECT_EQ (target.getPixelAt (3, 6), juce::Colour());

    // Nothing is drawn into an empty clip or from a missing image.
    juce::Image untouched (juce::Image::ARGB, 21, 21, true);
    {
        juce::Graphics g (untouched);
        // An invalid image and an empty clip must both leave the target untouched.
        drawAlignedImage (g, juce::Image(), scale, phase);
        g.reduceClipRegion (juce::Rectangle<int>());
        drawAlignedImage (g, source, scale, phase);
    }
    EXPECT_EQ (untouched.getPixelAt (3, 7), juce::Colour());
}

// The scale is restored before any assertion can fail. 10 × 1.2 = 12, with the Light style on the
// mono family, which must resolve to the embedded light face.
TEST (ViewRenderHelpers, LightFontFollowsTheTextScale)
{
    const auto previous = Theme::textScale;
    setTextScale (1.2f);
    const auto font = lightFont (10.0f);
    setTextScale (previous);

    EXPECT_NEAR (font.getHeight(), 12.0f, 1.0e-4f);
    EXPECT_EQ (font.getTypefaceStyle(), "Light");
    EXPECT_EQ (font.getTypefaceName(), Typography::monoFont (12.0f).getTypefaceName());
    EXPECT_EQ (Typography::getEmbeddedTypefaceForFont (font), Typography::lightTypeface());
}

// TempHome gives an empty settings home. With no entry the result is empty, and the stored value
// comes back exactly as written, spaces included.
TEST (ViewRenderHelpers, CurveDrawOrderIsReadFromTheSettingsAsWritten)
{
    tessaron::test::TempHome home;
    EXPECT_EQ (loadCurveDrawOrder(), juce::String());

    {
        // The scope closes before the read, so loadCurveDrawOrder sees what this settings object
        // left behind.
        ScopedSettings settings;
        ASSERT_TRUE (settings);
        settings->setValue ("curveDrawOrder", "2, 1,0,3,4");
    }
    EXPECT_EQ (loadCurveDrawOrder(), "2, 1,0,3,4");

    // A settings file that cannot be opened gives the empty default.
    const auto file = ScopedSettings::getSettingsFile();
    // Replacing the settings file with a directory makes it unreadable, and the loader then
    // returns the empty default.
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.createDirectory());
    EXPECT_EQ (loadCurveDrawOrder(), juce::String());
}
