/*
 * Tests StereoMeteringPanel as a component: samples go in through pushAudioBlock, timerCallback is
 * called by hand, and the test reads back the correlation, band values, polar bins and the
 * Lissajous persistence image. Later tests call the static StereoMeteringDrawing functions
 * directly into images and check pixel colours in the correlation bar, the octave columns and
 * their labels, and the polar shape. Most checks use a 200 x 300 panel, whose goniometer square is
 * 122 pixels.
 */
#include "views/meters/StereoMeteringDrawing.h"
#include "support/TestAudio.h"
#include "views/meters/StereoMeteringPanel.h"

#include "support/ComponentTestSupport.h"
#include "ui/HintManager.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    using TestAudio::testRate;
    constexpr int panelBlock = 512;

    struct StereoMeteringPanelTest : testing::Test
    {
        StereoMeteringPanelTest()
        {
            // The panel's own timer is stopped, so only tick() advances it. One tick runs before
            // any audio so the panel starts from a settled state.
            panel.stopTimer();
            panel.setSize (200, 300);
            panel.setSampleRate (testRate);
            panel.timerCallback();
        }

        /** One block through the sink and one timer tick. */
        void tick (const std::function<void (int, float&, float&)>& fill)
        {
            juce::AudioBuffer<float> block (2, panelBlock);
            for (int i = 0; i < panelBlock; ++i)
                fill (sampleCount + i, *block.getWritePointer (0, i), *block.getWritePointer (1, i));
            sampleCount += panelBlock;
            // The block goes in before the tick, so every tick sees exactly 512 new samples.
            panel.pushAudioBlock (block);
            panel.timerCallback();
        }

        void ticks (int n, const std::function<void (int, float&, float&)>& fill)
        {
            for (int i = 0; i < n; ++i)
                tick (fill);
        }

        static void identicalNoise (int, float& l, float& r)
        {
            // The Random is static, so the sequence continues across calls and across tests
            // instead of restarting.
            static juce::Random random (7);
            l = r = random.nextFloat() - 0.5f;
        }

        static void silent (int, float& l, float& r) { l = r = 0.0f; }

        uitest::ThemeGuard guard;
        StereoMeteringPanel panel;
        int sampleCount = 0;
    };

    void poisoned (int i, float& l, float& r)
    {
        // The right channel is one step ahead of the left, so every sample has at least one
        // non-finite channel. For example, sample 3 has left 0.25 and right NaN.
        constexpr float values[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(), 0.25f };
        l = values[i % 4];
        r = values[(i + 1) % 4];
    }
}

TEST_F (StereoMeteringPanelTest, NonFiniteSamplesDoNotPoisonTheReadings)
{
    ticks (4, poisoned);
    EXPECT_TRUE (std::isfinite (panel.getCorrelation()));
    for (auto v : panel.getBandCorrelation())
        EXPECT_TRUE (std::isfinite (v));

    // 250 ticks of identical noise must pull both the overall correlation and every band back to
    // 1, so no NaN from the poisoned ticks is left in the smoothed state.
    ticks (250, identicalNoise);
    EXPECT_NEAR (panel.getCorrelation(), 1.0f, 1e-3f) << "the correlation returns toward 1";
    for (int b = 0; b < OctaveCorrelation::numBands; ++b)
        EXPECT_NEAR (panel.getBandCorrelation()[(size_t) b], 1.0f, 0.01f) << "band " << b;

    panel.setGoniometerMode (GoniometerMode::Polar);
    ticks (3, poisoned);
    for (auto v : panel.getPolarBins())
    {
        EXPECT_TRUE (std::isfinite (v));
        // Polar bins are normalised, so even after poisoned input each bin must stay finite and in
        // 0..1.
        EXPECT_GE (v, 0.0f);
        EXPECT_LE (v, 1.0f);
    }
}

TEST_F (StereoMeteringPanelTest, NonFiniteSamplesPlotAtTheCentreOnly)
{
    setTheme (0);
    panel.setSize (200, 300); // image on the current background
    const auto& image = panel.getPersistenceImage();
    // The image size equals the 122-pixel goniometer square of a 200 x 300 panel.
    ASSERT_EQ (image.getWidth(), 122);
    const juce::Colour background (Theme::windowBackground);

    // Every sample non-finite: each reads as silence, a dot at the centre.
    ticks (1, [] (int i, float& l, float& r) { l = i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
                                                r = -std::numeric_limits<float>::infinity(); });
    // The square's centre is at 61, so the dot covers the 3 x 3 block from 60 to 62, exactly 9
    // pixels.
    const auto centre = juce::Rectangle<int> (60, 60, 3, 3);
    EXPECT_EQ (uitest::countPixels (image, background, 0), 122 * 122 - 9);
    EXPECT_EQ (uitest::countPixels (image, background, 0, centre), 0);
}

