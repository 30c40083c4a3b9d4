/*
 * Tests OscilloscopeView and the column-run envelope fill it draws with. A fixture sizes and shows
 * a view at 48 kHz. It feeds stereo sample functions in blocks, calling pushAudioBlock, then an
 * optional transport report, then timerCallback. The tests check the window length, offset
 * rotation and host-synced write position. They also check loop blanking, the channel split,
 * non-finite input, queue sizing, draw-order parsing, layout, labels, readouts, mouse gestures and
 * hints. Rendering tests compare the view's pictures with a polygon-filled reference and
 * hand-drawn labels, allowing two levels of difference per channel.
 */
#include "views/oscilloscope/EnvelopeColumns.h"
#include "support/TestAudio.h"
#include "views/oscilloscope/OscilloscopeView.h"

#include "support/ComponentTestSupport.h"
#include "support/TempHome.h"
#include "ui/Theme.h"
#include "views/ViewRenderHelpers.h"
#include "ui/ScopedSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace
{
    using TestAudio::testRate;

    /** A shown view of 362 × 250 (plot 300 × 200) at 48 kHz, fed through its own queue and timer. */
    struct ScopeFixture : testing::Test
    {
        // Declared before the view, so it is destroyed after it: members are destroyed in reverse
        // order of declaration.
        uitest::ThemeGuard themeGuard;
        OscilloscopeView view;
        // Running count of samples pushed so far. Each sample function gets this absolute index,
        // so a signal carries on across successive feed calls instead of restarting at zero.
        juce::int64 fed = 0;

        ScopeFixture()
        {
            // 362 × 250 gives the plot area (40, 24, 300, 200) that the layout test checks, so a
            // plot column is one pixel in every test that uses this fixture.
            view.setSize (362, 250);
            view.setVisible (true);
            view.setSampleRate (testRate);
            // One tick after the rate is set. The queue test likewise follows each setSampleRate
            // with a tick before it reads the capacities.
            view.timerCallback();
        }

        /** Pushes n samples (left = f(i), right = g(i) over the running sample count) in blocks,
            ticking after each; transport, when set, is given the block-end position first. */
        void feed (int n, std::function<float (juce::int64)> left, std::function<float (juce::int64)> right = {},
                   int block = 1024, std::function<void (juce::int64)> transport = {})
        {
            // Allocated once at full block size. The setSize below keeps that allocation
            // (avoidReallocating is true) when the last block of a feed is shorter.
            juce::AudioBuffer<float> buffer (2, block);
            while (n > 0)
            {
                // With n = 24000 and block = 2000 this gives twelve full blocks. With n = 512 and
                // the default 1024 it gives a single block of 512.
                const auto count = std::min (n, block);
                buffer.setSize (2, count, false, false, true);
                for (int i = 0; i < count; ++i)
                {
                    buffer.setSample (0, i, left (fed + i));
                    // Without a right-hand function both channels carry the same value, so mid
                    // equals the signal and side is zero.
                    buffer.setSample (1, i, right ? right (fed + i) : left (fed + i));
                }
                view.pushAudioBlock (buffer);
                fed += count;
                // The transport gets the block-end sample count after the push and before the
                // tick, so the tick sees a host position that matches the newest queued sample.
                if (transport)
                    transport (fed);
                view.timerCallback();
                n -= count;
            }
        }

        // Rises by 1e-5 per sample from 0.001 and wraps every 100000 samples. It is therefore
        // never zero and stays below about 1.001, so an unwritten position (0) tells apart from a
        // written one.
        static float ramp (juce::int64 i) { return (float) (i % 100000) * 1.0e-5f + 0.001f; }
    };

    // True when any pixel of column x has non-zero alpha. Used on the trace layer to tell drawn
    // columns from empty ones.
    bool columnHasPixels (const juce::Image& image, int x)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                return true;
        return false;
    }
}

