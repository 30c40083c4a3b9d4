/*
 * Component tests drive a waterfall view by hand at 1000 × 600. Each tick pushes a stereo sine
 * block, calls the timer callback directly, then measures how many rows the live ring gained. The
 * cases cover row timing, clamping of frame order and speed, the frequency axis against rate and
 * frame size, image layout with and without the reference image, the grid, which settings clear
 * the picture, recolouring, the two rendering paths and queue sizing. Every test gets a fresh
 * fixture at 48 kHz, so the 400-sample hop and the 4096-sample countdown hold until a test changes
 * them.
 */
#include "views/waterfall/WaterfallView.h"

#include "support/ComponentTestSupport.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
    // 768 is not a multiple of the 400-sample hop, so remainders carry over between ticks.
    constexpr int tickSamples = 768; // 16 ms at 48 kHz

    /** A view of 1000 × 600 fed by hand: each tick pushes one block and runs the timer's work. */
    struct WaterfallFixture : testing::Test
    {
        uitest::ThemeGuard theme;
        WaterfallView view;
        double phase = 0.0;

        WaterfallFixture()
        {
            view.setBounds (0, 0, 1000, 600);
            view.setVisible (true);
            // setRate runs the timer once after setting the rate, just as tick does after pushing
            // audio.
            setRate (48000.0);
        }

        void setRate (double rate)
        {
            view.setSampleRate (rate);
            view.timerCallback();
        }

        // Phase is passed by reference and advanced per sample, so successive blocks join without
        // a jump; both channels carry the same signal.
        static juce::AudioBuffer<float> tone (int samples, double frequency, double rate, double& phase, float gain = 1.0f)
        {
            juce::AudioBuffer<float> block (2, samples);
            for (int i = 0; i < samples; ++i)
            {
                const auto v = gain * (float) std::sin (phase);
                phase += juce::MathConstants<double>::twoPi * frequency / rate;
                block.setSample (0, i, v);
                block.setSample (1, i, v);
            }
            return block;
        }

        /** Rows the tick added to the live ring. */
        int tick (int samples = tickSamples, double frequency = 1000.0)
        {
            const auto before = view.getMainImage().getNewestRow();
            if (samples > 0)
                view.pushAudioBlock (tone (samples, frequency, view.getSampleRate(), phase));
            view.timerCallback();
            // The newest slot moves downward as rows arrive, so rows added are before minus after,
            // modulo the height. The max with 1 avoids a modulo by zero when the area is empty.
            const auto h = std::max (1, view.getMainImage().getArea().getHeight());
            return (before - view.getMainImage().getNewestRow() + h) % h;
        }

        /** Ticks until the first row after a restart appeared. */
        void passCountdown()
        {
            // Capped at 100 ticks, so a countdown that never ends fails the test instead of
            // hanging it.
            for (int i = 0; i < 100 && view.getStartupCountdown() > 0; ++i)
                tick();
        }

        bool pictureEmpty() const
        {
            const auto& levels = view.getMainImage().getLevels();
            // Unwritten levels are -1 and written ones are clamped to 0..1, so all-negative means
            // no row has been drawn.
            return std::all_of (levels.begin(), levels.end(), [] (float v) { return v < 0.0f; });
        }
    };
}

TEST_F (WaterfallFixture, RowTimingAtFortyEightKilohertz)
{
    // 48000 / 120 = 400, and the countdown is one 4096-point frame.
    EXPECT_EQ (view.getHopSize(), 400);
    EXPECT_EQ (view.getStartupCountdown(), 4096);

    // 4096 samples of countdown: the sixth tick ends it and adds its first row.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (tick(), 0);
    // 6 × 768 = 4608 passes 4096, and all of the sixth tick's 768 samples count: one row, with 368
    // left.
    EXPECT_EQ (tick(), 1);
    EXPECT_EQ (view.getSampleAccumulator(), 368);
    // 368 + 768 = 1136 gives two rows with 336 left; an empty tick then adds none.
    EXPECT_EQ (tick(), 2);
    EXPECT_EQ (view.getSampleAccumulator(), 336);
    EXPECT_EQ (tick (0), 0);

    // Changing the speed zeroes the accumulator and sets the hop to 48000 / 1000 = 48.
    view.setScrollSpeed (1000);
    EXPECT_EQ (view.getHopSize(), 48);
    EXPECT_EQ (view.getSampleAccumulator(), 0);
    EXPECT_EQ (tick(), 4); // 16 rows came due; one analysis, four rows at most
}