TEST_F (StereoMeteringPanelTest, SilenceFadesABurstBackToTheBackgroundInEveryTheme)
{
    for (int theme = 0; theme < 3; ++theme)
    {
        SCOPED_TRACE (theme);
        setTheme (theme);
        const juce::Colour background (Theme::windowBackground);

        // Random values across the full -1..1 range spread over the square, so more than 1000
        // pixels must differ from the background.
        ticks (20, [] (int, float& l, float& r) { static juce::Random random (3); l = random.nextFloat() * 2.0f - 1.0f; r = random.nextFloat() * 2.0f - 1.0f; });
        const auto& image = panel.getPersistenceImage();
        EXPECT_LT (uitest::countPixels (image, background, 0), 122 * 122 - 1000) << "the burst drew";

        // Flush the history, then let silence fade what is left.
        ticks (60, silent);
        // 60 silent ticks push the burst out of the history and let the fade reach the background
        // exactly, leaving only the 9-pixel centre dot from silence.
        EXPECT_EQ (uitest::countPixels (image, background, 0), 122 * 122 - 9) << "only the centre dot remains";
        EXPECT_EQ (uitest::countPixels (image, background, 0, { 60, 60, 3, 3 }), 0);
    }
}

TEST_F (StereoMeteringPanelTest, ModeSwitchAndThemeChangeRestartThePlot)
{
    ticks (20, identicalNoise);
    panel.setGoniometerMode (GoniometerMode::Polar);
    ticks (30, identicalNoise);
    // Identical channels put the polar peak at bin 60.
    EXPECT_GT (panel.getPolarBins()[60], 0.9f);

    panel.setGoniometerMode (GoniometerMode::Lissajous);
    // Switching back to Lissajous must zero the polar bins and clear the image to the background.
    for (auto v : panel.getPolarBins())
        EXPECT_EQ (v, 0.0f);
    EXPECT_EQ (uitest::countPixels (panel.getPersistenceImage(), juce::Colour (Theme::windowBackground), 0), 122 * 122);

    ticks (5, identicalNoise);
    const juce::Colour oldBackground (Theme::windowBackground);
    setTheme (1);
    ticks (1, silent);
    // One tick after the theme change, no pixel keeps the old background colour, and more than
    // half match the new one.
    EXPECT_EQ (uitest::countPixels (panel.getPersistenceImage(), oldBackground, 0), 0)
        << "a theme change restarts on the new background";
    EXPECT_GT (uitest::countPixels (panel.getPersistenceImage(), juce::Colour (Theme::windowBackground), 0), 122 * 122 / 2);
}

TEST_F (StereoMeteringPanelTest, ResizeKeepsThePlotAndTicksWithoutSamplesDoNothing)
{
    ticks (10, identicalNoise);
    const auto correlation = panel.getCorrelation();
    panel.timerCallback();
    // A tick with no new samples leaves the correlation exactly as it was.
    EXPECT_EQ (panel.getCorrelation(), correlation);

    panel.setSize (300, 400);
    // At 300 x 400 the square is 222 pixels, centred as (300 - 222) / 2 = 39.
    EXPECT_EQ (panel.getLayout().goniometerSquare, (juce::Rectangle<int> (39, 20, 222, 222)));
    const auto& image = panel.getPersistenceImage();
    EXPECT_EQ (image.getWidth(), 222);
    // A tolerance of 2 allows for resampling. Some pixels must differ from the background, so the
    // plot is kept across the resize.
    EXPECT_LT (uitest::countPixels (image, juce::Colour (Theme::windowBackground), 2), 222 * 222) << "the mono line carried over";
}