//==============================================================================
TEST_F (ScopeFixture, WindowFollowsTempoAndDivision)
{
    // At the defaults the window is 500 ms, one beat at 120 bpm.
    EXPECT_FLOAT_EQ (view.getWindowMs(), 500.0f);
    feed (512, ramp);
    // 500 ms at 48 kHz is 24000 samples, which at one sample per position is 24000 positions.
    EXPECT_EQ (view.getTraceLength(), 24000);
    EXPECT_EQ (view.getSamplesPerPosition(), 1);

    // 10 bpm is raised to 20. A beat at 20 bpm lasts 3000 ms, and the window follows it.
    view.setBpm (10.0);
    EXPECT_DOUBLE_EQ (view.getBpm(), 20.0);
    EXPECT_FLOAT_EQ (view.getWindowMs(), 3000.0f);
    // Setting 120 and then 120.005 reads back exactly 120.0, and the NaN that follows leaves it
    // unchanged.
    view.setBpm (120.0);
    view.setBpm (120.005);
    EXPECT_DOUBLE_EQ (view.getBpm(), 120.0);
    view.setBpm (std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ (view.getBpm(), 120.0);

    // The division index is clamped to 0..7: -3 reads back as 0 and 12 as 7. The window is always
    // 500 ms times beatsPerDivision of the clamped index.
    for (const auto& [index, expected] : { std::pair { -3, 0 }, std::pair { 0, 0 }, std::pair { 7, 7 }, std::pair { 12, 7 } })
    {
        view.setTimeDivision (index);
        EXPECT_EQ (view.getTimeDivision(), expected);
        EXPECT_FLOAT_EQ (view.getWindowMs(), 500.0f * (float) OscilloscopeView::beatsPerDivision[(size_t) expected]);
    }
}

TEST_F (ScopeFixture, OffsetWrapsAndRotatesTheWindow)
{
    // 24000 samples whose value is their own index, in blocks of 2000, fill exactly one window.
    // Position i then holds value i.
    feed (24000, [] (juce::int64 i) { return (float) i; }, {}, 2000);
    ASSERT_EQ (view.getTraceLength(), 24000);
    // Mode 1 passes left and right through unchanged (0.75 and 0.25 in the split test), so trace A
    // is the ramp itself.
    view.setChannelMode (1);

    // Free running: position i holds sample i of the ramp once the window is full.
    ASSERT_FLOAT_EQ (view.getTraceA()[100], 100.0f);

    // 1.5 beats past 32 wrap to 1.5; half a beat at 120 bpm is 12000 positions of one beat.
    view.setTimeOffset (33.5);
    // Position 0 now shows sample 12000. The wrap point sits between positions 11999 (value 23999)
    // and 12000 (value 0).
    EXPECT_DOUBLE_EQ (view.getTimeOffset(), 1.5);
    EXPECT_FLOAT_EQ (view.getTraceA()[0], 12000.0f);
    EXPECT_FLOAT_EQ (view.getTraceA()[11999], 23999.0f);
    EXPECT_FLOAT_EQ (view.getTraceA()[12000], 0.0f);

    // -0.5 wraps to 31.5. That is 30 whole one-beat divisions past 1.5, so the rotation is the
    // same as at 1.5.
    view.setTimeOffset (-0.5);
    EXPECT_DOUBLE_EQ (view.getTimeOffset(), 31.5);
    EXPECT_FLOAT_EQ (view.getTraceA()[0], 12000.0f);  // 30 beats on: whole divisions, no rotation

    // A non-finite offset is 0: half a beat back, the ramp is where it began.
    view.setTimeOffset (std::numeric_limits<double>::infinity());
    // Infinity is stored as 0.0, undoing the rotation.
    EXPECT_DOUBLE_EQ (view.getTimeOffset(), 0.0);
    EXPECT_FLOAT_EQ (view.getTraceA()[100], 100.0f);
    // The high-water mark stays at the full 24000 after the offset changes.
    EXPECT_EQ (view.getHighWater(), 24000);
}

TEST_F (ScopeFixture, PlayingHostPlacesTheNewestSampleAtItsBeatPhase)
{
    // Every block reports the host playing at beat 4.25, so the newest sample is placed a quarter
    // of the way through the one-beat window.
    view.setChannelMode (1);
    const auto count = [] (juce::int64 i) { return (float) (i + 1); };
    feed (512, count, {}, 512, [this] (juce::int64) { view.setTransportInfo (4.25, true, 0.0, 0.0); });

    EXPECT_EQ (view.getWritePos(), 6000);  // a quarter of 24000
    // 512 samples with values 1..512 end at position 5999, so value 1 sits at 5999 - 511 = 5488.
    EXPECT_FLOAT_EQ (view.getTraceA()[5999], 512.0f);
    EXPECT_FLOAT_EQ (view.getTraceA()[5999 - 511], 1.0f);
    EXPECT_FLOAT_EQ (view.getTraceA()[5000], 0.0f);  // before the history began

    // 30 samples back is jitter: the cycle goes on.
    feed (512, count, {}, 512, [this] (juce::int64) { view.setTransportInfo (4.25 - 30.0 / 24000.0, true, 0.0, 0.0); });
    // A rewind of 30 samples (30 / 24000 of a beat) keeps the write position at 6000.
    EXPECT_EQ (view.getWritePos(), 6000);

    // 500 samples back starts a new cycle that ends where the host now is.
    feed (512, count, {}, 512, [this] (juce::int64) { view.setTransportInfo (4.25 - 500.0 / 24000.0, true, 0.0, 0.0); });
    // A rewind of 500 samples ends the new cycle at 6000 - 500 = 5500. By now 1536 samples have
    // been fed, so the newest is value 1536 and value 1 lies 1536 positions before the end: the
    // whole history was rewritten.
    EXPECT_NEAR (view.getWritePos(), 5500, 1);
    EXPECT_FLOAT_EQ (view.getTraceA()[(size_t) view.getWritePos() - 1], 1536.0f);
    EXPECT_FLOAT_EQ (view.getTraceA()[(size_t) view.getWritePos() - 1536], 1.0f);

    // Stopped after playing: the window holds.
    const auto held = view.getTraceA();
    // A stopped host at beat 9 while a constant 0.9 arrives leaves the trace equal to the copy
    // taken before.
    feed (512, [] (juce::int64) { return 0.9f; }, {}, 512,
          [this] (juce::int64) { view.setTransportInfo (9.0, false, 0.0, 0.0); });
    EXPECT_EQ (view.getTraceA(), held);
}

TEST_F (ScopeFixture, LongDivisionSpansTheWholeWindow)
{
    // 8 bars at 60 bpm and 48 kHz: 1,536,000 samples, two per position.
    view.setBpm (60.0);
    // Division 7 spans 32 beats. At 60 bpm that is 32 s, or 1,536,000 samples, which packs two
    // samples per position into 768000 positions.
    view.setTimeDivision (7);
    view.setChannelMode (1);

    const auto perBlock = 4800;
    // A short spike every 1000 samples, on the second sample of a pair.
    feed (24 * 48000, [] (juce::int64 i) { return i % 1000 == 1 ? -0.9f : 0.25f; }, {}, perBlock,
          [this] (juce::int64 total) { view.setTransportInfo ((double) total / 48000.0, true, 0.0, 0.0); });

    // The transport reports total / 48000 beats, which is seconds at 60 bpm. After 24 s of input
    // the host is at beat 24.
    EXPECT_EQ (view.getSamplesPerPosition(), 2);
    EXPECT_EQ (view.getTraceLength(), 768000);
    EXPECT_EQ (view.getWritePos(), 576000);  // beat 24 of 32: 75 % of the width
    EXPECT_FLOAT_EQ (view.getTraceA()[100], 0.25f);
    // The spike at sample 1001 pairs with sample 1000 into position 500, and -0.9 outweighs 0.25.
    // Position 501 holds samples 1002 and 1003, both 0.25.
    EXPECT_FLOAT_EQ (view.getTraceA()[500], -0.9f);  // the peak of the pair survives
    EXPECT_FLOAT_EQ (view.getTraceA()[501], 0.25f);
    EXPECT_FLOAT_EQ (view.getTraceA()[575999], 0.25f);
    EXPECT_FLOAT_EQ (view.getTraceA()[700000], 0.0f);

    // A new cycle rewrites from the history; positions older than the history are cleared.
    feed (perBlock, [] (juce::int64) { return 0.5f; }, {}, perBlock,
          [this] (juce::int64) { view.setTransportInfo (23.0, true, 0.0, 0.0); });
    // One more block with the host at beat 23 ends the cycle at 23 / 32 × 768000 = 552000.
    const auto end = view.getWritePos();
    ASSERT_EQ (end, 552000);
    EXPECT_FLOAT_EQ (view.getTraceA()[(size_t) end - 1], 0.5f);
    EXPECT_FLOAT_EQ (view.getTraceA()[10], 0.0f);
    // The boundary between cleared and rewritten positions lies at 27712, which is 524,288
    // positions or 1,048,576 samples before the end at 552000.
    EXPECT_FLOAT_EQ (view.getTraceA()[27711], 0.0f);
    EXPECT_NE (view.getTraceA()[27713], 0.0f);
}

TEST_F (ScopeFixture, LoopOutsideTheWindowPartIsBlanked)
{
    view.setChannelMode (1);

    // One-beat window, loop of half a beat from a quarter: positions 6000 .. 18000.
    const auto signal = [] (juce::int64 i) { return std::sin ((float) i * 0.05f) * 0.8f; };
    // At 120 bpm one beat is 24000 samples, so the reported beat advances in step with the input.
    // The last two values, 0.5 and 2.25, give the loop length of 12000 and start of 6000 asserted
    // below.
    const auto transport = [this] (juce::int64 total) { view.setTransportInfo (8.0 + (double) total / 24000.0, true, 0.5, 2.25); };
    feed (1000, signal, {}, 1000, transport);
    (void) uitest::render (view);
    // With the first 1000 samples in place and rendered, 22000 more arrive, 23000 in all.
    feed (22000, signal, {}, 1000, transport);
    EXPECT_EQ (view.getLoopLengthSamples(), 12000);
    EXPECT_EQ (view.getLoopStartPos(), 6000);

    const auto& image = view.getTraceImage();
    ASSERT_EQ (image.getWidth(), 300);
    // 24000 positions over 300 columns is 80 per column, so the loop's 6000..18000 covers columns
    // 75..225. Two columns either side of each edge, and at the layer's borders, are left
    // unchecked.
    for (int x = 2; x < 73; ++x)
        EXPECT_FALSE (columnHasPixels (image, x)) << x;
    for (int x = 77; x < 223; ++x)
        EXPECT_TRUE (columnHasPixels (image, x)) << x;
    for (int x = 227; x < 298; ++x)
        EXPECT_FALSE (columnHasPixels (image, x)) << x;
}

TEST (OscilloscopeSplit, ChannelModesAndTheTonalTransientStep)
{
    // The two floats carry mode 2's filter state from one call to the next. They are zeroed once
    // and shared by every call in this test.
    float state[2] {};
    float p = 0, s = 0;

    struct Case { int mode; float p, s; };
    // For left 0.75 and right 0.25: mode 0 gives the mid (0.5) and side (0.25); mode 1 gives left
    // and right; mode 3 gives 0.5 on both. Mode 9 behaves like mode 0.
    for (const auto& c : { Case { 0, 0.5f, 0.25f }, Case { 1, 0.75f, 0.25f }, Case { 3, 0.5f, 0.5f }, Case { 9, 0.5f, 0.25f } })
    {
        OscilloscopeView::splitChannels (0.75f, 0.25f, c.mode, state, p, s);
        EXPECT_FLOAT_EQ (p, c.p) << c.mode;
        EXPECT_FLOAT_EQ (s, c.s) << c.mode;
    }

    // Silence, then DC: first the transient trace carries it, then the tonal one takes over.
    for (int i = 0; i < 1000; ++i)
        OscilloscopeView::splitChannels (0.0f, 0.0f, 2, state, p, s);
    // After 1000 silent samples in mode 2, both outputs are exactly zero.
    EXPECT_EQ (p, 0.0f);
    EXPECT_EQ (s, 0.0f);

    // After 200 samples of DC 0.5, most of it is still in p, and p + s reproduces the input to
    // 1e-6.
    for (int i = 0; i < 200; ++i)
        OscilloscopeView::splitChannels (0.5f, 0.5f, 2, state, p, s);
    EXPECT_GT (p, 0.4f);
    EXPECT_NEAR (p + s, 0.5f, 1.0e-6f);

    // After 60,000 more samples the step has moved over: p is under 1e-3 and s is within 1e-3 of
    // 0.5.
    for (int i = 0; i < 60000; ++i)
        OscilloscopeView::splitChannels (0.5f, 0.5f, 2, state, p, s);
    EXPECT_LT (p, 1.0e-3f);
    EXPECT_NEAR (s, 0.5f, 1.0e-3f);
}

TEST (OscilloscopeSplit, NonFiniteSamplesCountAsSilence)
{
    float state[2] {};
    float p = 0, s = 0;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    // A NaN left with an infinite right gives exact zeros in all four modes, and the shared filter
    // state stays finite.
    for (int mode = 0; mode < 4; ++mode)
    {
        OscilloscopeView::splitChannels (nan, inf, mode, state, p, s);
        EXPECT_EQ (p, 0.0f);
        EXPECT_EQ (s, 0.0f);
    }
    EXPECT_TRUE (std::isfinite (state[0]) && std::isfinite (state[1]));
}

TEST_F (ScopeFixture, NonFiniteInputLeavesTracesAndHuesFinite)
{
    // Mode 2 is the tonal and transient split: trace A takes the transient part and trace B the
    // tonal part.
    view.setChannelMode (2);
    view.setSpectralColoring (true);
    (void) uitest::render (view);

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    // 2048 samples cycle through NaN, +inf and -inf. Then 24000 samples of a 0.5 sine follow,
    // enough to fill a one-beat window.
    feed (2048, [=] (juce::int64 i) { return i % 3 == 0 ? nan : (i % 3 == 1 ? inf : -inf); });
    feed (24000, [] (juce::int64 i) { return 0.5f * std::sin ((float) i * 0.1f); });

    // Every value of both traces and both centroid arrays must be finite, including positions
    // written during the non-finite run.
    for (const auto* v : { &view.getTraceA(), &view.getTraceB(), &view.getCentroidA(), &view.getCentroidB() })
        for (auto x : *v)
            ASSERT_TRUE (std::isfinite (x));

    // The envelopes recovered: a steady sine has moved to the tonal trace.
    const auto newest = (size_t) ((view.getWritePos() + view.getTraceLength() - 1) % view.getTraceLength());
    float tonal = 0, transient = 0;
    for (size_t i = newest - 200; i <= newest; ++i)
    {
        tonal = std::max (tonal, std::abs (view.getTraceB()[i]));
        transient = std::max (transient, std::abs (view.getTraceA()[i]));
    }
    // Over the last 201 positions the sine peaks above 0.3 in the tonal trace and stays under 0.1
    // in the transient trace.
    EXPECT_GT (tonal, 0.3f);
    EXPECT_LT (transient, 0.1f);

    (void) uitest::render (view);
}

TEST_F (ScopeFixture, ReferenceQueuedAfterATickIsKeptForTheNext)
{
    // Mode 1 is used for the reference too, so ghost A and B hold left and right just as the
    // traces do.
    view.setChannelMode (1);
    view.setGhostVisible (true);
    view.setGhostAvailable (true);

    const auto signal = [] (juce::int64 i) { return std::sin ((float) i * 0.013f) * 0.7f + 0.001f * (float) (i % 7); };
    juce::AudioBuffer<float> block (2, 2048);
    juce::int64 total = 0;

    // Left is the signal and right its negation. The shared counter advances, so successive blocks
    // continue the signal.
    const auto fill = [&]
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            block.setSample (0, i, signal (total + i));
            block.setSample (1, i, -signal (total + i));
        }
        total += block.getNumSamples();
    };

    // Host blocks longer than a tick: the reference of each block lands after the tick that
    // read its live samples, and the ticks in between have no live samples.
    for (int b = 0; b < 8; ++b)
    {
        // Each 2048-sample block is pushed, the host position reported and a tick run before the
        // matching reference block is queued. A second tick then finds reference samples but no
        // live ones.
        fill();
        view.pushAudioBlock (block);
        view.setTransportInfo (4.0 + (double) total / 24000.0, true, 0.0, 0.0);
        view.timerCallback();
        view.pushGhostBlock (block);
        view.timerCallback();
    }

    // The host jumps back: a new cycle is rewritten from both histories.
    fill();
    view.pushAudioBlock (block);
    view.setTransportInfo (4.5, true, 0.0, 0.0);
    view.pushGhostBlock (block);
    view.timerCallback();

    const auto end = view.getWritePos();
    // Half a beat into the one-beat window is position 12000.
    ASSERT_EQ (end, 12000);
    for (int i = 0; i < end; ++i)
    {
        // The same signal fed both queues, so after the rewrite the ghost must equal the trace at
        // every position up to the end of the cycle.
        ASSERT_FLOAT_EQ (view.getGhostA()[(size_t) i], view.getTraceA()[(size_t) i]) << i;
        ASSERT_FLOAT_EQ (view.getGhostB()[(size_t) i], view.getTraceB()[(size_t) i]) << i;
    }
}