TEST_F (WaterfallFixture, ClampsOrderAndSpeed)
{
    struct Case { int order, expected; };
    // Orders clamp to 11..13, and the bin count is N / 2 + 1.
    for (const auto& c : { Case { 14, 13 }, Case { 9, 11 }, Case { 12, 12 } })
    {
        view.setFftOrder (c.order);
        EXPECT_EQ (view.getFftOrder(), c.expected);
        EXPECT_EQ (view.getFftSize(), 1 << c.expected);
        EXPECT_EQ (view.getNumBins(), (1 << c.expected) / 2 + 1);
    }

    struct Speed { int rows, expected; };
    // Speeds clamp to 1..1000 rows per second.
    for (const auto& s : { Speed { 0, 1 }, Speed { -3, 1 }, Speed { 5000, 1000 }, Speed { 60, 60 } })
    {
        view.setScrollSpeed (s.rows);
        EXPECT_EQ (view.getRowsPerSecond(), s.expected);
    }

    // The hop never exceeds a frame: at 96 kHz with 2048 points, 30 rows/s scrolls at 46.9.
    setRate (96000.0);
    view.setFftOrder (11);
    view.setScrollSpeed (30);
    EXPECT_EQ (view.getHopSize(), 2048);
}

TEST_F (WaterfallFixture, FrequencyRangeFollowsTheRateAndFrameSize)
{
    struct Case { double rate; int order; bool follow; float minFreq, maxFreq; };
    // minFreq is 20 Hz or one bin (rate / N), whichever is higher: 44100 / 2048 ≈ 21.53 and 768000
    // / 2048 = 375. maxFreq is Nyquist when following it, and 20 kHz at 48 kHz when not.
    for (const auto& c : { Case { 44100.0, 11, true, 21.533203f, 22050.0f },
                           Case { 44100.0, 13, true, 20.0f, 22050.0f },
                           Case { 48000.0, 12, true, 20.0f, 24000.0f },
                           Case { 48000.0, 12, false, 20.0f, 20000.0f },
                           Case { 768000.0, 11, true, 375.0f, 384000.0f },
                           Case { 1000.0, 11, true, 20.0f, 500.0f } })
    {
        setRate (c.rate);
        view.setFftOrder (c.order);
        view.setFollowNyquist (c.follow);
        EXPECT_NEAR (view.getAxis().minFreq, c.minFreq, 1.0e-3f) << c.rate << " " << c.order;
        EXPECT_NEAR (view.getAxis().maxFreq, c.maxFreq, 1.0e-2f) << c.rate << " " << c.follow;
        EXPECT_NEAR (view.getAxis().octaves, std::log2 (c.maxFreq / c.minFreq), 1.0e-4f);
        // Following is switched back on so that the next case starts from the same state.
        view.setFollowNyquist (true);
    }
}

TEST_F (WaterfallFixture, LaysOutTheImages)
{
    using R = juce::Rectangle<int>;
    struct Case { int w, h; bool ghost; R live, reference; };
    // Images sit 40 px from the left and 24 px from the top, leaving 22 px on the right and 26 px
    // below: 1000 - 62 = 938 and 600 - 50 = 550. With the reference shown, the height minus a 4 px
    // gap splits in two: (550 - 4) / 2 = 273, with the second image at 24 + 273 + 4 = 301.
    for (const auto& c : { Case { 1000, 600, false, { 40, 24, 938, 550 }, {} },
                           Case { 1000, 600, true, { 40, 24, 938, 273 }, { 40, 301, 938, 273 } },
                           Case { 462, 450, true, { 40, 24, 400, 198 }, { 40, 226, 400, 198 } },
                           Case { 63, 51, false, { 40, 24, 1, 1 }, {} },
                           Case { 62, 600, false, { 40, 24, 0, 550 }, {} },
                           Case { 1000, 50, true, { 40, 24, 938, 0 }, { 40, 24, 938, 0 } } })
    {
        view.setShowGhost (c.ghost);
        view.setSize (c.w, c.h);
        EXPECT_EQ (view.getMainImage().getArea(), c.live) << c.w << "x" << c.h;
        EXPECT_EQ (view.getGhostImage().getArea(), c.reference) << c.w << "x" << c.h;
        // An image exists only for a non-empty area.
        EXPECT_EQ (view.getMainImage().getImage().isValid(), ! c.live.isEmpty());
        EXPECT_EQ (view.getGhostImage().getImage().isValid(), ! c.reference.isEmpty());
    }

    // Too small for images: only the background is drawn.
    view.setSize (62, 50);
    const auto image = uitest::render (view);
    // Every one of the 62 × 50 pixels must match the background exactly.
    EXPECT_EQ (uitest::countPixels (image, view.getBackgroundColour(), 0), 62 * 50);
}