TEST (StereoMeteringPanelQueue, HoldsALateTickAtHighRates)
{
    struct ProbePanel : StereoMeteringPanel
    {
        using AudioVisualizerBase::fifo;
    } probe;
    probe.stopTimer();
    probe.setSampleRate (192000.0);
    probe.timerCallback();

    // 50 ms of audio before the next tick: more than the history, nothing may be dropped.
    juce::AudioBuffer<float> block (2, 9600);
    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        block.setSample (0, i, (float) i);
        block.setSample (1, i, (float) i);
    }
    probe.pushAudioBlock (block);
    probe.timerCallback();

    const auto& fifo = probe.fifo;
    // The slot just before the write position, wrapped around the history length, holds the newest
    // sample.
    const auto newest = fifo.getHistoryLeft()[(size_t) ((fifo.getHistoryWritePos() + fifo.getHistoryLength() - 1) % fifo.getHistoryLength())];
    EXPECT_EQ (newest, 9599.0f);
}

TEST_F (StereoMeteringPanelTest, HintWhileTheMouseIsOver)
{
    HintManager hints;
    juce::String last;
    hints.setOnChange ([&last] (const HintManager::HintContent& c) { last = c.gesture + ":" + c.text; });
    panel.setHintManager (&hints);
    panel.mouseEnter (uitest::mouseEvent (panel, { 10.0f, 10.0f }));
    EXPECT_EQ (last, "DRAG:Divider resize  |  Gonio  |  Correlation / Octave");
    panel.mouseExit (uitest::mouseEvent (panel, { 10.0f, 10.0f }));
    // Leaving the panel sends empty gesture and text, so the joined string is just the separator.
    EXPECT_EQ (last, ":");
}

//==============================================================================
namespace
{
    struct DrawingTest : testing::Test
    {
        DrawingTest() { setTheme (0); }

        juce::Image drawCorrelation (float v, int height = 62)
        {
            juce::Image image (juce::Image::ARGB, 200, height, true);
            juce::Graphics g (image);
            StereoMeteringDrawing::drawCorrelation (g, { 0, 0, 200, height }, v);
            return image;
        }

        uitest::ThemeGuard guard;
        const juce::Colour green { Theme::accentGreen };
        // This red, 0xffcc4444, is the colour the octave test looks for in a negative band.
        const juce::Colour red { 0xffcc4444 };
    };
}

TEST_F (DrawingTest, CorrelationBarFromTheCentre)
{
    // Section 62 high: bar from y 22, 14 high; scale labels below.
    const juce::Rectangle<int> bar (4, 22, 192, 14);

    const auto small = drawCorrelation (0.008f);
    EXPECT_EQ (uitest::countPixels (small, green, 8, bar), 0) << "below 0.01 only the centre mark";
    // The centre mark is 3 pixels of dimText at x 100, the middle of the 200-wide section.
    EXPECT_EQ (uitest::countPixels (small, juce::Colour (Theme::dimText), 2, { 100, 22, 1, 3 }), 3);

    const auto negative = drawCorrelation (-1.0f);
    const auto reddish = [] (juce::Colour c) { return c.getRed() > 2 * c.getGreen() && c.getAlpha() > 100; };
    // At -1 the bar reaches the left end of the bar area, x 4, and the end mark also touches x 3.
    EXPECT_TRUE (reddish (negative.getPixelAt (3, 24)) && reddish (negative.getPixelAt (4, 24))) << "red mark at the left end";
    for (int x = 102; x < 196; x += 4)
        EXPECT_FALSE (reddish (negative.getPixelAt (x, 24))) << "nothing right of the centre, x " << x;
    const auto redness = [] (juce::Colour c) { return c.getRed() - c.getGreen(); };
    // The red at x 8 must exceed the red at x 95 by more than 20, so the bar fades toward the
    // centre.
    EXPECT_GT (redness (negative.getPixelAt (8, 24)), redness (negative.getPixelAt (95, 24)) + 20) << "fades toward the centre";

    // 24 pixels below the title: no bar, labels still drawn.
    const auto squeezed = drawCorrelation (0.5f, 44);
    EXPECT_EQ (uitest::countPixels (squeezed, green, 8), 0);
    EXPECT_GT (uitest::countPixels (squeezed, juce::Colour (Theme::dimText), 60, { 0, 24, 200, 20 }), 0);
}