TEST_F (ScopeFixture, HiddenOrFrozenViewDropsTheReferenceQueue)
{
    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    view.pushGhostBlock (block);
    view.timerCallback();
    // After a tick the 256 queued reference samples are all still in the queue: write minus read
    // is 256.
    EXPECT_EQ (view.getGhostFifo().getWriteIndex() - view.getGhostFifo().getReadIndex(), 256);

    view.setFrozen (true);
    view.timerCallback();
    // Freezing and ticking moves the read index up to the write index, emptying the queue.
    EXPECT_EQ (view.getGhostFifo().getWriteIndex(), view.getGhostFifo().getReadIndex());
}

TEST_F (ScopeFixture, QueuesHoldATenthOfASecondAtTheCurrentRate)
{
    // At 48 kHz the capacity is 8192, which is more than a tenth of a second (4800 samples).
    EXPECT_EQ (view.getFifo().getCapacity(), 8192);
    EXPECT_EQ (view.getGhostFifo().getCapacity(), 8192);

    view.setSampleRate (768000.0);
    view.timerCallback();
    // At 768 kHz it is exactly a tenth: 768000 / 10 = 76800. The tick after setSampleRate precedes
    // the check.
    EXPECT_EQ (view.getFifo().getCapacity(), 76800);
    EXPECT_EQ (view.getGhostFifo().getCapacity(), 76800);

    // A late tick at 768 kHz loses nothing.
    juce::AudioBuffer<float> block (2, 40000);
    // A block of 40000 fits within 76800, so both write indices advance by the whole block with no
    // tick in between.
    block.clear();
    view.pushAudioBlock (block);
    view.pushGhostBlock (block);
    EXPECT_EQ (view.getFifo().getWriteIndex(), 40000);
    EXPECT_EQ (view.getGhostFifo().getWriteIndex(), 40000);

    view.setSampleRate (48000.0);
    view.timerCallback();
    // Back at 48 kHz, after a tick, the capacity returns to 8192.
    EXPECT_EQ (view.getFifo().getCapacity(), 8192);
}