TEST_F (WaterfallFixture, GridAndLabelsAtFortyEightKilohertz)
{
    std::vector<juce::String> texts;
    for (const auto& label : view.getGridLabels())
        texts.push_back (label.text);
    // Labels are a fixed list of round frequencies that fall within the axis.
    EXPECT_EQ (texts, (std::vector<juce::String> { "20", "40", "80", "120", "200", "500", "1k", "2k", "5k", "10k", "20k" }));

    const auto xOf = [this] (float f)
    {
        // Maps a frequency to a pixel column in view coordinates, with the image starting 40 px
        // in.
        return (int) std::lround (view.getAxis().frequencyToX (f, (float) view.getImageBounds().getWidth()) + 40.0f);
    };

    const auto& lines = view.getGridLineXs();
    EXPECT_EQ (lines.front(), 40);          // 20 Hz, the first candidate in range
    // The last line sits at 24 kHz, the top of the axis.
    EXPECT_EQ (lines.back(), xOf (24000.0f));
    for (const auto f : { 21000.0f, 22000.0f, 23000.0f, 20000.0f, 1500.0f, 90.0f })
        EXPECT_NE (std::find (lines.begin(), lines.end(), xOf (f)), lines.end()) << f;
    // 20..90, 100..900, 1..20 kHz in 500 Hz steps, 21..24 kHz.
    EXPECT_EQ (lines.size(), (size_t) (8 + 9 + 39 + 4));

    // Drawn: label ticks in the grid colour, lighter lines between them.
    const auto image = uitest::render (view);
    // The grid colour is used at half alpha, and the lighter lines use it again at alpha 92 over
    // the background.
    const auto grid = juce::Colour (Theme::controlBackground).withAlpha ((juce::uint8) 128);
    const auto background = view.getBackgroundColour();
    const auto line = background.overlaidWith (grid.withAlpha ((juce::uint8) 92));
    // At 1 kHz a label tick is drawn on top of the lighter line, so both layers show.
    EXPECT_TRUE (uitest::near (image.getPixelAt (xOf (1000.0f), 300), line.overlaidWith (grid), 1));
    EXPECT_TRUE (uitest::near (image.getPixelAt (xOf (3000.0f), 300), line, 1));
    // Lines are thin: three pixels to the side is plain background.
    EXPECT_EQ (image.getPixelAt (xOf (3000.0f) + 3, 300), background);
}

TEST_F (WaterfallFixture, CountdownFreezeAndHiddenAddNoRows)
{
    passCountdown();
    EXPECT_GT (tick(), 0);

    // A frame-size change clears the picture and restarts a 2048-sample countdown: 768 and 1536
    // fall short, while 2304 passes it and yields one row.
    view.setFftOrder (11);
    EXPECT_TRUE (pictureEmpty());
    EXPECT_EQ (view.getStartupCountdown(), 2048);
    EXPECT_EQ (tick(), 0);
    EXPECT_EQ (tick(), 0);
    EXPECT_EQ (tick(), 1);

    // While frozen or hidden, ticks still run but add no rows; undoing either resumes at once.
    view.setFrozen (true);
    EXPECT_EQ (tick(), 0);
    EXPECT_EQ (tick(), 0);
    view.setFrozen (false);
    EXPECT_GT (tick(), 0);

    view.setVisible (false);
    EXPECT_EQ (tick(), 0);
    view.setVisible (true);
    EXPECT_GT (tick(), 0);
}