TEST_F (DrawingTest, OctaveBarsNeedHalfAPixel)
{
    // 96 high: columns 52 high, so half a pixel is a value of 0.5 / 26.
    std::array<float, OctaveCorrelation::numBands> bands {};
    // On a 26-pixel half-column, 0.015 is 0.39 of a pixel and draws nothing, while 0.05 is 1.3
    // pixels and draws.
    bands[1] = 0.015f;
    bands[3] = 0.05f;
    bands[5] = -1.0f;

    const auto draw = [] (const std::array<float, OctaveCorrelation::numBands>& values)
    {
        juce::Image image (juce::Image::ARGB, 200, 96, true);
        juce::Graphics g (image);
        StereoMeteringDrawing::drawOctaves (g, { 0, 0, 200, 96 }, values);
        return image;
    };

    const auto image = draw (bands);
    const auto empty = draw ({});
    const auto changedPixels = [&] (int b)
    {
        int n = 0;
        // Rows 22 to 73 are the 52-pixel column. In each 19-pixel column the check skips 2 pixels
        // on the left and 1 on the right, so only the bar itself is compared.
        for (int y = 22; y < 74; ++y)
            for (int x = 4 + b * 19 + 2; x < 4 + (b + 1) * 19 - 1; ++x)
                n += image.getPixelAt (x, y) != empty.getPixelAt (x, y) ? 1 : 0;
        return n;
    };

    EXPECT_EQ (changedPixels (1), 0);
    EXPECT_GT (changedPixels (3), 0);
    // Band 5 at -1 must show the red within a tolerance of 8 inside its column.
    EXPECT_GT (uitest::countPixels (image, red, 8, { 4 + 5 * 19 + 2, 22, 15, 52 }), 0);
}

TEST_F (DrawingTest, LabelsOnlyUnderEveryOtherBand)
{
    juce::Image image (juce::Image::ARGB, 200, 96, true);
    {
        juce::Graphics g (image);
        StereoMeteringDrawing::drawOctaves (g, { 0, 0, 200, 96 }, {});
    }

    // Columns of 19 pixels from x = 4: labels stand under the boundaries after bands 0, 2, 4, 6 and 8.
    const auto inkAt = [&] (int centreX)
    {
        // A 5 x 20 box around the boundary, from y 76, that is entirely transparent black has no
        // ink. 100 transparent pixels therefore means no label.
        return uitest::countPixels (image, juce::Colours::transparentBlack, 0, { centreX - 2, 76, 5, 20 }) < 5 * 20;
    };

    for (int boundary : { 1, 3, 5, 7, 9 })
        EXPECT_TRUE (inkAt (4 + boundary * 19)) << "label at boundary " << boundary;
    for (int boundary : { 2, 4, 6, 8 })
        EXPECT_FALSE (inkAt (4 + boundary * 19)) << "no label at boundary " << boundary;
}

TEST_F (DrawingTest, SilentPolarShowsOnlyGuides)
{
    const auto layout = StereoMeteringLayout::compute (200, 300);
    PolarHistogram::Bins bins {};
    juce::Image image (juce::Image::ARGB, 200, 142, true);
    {
        juce::Graphics g (image);
        StereoMeteringDrawing::drawGoniometer (g, layout, GoniometerMode::Polar, bins, {});
    }
    // With every bin at 0, only guide lines are drawn; nothing is within 40 of the green.
    EXPECT_EQ (uitest::countPixels (image, green, 40), 0);

    for (int i = 50; i <= 70; ++i)
        bins[(size_t) i] = 1.0f;
    {
        juce::Graphics g (image);
        StereoMeteringDrawing::drawGoniometer (g, layout, GoniometerMode::Polar, bins, {});
    }
    // The expected fill is green at alpha 0x59 over the window background.
    const auto fill = juce::Colour (Theme::windowBackground).overlaidWith (green.withAlpha ((juce::uint8) 0x59));
    // Bins 50 to 70 around the centre bin 60 must fill the region above the square's centre and
    // leave the region below it empty.
    EXPECT_GT (uitest::countPixels (image, fill, 8, { 90, 40, 8, 20 }), 100) << "the shape points up";
    EXPECT_EQ (uitest::countPixels (image, fill, 8, { 90, 90, 20, 40 }), 0);
}

TEST_F (DrawingTest, CorrelationThatRoundsToZeroReadsWithoutASign)
{
    // Neither value draws a bar, so the readout "0.00" is the only difference there could be.
    const auto below = drawCorrelation (-0.003f);
    const auto above = drawCorrelation (0.003f);
    int differing = 0;

    for (int y = 0; y < below.getHeight(); ++y)
        for (int x = 0; x < below.getWidth(); ++x)
            differing += below.getPixelAt (x, y) != above.getPixelAt (x, y) ? 1 : 0;

    // Both images must be pixel-identical, so a value that rounds to 0.00 shows no minus sign.
    EXPECT_EQ (differing, 0);
}