//==============================================================================
TEST (OscilloscopeDrawOrder, SettingGivesThreeDistinctLayersOrTheDefault)
{
    struct Case { const char* setting; std::vector<int> order; };
    // Results from the cases: "1,2,0,3,4" keeps 1,2,0. "", "2,0" and "0,1,2,2" give the default or
    // 0,1,2. "x,2,1" gives 0,2,1. Spaces around the numbers are accepted.
    for (const auto& c : { Case { "1,2,0,3,4", { 1, 2, 0 } }, Case { "", { 0, 1, 2 } }, Case { "2,0,1", { 2, 0, 1 } },
                           Case { "2,0", { 0, 1, 2 } }, Case { "0,1,2,2", { 0, 1, 2 } }, Case { "x,2,1", { 0, 2, 1 } },
                           Case { " 2 , 1 ,0", { 2, 1, 0 } } })
        EXPECT_EQ (OscilloscopeView::parseDrawOrder (c.setting), c.order) << c.setting;

    // The settings are written in an inner scope, so the ScopedSettings object is gone before the
    // view is built. The new view's traceOrder then shows that it read curveDrawOrder.
    tessaron::test::TempHome home;
    {
        ScopedSettings settings;
        ASSERT_TRUE (settings);
        settings->setValue ("curveDrawOrder", "2,0,1");
    }
    OscilloscopeView view;
    EXPECT_EQ (view.traceOrder, (std::vector<int> { 2, 0, 1 }));
    // drawOrder has the same address as traceOrder: one refers to the other.
    EXPECT_EQ (&view.drawOrder, &view.traceOrder);
}

TEST (OscilloscopeLayout, PlotLevelLabelsAndReadouts)
{
    OscilloscopeView view;
    view.setSize (362, 250);
    // On 362 × 250 the plot starts at (40, 24) and is 300 × 200: 40 px on the left, 22 on the
    // right, 24 on top and 26 below.
    EXPECT_EQ (view.getPlotArea(), juce::Rectangle<float> (40.0f, 24.0f, 300.0f, 200.0f));

    view.setSize (50, 30);
    // When the view is too small the plot keeps its origin and gets zero size.
    EXPECT_EQ (view.getPlotArea(), juce::Rectangle<float> (40.0f, 24.0f, 0.0f, 0.0f));
    view.setSize (362, 250);

    std::vector<juce::String> labels;
    for (auto value : { 1.0f, 0.5f, 0.0f, -0.5f, -1.0f })
        labels.push_back (OscilloscopeView::levelLabel (value, 0.75f));
    // Each label is value / 0.75: 1 / 0.75 = 1.333… reads "1.33" and 0.5 / 0.75 = 0.666… reads
    // "0.67". Zero reads "0".
    EXPECT_EQ (labels, (std::vector<juce::String> { "1.33", "0.67", "0", "-0.67", "-1.33" }));

    view.setVerticalScale (1.0f);
    // At scale 1, y 124 is the plot centre (24 + 100), giving 0, and the top row y 24 gives 1.
    EXPECT_FLOAT_EQ (view.cursorValueAt (124.0f), 0.0f);
    EXPECT_FLOAT_EQ (view.cursorValueAt (24.0f), 1.0f);
    // Gain in decibels is 20·log10: 0 reads "-inf dB" and 2 reads "+6.0 dB" (6.02 rounded).
    EXPECT_EQ (OscilloscopeView::readoutDb (0.0f), "-inf dB");
    EXPECT_EQ (OscilloscopeView::readoutValue (0.0f), "0.000");
    EXPECT_EQ (OscilloscopeView::readoutDb (1.0f), "0.0 dB");
    EXPECT_EQ (OscilloscopeView::readoutValue (1.0f), "1.000");
    EXPECT_EQ (OscilloscopeView::readoutDb (2.0f), "+6.0 dB");
    EXPECT_EQ (OscilloscopeView::readoutValue (-0.5f), "-0.500");

    view.setVerticalScale (0.01f);
    // The vertical scale is clamped to 0.1..5.
    EXPECT_FLOAT_EQ (view.getVerticalScale(), 0.1f);
    view.setVerticalScale (9.0f);
    EXPECT_FLOAT_EQ (view.getVerticalScale(), 5.0f);

    view.setSplitView (true);
    view.setVerticalScale (1.0f);
    // Split, each lane is 100 px: the upper lane spans y 24..124 and the lower 124..224. In the
    // upper lane, y 123 is 49 px below its centre at 74, so at 50 px per unit it reads -49 / 50 =
    // -0.98.
    EXPECT_FLOAT_EQ (view.cursorValueAt (24.0f + 150.0f), 0.0f);   // centre of the lower lane
    EXPECT_FLOAT_EQ (view.cursorValueAt (24.0f + 100.0f), 1.0f);   // top of the lower lane
    EXPECT_FLOAT_EQ (view.cursorValueAt (24.0f + 99.0f), -0.98f);  // bottom of the upper lane
}