TEST_F (WaterfallFixture, FrozenViewDrainsTheReferenceQueue)
{
    view.setShowGhost (true);
    passCountdown();

    // A loud reference arrives while frozen and is dropped; later silence shows as silence.
    view.setFrozen (true);
    // The reference stream keeps its own phase, independent of the fixture's live tone.
    double refPhase = 0.0;
    for (int i = 0; i < 8; ++i)
    {
        view.pushGhostBlock (tone (tickSamples, 1000.0, 48000.0, refPhase));
        tick();
    }
    view.setFrozen (false);

    juce::AudioBuffer<float> silence (2, tickSamples);
    silence.clear();
    // If the frozen ticks had left the loud blocks queued, they would reach this row instead of
    // the silence.
    view.pushGhostBlock (silence);
    ASSERT_GT (tick(), 0);

    const auto& ghost = view.getGhostRow();
    // The reference row has one value per column of the 938-wide image.
    ASSERT_EQ ((int) ghost.size(), 938);
    // Silence must read no higher than -99 dB, near the bottom of the range.
    EXPECT_LE (*std::max_element (ghost.begin(), ghost.end()), -99.0f);
}

TEST_F (WaterfallFixture, MovingKeepsThePictureResizingClearsIt)
{
    passCountdown();
    tick();
    ASSERT_FALSE (pictureEmpty());

    // Moving alone keeps the stored rows.
    view.setTopLeftPosition (30, 40);
    EXPECT_FALSE (pictureEmpty());

    // Any size change rebuilds the images empty; one extra pixel widens the area to 939.
    view.setSize (1001, 600);
    EXPECT_TRUE (pictureEmpty());
    EXPECT_EQ (view.getMainImage().getArea().getWidth(), 939);
}

TEST_F (WaterfallFixture, SettingsThatClearAndSettingsThatKeep)
{
    struct Case { const char* name; std::function<void()> change; bool clears; };
    // Each entry names a change and says whether it should wipe the stored rows.
    const std::vector<Case> cases {
        { "scroll speed", [&] { view.setScrollSpeed (60); }, false },
        { "colour scheme", [&] { view.setColourScheme (2); }, false },
        { "brightness", [&] { view.setBrightness (1.5f); }, false },
        { "same channel mode", [&] { view.setChannelMode (view.getChannelMode()); }, false },
        { "channel mode", [&] { view.setChannelMode (1); }, true },
        { "unknown channel mode is mid/side", [&] { view.setChannelMode (7); }, true },
        { "reassignment", [&] { view.setReassign (! view.getReassign()); }, true },
        { "follow Nyquist", [&] { view.setFollowNyquist (! view.getFollowNyquist()); }, true },
        { "reference shown", [&] { view.setShowGhost (! view.getShowGhost()); }, true },
        { "frame size", [&] { view.setFftOrder (view.getFftOrder() == 12 ? 13 : 12); }, true },
        { "sample rate", [&] { setRate (44100.0); }, true },
        { "same palette again", [&] { view.applyTheme(); }, false },
        { "text size", [&] { setTextScale (1.3f); view.applyTheme(); }, false },
        { "new theme", [&] { setTheme (Theme::index == 1 ? 0 : 1); view.applyTheme(); }, true },
    };

    for (const auto& c : cases)
    {
        // Each case first rebuilds a non-empty picture, since the previous case may have cleared
        // it.
        passCountdown();
        tick();
        ASSERT_FALSE (pictureEmpty()) << c.name;
        c.change();
        EXPECT_EQ (pictureEmpty(), c.clears) << c.name;
    }

    // Mode 7 left the view at mode 0, the mode an unknown value falls back to.
    EXPECT_EQ (view.getChannelMode(), 0);
    // Brightness clamps to 0..2, and the colour scheme clamps to 0..3.
    view.setBrightness (5.0f);
    EXPECT_EQ (view.getBrightness(), 2.0f);
    view.setBrightness (-1.0f);
    EXPECT_EQ (view.getBrightness(), 0.0f);
    view.setColourScheme (9);
    EXPECT_EQ (view.getColourScheme(), 3);
}