TEST (OscilloscopeLayout, OffsetLabel)
{
    OscilloscopeView view;
    EXPECT_EQ (view.offsetLabel(), "");
    view.setTimeOffset (0.5);
    // Half a beat at 120 bpm is 250 ms. A tenth of a beat, 50 ms, is shown with one decimal.
    EXPECT_EQ (view.offsetLabel(), "Offset 250 ms");
    view.setTimeOffset (0.1);
    EXPECT_EQ (view.offsetLabel(), "Offset 50.0 ms");
    // With a one-beat division, three beats leaves no fraction to show, so the label is empty.
    view.setTimeOffset (3.0);  // a whole number of one-beat divisions
    EXPECT_EQ (view.offsetLabel(), "");
}

TEST (OscilloscopeMouse, WheelZoomsAroundThePointer)
{
    OscilloscopeView view;
    view.setSize (362, 250);

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;
    // x 190 is the plot middle. The first step zooms to 3, and the scroll of 1/3 keeps the middle
    // under the pointer: 0.5 - 0.5 / 3 = 1/3.
    view.mouseWheelMove (uitest::mouseEvent (view, { 190.0f, 124.0f }), wheel);
    EXPECT_FLOAT_EQ (view.getZoom(), 3.0f);
    EXPECT_NEAR (view.getScroll(), 1.0f / 3.0f, 1.0e-6f);

    wheel.deltaY = 100.0f;
    view.mouseWheelMove (uitest::mouseEvent (view, { 40.0f, 124.0f }), wheel);
    // A large wheel delta stops at the zoom limit of 32. The opposite delta returns to 1 with a
    // scroll of 0.
    EXPECT_FLOAT_EQ (view.getZoom(), 32.0f);
    wheel.deltaY = -100.0f;
    view.mouseWheelMove (uitest::mouseEvent (view, { 40.0f, 124.0f }), wheel);
    EXPECT_FLOAT_EQ (view.getZoom(), 1.0f);
    EXPECT_FLOAT_EQ (view.getScroll(), 0.0f);

    // Outside the plot the wheel does nothing; at zoom 1 a plain drag does nothing either.
    wheel.deltaY = 1.0f;
    // x 10 lies left of the plot, which starts at 40.
    view.mouseWheelMove (uitest::mouseEvent (view, { 10.0f, 124.0f }), wheel);
    EXPECT_FLOAT_EQ (view.getZoom(), 1.0f);
    view.mouseDown (uitest::mouseEvent (view, { 100.0f, 100.0f }, juce::ModifierKeys::leftButtonModifier));
    view.mouseDrag (uitest::mouseEvent (view, { 200.0f, 100.0f }, juce::ModifierKeys::leftButtonModifier));
    view.mouseUp (uitest::mouseEvent (view, { 200.0f, 100.0f }));
    EXPECT_FLOAT_EQ (view.getScroll(), 0.0f);
}

TEST (OscilloscopeMouse, AltClickSetsTheStartAndAltDoubleClickResetsIt)
{
    OscilloscopeView view;
    view.setSize (362, 250);

    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    // Plot x 75 is a quarter of 300 px, which in a one-beat window is a quarter beat.
    uitest::click (view, { 40.0f + 75.0f, 100.0f }, { 40.0f + 75.0f, 100.0f }, alt);
    EXPECT_DOUBLE_EQ (view.getTimeOffset(), 0.25);

    view.mouseDoubleClick (uitest::mouseEvent (view, { 150.0f, 100.0f }, alt));
    EXPECT_DOUBLE_EQ (view.getTimeOffset(), 0.0);

    // Alt-drag slides the start: a quarter of the plot to the left is a quarter beat later.
    const auto pressed = alt.withFlags (juce::ModifierKeys::leftButtonModifier);
    // Starting from 0, an Alt-drag 75 px to the left (a quarter of the plot) adds a quarter beat.
    view.mouseDown (uitest::mouseEvent (view, { 200.0f, 100.0f }, pressed));
    view.mouseDrag (uitest::mouseEvent (view, { 125.0f, 100.0f }, pressed));
    view.mouseUp (uitest::mouseEvent (view, { 125.0f, 100.0f }, alt));
    EXPECT_NEAR (view.getTimeOffset(), 0.25, 1.0e-9);
}

TEST (OscilloscopeMouse, ScrollbarJumpsAndDrags)
{
    OscilloscopeView view;
    view.setSize (362, 250);

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.5f;  // zoom 4
    // The wheel at the plot's left edge zooms to 4 and leaves the scroll at 0.
    view.mouseWheelMove (uitest::mouseEvent (view, { 40.0f, 124.0f }), wheel);
    ASSERT_FLOAT_EQ (view.getZoom(), 4.0f);
    ASSERT_FLOAT_EQ (view.getScroll(), 0.0f);

    // Track 298 wide from x 41, thumb 74.5: a press at the far end jumps to the end.
    const auto y = 224.0f - 4.0f;
    // y 220 is 4 px above the plot bottom (224), on the scrollbar. At zoom 4 the scroll ranges
    // over 0..0.75 across 298 - 74.5 = 223.5 px of thumb travel.
    view.mouseDown (uitest::mouseEvent (view, { 338.0f, y }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_FLOAT_EQ (view.getScroll(), 0.75f);
    // 223.5 / 3 = 74.5 px to the left, a third of the travel, moves the scroll back by 0.25.
    view.mouseDrag (uitest::mouseEvent (view, { 338.0f - 223.5f / 3.0f, y }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_NEAR (view.getScroll(), 0.5f, 1.0e-5f);
    view.mouseUp (uitest::mouseEvent (view, { 100.0f, y }));

    // Panning with the plot: dragging right shows earlier time.
    view.mouseDown (uitest::mouseEvent (view, { 200.0f, 100.0f }, juce::ModifierKeys::leftButtonModifier));
    view.mouseDrag (uitest::mouseEvent (view, { 260.0f, 100.0f }, juce::ModifierKeys::leftButtonModifier));
    // 60 px is a fifth of the plot, and at zoom 4 the plot shows a quarter of the window, so the
    // scroll falls by 0.05.
    EXPECT_NEAR (view.getScroll(), 0.5f - 60.0f / 300.0f / 4.0f, 1.0e-5f);
    view.mouseUp (uitest::mouseEvent (view, { 260.0f, 100.0f }));
}

TEST (OscilloscopeMouse, HintsFollowTheAltKey)
{
    HintManager hints;
    OscilloscopeView view;
    view.setSize (362, 250);
    // Hints go to this manager. Entering pushes content chosen by the Alt key, and leaving
    // restores the manager's default.
    view.setHintManager (&hints);

    view.mouseEnter (uitest::mouseEvent (view, { 100.0f, 100.0f }));
    // Entering without Alt shows the split, zoom and offset keys.
    EXPECT_EQ (hints.getTop().gesture, "KEY | SCROLL");
    EXPECT_EQ (hints.getTop().text, "X: Split  |  Wheel: Zoom  |  Alt: Offset");

    // Entering again with Alt held replaces it with the offset gestures.
    view.mouseEnter (uitest::mouseEvent (view, { 100.0f, 100.0f }, juce::ModifierKeys::altModifier));
    EXPECT_EQ (hints.getTop().gesture, "CLICK | DRAG");
    EXPECT_EQ (hints.getTop().text, "Click: Set start  |  Drag: Slide  |  Dbl: Reset");

    view.mouseExit (uitest::mouseEvent (view, { 400.0f, 100.0f }));
    EXPECT_EQ (hints.getTop().gesture, hints.defaultContent.gesture);
}

TEST_F (ScopeFixture, ZoomedFarInEveryColumnHoldsTrace)
{
    // 1/16 at 120 bpm: 125 ms, 6000 positions; at zoom 32 fewer positions than columns.
    view.setTimeDivision (0);
    view.setChannelMode (1);
    // Mode 1 with the secondary trace hidden leaves only the primary trace in the layer.
    view.setSecondaryVisible (false);
    view.setVerticalScale (1.0f);
    // The 0.1 offset keeps the sine off the zero line, and 6000 samples fill the 1/16 window once.
    feed (6000, [] (juce::int64 i) { return 0.6f * std::sin ((float) i * 0.02f) + 0.1f; });

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 100.0f;
    // At zoom 32 the plot shows 6000 / 32 = 187.5 positions across 300 columns.
    view.mouseWheelMove (uitest::mouseEvent (view, { 190.0f, 124.0f }), wheel);
    ASSERT_FLOAT_EQ (view.getZoom(), 32.0f);

    const auto image = uitest::render (view);
    const auto& traces = view.getTraceImage();
    ASSERT_EQ (traces.getWidth(), 300);
    // Every one of the 300 trace-layer columns must hold some pixel, even where two columns share
    // a single position.
    for (int x = 0; x < traces.getWidth(); ++x)
        ASSERT_TRUE (columnHasPixels (traces, x)) << x;

    // Nothing non-finite reached the plot: every plot column of the view shows the trace colour.
    int tinted = 0;
    // Columns 41..338 lie inside the plot. More than 290 of these 298 must contain a pixel within
    // 60 of the primary colour.
    for (int x = 41; x < 339; ++x)
        tinted += uitest::countPixels (image, view.primaryColour, 60, { x, 24, 1, 200 }) > 0 ? 1 : 0;
    EXPECT_GT (tinted, 290);
}

//==============================================================================
namespace
{
    /** The envelope as a polygon through the column middles, filled, then filled again grown by
        half a pixel: how the trace layer drew its envelopes before they became column runs. The
        runs must give the same picture. */
    void fillEnvelopePolygon (juce::Image& layer, int c0, const float* top, const float* bottom, int count, juce::Colour colour)
    {
        juce::Graphics g (layer);
        // The clip confines both fills to columns c0..c0 + count, so the half-pixel growth cannot
        // reach past the run horizontally.
        g.reduceClipRegion (c0, 0, count, layer.getHeight());
        g.setColour (colour);

        for (const auto grow : { 0.0f, 0.5f })
        {
            juce::Path path;
            // The outline starts at the run's left edge, passes through each column middle (x +
            // 0.5) along the top, reaches the right edge, returns along the bottom and closes at
            // the left edge. The ends hold the first and last values.
            path.startNewSubPath ((float) c0, top[0] - grow);
            for (int i = 0; i < count; ++i)
                path.lineTo ((float) (c0 + i) + 0.5f, top[i] - grow);
            path.lineTo ((float) (c0 + count), top[count - 1] - grow);
            path.lineTo ((float) (c0 + count), bottom[count - 1] + grow);
            for (int i = count; i-- > 0;)
                path.lineTo ((float) (c0 + i) + 0.5f, bottom[i] + grow);
            path.lineTo ((float) c0, bottom[0] + grow);
            path.closeSubPath();
            g.fillPath (path);
        }
    }

    struct PolygonScope : OscilloscopeView
    {
        // The only override replaces fillEnvelope with the polygon reference, so rendering this
        // subclass beside a plain view isolates the envelope fill.
        void fillEnvelope (juce::Image& layer, int c0, const float* top, const float* bottom, int count, juce::Colour colour) override
        {
            fillEnvelopePolygon (layer, c0, top, bottom, count, colour);
        }
    };

    /** Pixels of the area (all of the image when empty) where some channel differs from the reference's by more than 2 levels. */
    int pixelsApart (const juce::Image& image, const juce::Image& reference, juce::Rectangle<int> area = {})
    {
        // Differing sizes return the largest int, which drives the share far below any threshold.
        if (image.getBounds() != reference.getBounds())
            return std::numeric_limits<int>::max();

        // An empty area means the whole image; any other area is clipped to the image bounds.
        area = area.isEmpty() ? image.getBounds() : area.getIntersection (image.getBounds());
        const juce::Image::BitmapData a (image, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (reference, juce::Image::BitmapData::readOnly);
        int apart = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto* p = a.getPixelPointer (x, y);
                const auto* q = b.getPixelPointer (x, y);
                // A pixel counts once when any of its four bytes differs by more than 2; the break
                // stops further channels adding to it.
                for (int c = 0; c < 4; ++c)
                    if (std::abs (p[c] - q[c]) > 2)
                    {
                        ++apart;
                        break;
                    }
            }

        return apart;
    }

    /** Share of pixels whose four channels all lie within 2 levels of the reference's. */
    double shareWithinTwoLevels (const juce::Image& image, const juce::Image& reference)
    {
        // Example: 60 differing pixels of 300 × 200 give 1 - 60 / 60000 = 0.999.
        return 1.0 - (double) pixelsApart (image, reference) / ((double) image.getWidth() * image.getHeight());
    }
}

TEST (OscilloscopeEnvelope, ColumnRunsMatchThePolygonFill)
{
    constexpr int width = 300, height = 200;
    // The fixed seed makes the noise and edge cases the same on every run.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> uniform (0.0f, 1.0f);

    struct Case
    {
        const char* name;
        std::function<std::pair<float, float> (int)> column;  // top and bottom of column x
    };

    const auto sine = [] (float x) { return 100.0f - 90.0f * std::sin (x * 0.04f) + 5.0f * std::sin (x * 0.9f); };
    // In every case each column's bottom is at least its top plus 1, so no column is empty. "Fewer
    // positions" holds each value for 9 columns (x / 9 with integer division). "Flat line"
    // straddles rows 80 and 81.
    const Case cases[] {
        { "steep waveform", [&] (int x) { const auto a = sine ((float) x), b = sine ((float) x + 1.0f);
                                           return std::pair { std::min (a, b), std::max (std::max (a, b), std::min (a, b) + 1.0f) }; } },
        { "noise", [&] (int) { const auto a = uniform (random) * height, b = uniform (random) * height;
                               return std::pair { std::min (a, b), std::max (std::max (a, b), std::min (a, b) + 1.0f) }; } },
        { "fewer positions than columns", [] (int x) { const auto v = 100.0f + 70.0f * std::sin ((float) (x / 9) * 0.7f);
                                                        return std::pair { v, v + 1.0f }; } },
        { "flat line between rows", [] (int) { return std::pair { 80.3f, 81.3f }; } },
        { "held at the layer's edges", [&] (int x) { return x % 40 < 20 ? std::pair { 0.0f, (float) height } : std::pair { 0.0f, 60.0f + uniform (random) }; } },
    };

    // Opaque, the reference's translucent colour, and translucent over a trace drawn before.
    const juce::Colour colours[] { juce::Colour (0xff40e070), juce::Colour (0xff9098a0).withAlpha (0.45f), juce::Colour (0xffe0c040).withAlpha (0.7f) };

    for (const auto& c : cases)
    {
        std::vector<float> top, bottom;
        // 260 columns starting at column 17 end at 277, inside the 300-wide layer.
        for (int x = 0; x < 260; ++x)
        {
            const auto [t, b] = c.column (x);
            top.push_back (t);
            bottom.push_back (b);
        }

        juce::Image runs (juce::Image::ARGB, width, height, true), polygon (juce::Image::ARGB, width, height, true);

        // From column 17, so the run starts mid-layer; the last colour goes over the first two.
        for (const auto& colour : colours)
        {
            // The third colour is moved up 12 px so it partly overlaps the first two. The clamps
            // keep the top at 0 or below it and the bottom at least 1 px below the top.
            const auto shift = colour == colours[2] ? 12.0f : 0.0f;
            std::vector<float> t (top), b (bottom);
            for (size_t i = 0; i < t.size(); ++i)
            {
                t[i] = std::max (0.0f, t[i] - shift);
                b[i] = std::max (t[i] + 1.0f, b[i] - shift);
            }
            // The same columns and colours go through the column-run fill under test and through
            // the polygon reference, each on its own transparent image.
            fillEnvelopeColumns (runs, 17, t.data(), b.data(), (int) t.size(), colour);
            fillEnvelopePolygon (polygon, 17, t.data(), b.data(), (int) t.size(), colour);
        }

        // At least 99.9 % of pixels must agree within two levels. The two counts show that some
        // pixels stay transparent and that not every pixel does.
        EXPECT_GE (shareWithinTwoLevels (runs, polygon), 0.999) << c.name;
        EXPECT_GT (uitest::countPixels (runs, juce::Colours::transparentBlack, 0), 0) << c.name;
        EXPECT_LT (uitest::countPixels (runs, juce::Colours::transparentBlack, 0), width * height) << c.name;
    }
}

TEST (OscilloscopeEnvelope, ViewMatchesThePolygonFillAtEveryScale)
{
    uitest::ThemeGuard themeGuard;

    /** A view 362 × 250 in a parent that scales it, as the editor's UI scale and a dense display do. */
    struct Shown
    {
        juce::Component parent;
        OscilloscopeView& view;

        // The parent is the scaled size rounded up, and the view keeps its own 362 × 250 bounds
        // under a scale transform. The closing tick matches the fixture's.
        Shown (OscilloscopeView& v, float scale) : view (v)
        {
            parent.setSize ((int) std::ceil (362.0f * scale), (int) std::ceil (250.0f * scale));
            parent.addAndMakeVisible (view);
            view.setBounds (0, 0, 362, 250);
            view.setTransform (juce::AffineTransform::scale (scale));
            view.setSampleRate (testRate);
            view.setChannelMode (0);
            view.setGhostVisible (true);
            view.setGhostAvailable (true);
            view.timerCallback();
        }
    };

    struct Case { bool split; float wheel; };
    // The four scales are 1, 1.5, 2 and 3. Each is tried plain, split, and zoomed by a wheel step
    // of 3.5.
    for (const auto uiScale : { 1.0f, 1.5f })
        for (const auto displayScale : { 1.0f, 2.0f })
            for (const auto c : { Case { false, 0.0f }, Case { true, 0.0f }, Case { false, 3.5f } })
            {
                const auto scale = uiScale * displayScale;
                OscilloscopeView spans;
                PolygonScope polygon;
                Shown a (spans, scale), b (polygon, scale);
                juce::AudioBuffer<float> block (2, 1000), reference (2, 1000);

                // 30 blocks of 1000 samples, more than one 24000-sample window. The reference is a
                // different sine, and each view receives identical data, so only the fill differs.
                for (int n = 0; n < 30; ++n)
                {
                    for (int i = 0; i < 1000; ++i)
                    {
                        const auto t = (float) (n * 1000 + i) / (float) testRate;
                        block.setSample (0, i, 0.5f * std::sin (345.6f * t) + 0.1f * std::sin (9000.0f * t));
                        block.setSample (1, i, 0.3f * std::sin (518.4f * t + 0.7f));
                        reference.setSample (0, i, 0.6f * std::sin (100.5f * t));
                        reference.setSample (1, i, 0.25f * std::sin (100.5f * t));
                    }

                    for (auto* v : { &a.view, &b.view })
                    {
                        v->pushAudioBlock (block);
                        v->pushGhostBlock (reference);
                        v->timerCallback();
                    }
                }

                for (auto* v : { &a.view, &b.view })
                {
                    v->setSplitView (c.split);
                    juce::MouseWheelDetails wheel {};
                    wheel.deltaY = c.wheel;
                    // The wheel is only sent for the zoomed case, at x 100 inside the plot.
                    if (c.wheel > 0.0f)
                        v->mouseWheelMove (uitest::mouseEvent (*v, { 100.0f, 124.0f }), wheel);
                }

                const auto image = uitest::render (a.parent);
                const auto expected = uitest::render (b.parent);
                const auto label = juce::String ("scale ") + juce::String (scale) + (c.split ? " split" : "") + " zoom " + juce::String (a.view.getZoom());
                // The trace layer is sized in device pixels: 300 × scale rounded, for example 900
                // at scale 3.
                ASSERT_EQ (a.view.getTraceImage().getWidth(), juce::roundToInt (300.0f * scale)) << label;
                EXPECT_GE (shareWithinTwoLevels (image, expected), 0.999) << label;
                // More than 1000 pixels near the primary colour show the comparison is of drawn
                // traces, not of two empty plots.
                EXPECT_GT (uitest::countPixels (image, a.view.primaryColour, 40), 1000) << label;
            }
}

//==============================================================================
namespace
{
    /** The view's background with the given labels drawn in the grid's label font and colour. */
    juce::Image labelsAlone (const OscilloscopeView& view, std::initializer_list<std::pair<juce::String, juce::Rectangle<float>>> labels,
                             juce::Justification justification)
    {
        // The background plus only the given labels, drawn with the same font, colour and
        // justification as the grid. Comparing a strip of a render against it shows exactly which
        // labels were drawn there.
        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (Theme::windowBackground));
        g.setFont (lightFont (12.0f));
        g.setColour (juce::Colour (Theme::olive));
        for (const auto& [text, box] : labels)
            g.drawText (text, box, justification, false);
        return image;
    }
}

TEST (OscilloscopeLabels, SplitSeamShowsOneLabel)
{
    uitest::ThemeGuard themeGuard;
    OscilloscopeView view;
    view.setSize (362, 250);
    view.setSplitView (true);

    // The upper lane's bottom and the lower lane's top meet at y 124: one "-1.33", not "1.33" printed over it.
    const auto image = uitest::render (view);
    // Both lanes' labels would land on y 124: "-1.33" for the upper lane's bottom and "1.33" for
    // the lower lane's top. The box 118..130 is centred there and right-aligned to end at x 36.
    const auto expected = labelsAlone (view, { { "-1.33", { 0.0f, 118.0f, 36.0f, 12.0f } } }, juce::Justification::centredRight);
    const juce::Rectangle<int> seam (0, 112, 40, 24);
    EXPECT_GT (uitest::countPixels (expected, juce::Colour (Theme::windowBackground), 8, seam), 0);
    // The expected strip must differ from the background in at least 20 pixels, so the exact match
    // below tests real text.
    EXPECT_LT (uitest::countPixels (expected, juce::Colour (Theme::windowBackground), 8, seam), seam.getWidth() * seam.getHeight() - 20);
    EXPECT_EQ (pixelsApart (image, expected, seam), 0);

    // The other level lines keep their labels.
    const auto top = labelsAlone (view, { { "1.33", { 0.0f, 18.0f, 36.0f, 12.0f } }, { "0", { 0.0f, 68.0f, 36.0f, 12.0f } } },
                                  juce::Justification::centredRight);
    // Rows 14..86 hold the upper lane's "1.33" at y 24 and its "0" at its centre, y 74.
    EXPECT_EQ (pixelsApart (image, top, { 0, 14, 40, 72 }), 0);
}

TEST (OscilloscopeLabels, TimeLabelsAtHighZoomKeepTheirPrecision)
{
    uitest::ThemeGuard themeGuard;
    OscilloscopeView view;
    view.setSize (362, 250);

    // A one-beat window of 500 ms, zoomed 32 times around an eighth of the plot: 60.5 to 76.2 ms.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 100.0f;
    // Plot x 37.5 is an eighth of 300 px, or 62.5 ms. At zoom 32 the view shows 500 / 32 = 15.625
    // ms with 62.5 ms an eighth of the way in: 60.55 to 76.17 ms.
    view.mouseWheelMove (uitest::mouseEvent (view, { 40.0f + 37.5f, 124.0f }), wheel);
    ASSERT_FLOAT_EQ (view.getZoom(), 32.0f);

    const auto image = uitest::render (view);
    // Labels are 7.8125 ms apart, so 70.3125 ms keeps two decimals as "70.31ms". The two sit about
    // 150 px apart.
    const auto expected = labelsAlone (view, { { "62.5ms", { 77.0f - 40.0f, 226.0f, 80.0f, 14.0f } },
                                               { "70.31ms", { 227.0f - 40.0f, 226.0f, 80.0f, 14.0f } } },
                                       juce::Justification::centred);
    const juce::Rectangle<int> strip (40, 226, 322, 14);  // under the plot, right of the level labels
    EXPECT_EQ (pixelsApart (image, expected, strip), 0);
}

// Labels 100 ms or more apart read in whole milliseconds below a second and in seconds with one
// decimal from there; closer ones take the decimals their spacing needs.
TEST (OscilloscopeLabels, TimeLabelTextFollowsTheSpacing)
{
    struct Case { float ms, spacing; const char* text; };
    const auto third = 2000.0f / 3.0f;
    // From the cases: 666.67 reads "666ms", dropping the fraction. 1031.25 at a spacing of 31.25
    // reads "1.031s". A value a hair under 300 still reads "300ms".
    for (const auto& c : { Case { 125.0f, 125.0f, "125ms" }, Case { 0.0f, 125.0f, "0ms" }, Case { 62.5f, 62.5f, "62.5ms" },
                           Case { 125.0f, 62.5f, "125ms" }, Case { 62.5f, 7.8125f, "62.5ms" }, Case { 54.6875f, 7.8125f, "54.69ms" },
                           Case { 1000.0f, 250.0f, "1.0s" }, Case { 1200.0f, 100.0f, "1.2s" }, Case { 4000.0f, 4000.0f, "4.0s" },
                           Case { 1500.0f, 500.0f, "1.5s" }, Case { 0.2343f, 0.234375f, "0.23ms" },
                           Case { third, third, "666ms" }, Case { 2.0f * third, third, "1.3s" }, Case { 3.0f * third, third, "2.0s" },
                           Case { 4.0f * third, third, "2.7s" }, Case { 300.0f * (1.0f - 1.0e-7f), 100.0f, "300ms" },
                           Case { 1031.25f, 31.25f, "1.031s" } })
        EXPECT_EQ (OscilloscopeView::timeLabel (c.ms, c.spacing), juce::String (c.text)) << c.ms << " / " << c.spacing;
}

TEST (OscilloscopeLabels, FourBeatsAt90BpmReadInMillisecondsThenSeconds)
{
    uitest::ThemeGuard themeGuard;
    OscilloscopeView view;
    view.setSize (362, 250);
    view.setBpm (90.0);
    view.setTimeDivision (4);
    // A beat at 90 bpm is 666.67 ms, so four beats make 2666.67 ms.
    ASSERT_NEAR (view.getWindowMs(), 2666.67f, 0.01f);

    // Every other major line of the 300 px plot, 75 px apart from x 40.
    const auto image = uitest::render (view);
    uitest::savePng (image, "oscilloscope-labels-90bpm-4beats", 2);
    // Each box is 80 px wide and centred on its line's x. A quarter of 300 px is 666.67 ms, giving
    // the labels 0, 666, 1.3, 2.0 and 2.7.
    const auto box = [] (float x) { return juce::Rectangle<float> (x - 40.0f, 226.0f, 80.0f, 14.0f); };
    const auto expected = labelsAlone (view, { { "0ms", box (40.0f) }, { "666ms", box (115.0f) }, { "1.3s", box (190.0f) },
                                               { "2.0s", box (265.0f) }, { "2.7s", box (340.0f) } },
                                       juce::Justification::centred);
    const juce::Rectangle<int> strip (40, 226, 322, 14);
    // The strip under the plot must match the expected labels exactly, with no pixel differing by
    // more than two levels.
    EXPECT_EQ (pixelsApart (image, expected, strip), 0);
}