TEST_F (WaterfallFixture, ColourSchemeRecoloursThePicture)
{
    passCountdown();
    for (int i = 0; i < 10; ++i)
        tick();

    // This is a copy, so the check after recolouring compares against the old values.
    const auto levels = view.getMainImage().getLevels();
    view.setColourScheme (1);
    // Changing the scheme keeps the levels and only repaints.
    EXPECT_EQ (view.getMainImage().getLevels(), levels);

    const auto fire = makeWaterfallColourTable (WaterfallColourScheme::fire);
    const auto& image = view.getMainImage().getImage();
    const auto w = image.getWidth();
    const auto y = view.getMainImage().getNewestRow();
    // Every 37th pixel of the newest row must be the fire entry for its stored level.
    for (int x = 0; x < w; x += 37)
        EXPECT_EQ (image.getPixelAt (x, y), juce::Colour (fire[(size_t) waterfallColourIndex (levels[(size_t) (y * w + x)])]));
}

TEST_F (WaterfallFixture, ReassignmentInTonalTransientModeUsesTheEngine)
{
    // Two views see the same input; one renders by reassignment, the other by the engine.
    WaterfallView engineView;
    engineView.setBounds (0, 0, 1000, 600);
    engineView.setVisible (true);
    engineView.setSampleRate (48000.0);
    engineView.timerCallback();
    // This view renders with reassignment off, while the fixture's view keeps its default.
    engineView.setReassign (false);

    const auto runBoth = [&] (int mode)
    {
        view.setChannelMode (mode);
        engineView.setChannelMode (mode);
        // Both views get identical half-amplitude blocks at 1234.5 Hz, which lies between bin
        // centres.
        double p = 0.0;
        for (int i = 0; i < 8; ++i)
        {
            const auto block = tone (tickSamples, 1234.5, 48000.0, p, 0.5f);
            view.pushAudioBlock (block);
            engineView.pushAudioBlock (block);
            view.timerCallback();
            engineView.timerCallback();
        }
    };

    runBoth (0);
    ASSERT_EQ (view.getRow().size(), engineView.getRow().size());
    // In mode 0 the two paths must produce different rows.
    EXPECT_NE (view.getRow(), engineView.getRow());
    // The reassigned row is a thin line, the engine's a lobe several columns wide.
    const auto above = [] (const std::vector<float>& r) { return std::count_if (r.begin(), r.end(), [] (float v) { return v > -60.0f; }); };
    // Counts columns above -60 dB as a measure of the line's width.
    EXPECT_LT (above (view.getRow()), above (engineView.getRow()));

    runBoth (2);
    // In mode 2 the rows match exactly, so that mode renders the same whatever the reassignment
    // setting.
    EXPECT_EQ (view.getRow(), engineView.getRow());
}

TEST_F (WaterfallFixture, QueuesHoldATenthOfASecondAtHighRates)
{
    // Capacity is the larger of two frames and a tenth of a second: 2 × 4096 = 8192 beats 4800 at
    // 48 kHz.
    EXPECT_EQ (view.getQueueCapacity(), 8192);          // 2N at 48 kHz
    EXPECT_EQ (view.getGhostQueueCapacity(), 8192);

    setRate (192000.0);
    view.setFftOrder (11);
    // At 192 kHz with 2048 points, 19200 beats 2 × 2048 = 4096.
    EXPECT_EQ (view.getQueueCapacity(), 19200);
    EXPECT_EQ (view.getGhostQueueCapacity(), 19200);

    // A tick 60 ms late still sees every sample: the row clock counts all of them.
    passCountdown();
    const auto before = view.getSampleAccumulator();
    const auto hop = view.getHopSize();
    // 192000 / 120 = 1600.
    ASSERT_EQ (hop, 1600);
    double p = 0.0;
    for (int i = 0; i < 10; ++i)
        view.pushAudioBlock (tone (1152, 1000.0, 192000.0, p));
    view.timerCallback();
    // Every sample reached the clock, leaving the old remainder plus 11520, modulo the hop.
    EXPECT_EQ (view.getSampleAccumulator(), (before + 11520) % hop);

    setRate (48000.0);
    EXPECT_EQ (view.getQueueCapacity(), 4800);          // 0.1 s beats 2N = 4096
}
