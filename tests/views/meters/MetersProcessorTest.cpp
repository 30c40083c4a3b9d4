/*
 * Runs TessaronAudioProcessor on generated stereo signals with a LufsMeterPanel and a
 * StereoMeteringPanel attached as its audio sinks 0 and 1. The panels' timers are stopped, and
 * play() calls each timerCallback after every processBlock, so a test controls exactly how much
 * audio each tick sees. The tests check readings and pixel colours, and save PNG snapshots of
 * absolute, relative, narrow, stereo and per-theme views. The fixture prepares the processor
 * before adding sinks, and removes them before its members are destroyed.
 */
#include "core/TessaronAudioProcessor.h"
#include "support/TestAudio.h"
#include "views/meters/LufsMeterPanel.h"
#include "views/meters/LufsReadouts.h"
#include "views/meters/StereoMeteringPanel.h"

#include "support/ComponentTestSupport.h"
#include "support/TempHome.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
    using TestAudio::testRate;
    constexpr int metersBlock = 512;

    /** Both side panels on the processor's taps, fed and ticked block by block as the
        editor's timer would (the panels' own timers are stopped). */
    struct MetersProcessorTest : testing::Test
    {
        MetersProcessorTest()
        {
            // prepareToPlay runs before the sinks are added and before the panels get the sample
            // rate, so the first processBlock already works at metersBlock-sized blocks.
            processor.prepareToPlay (testRate, metersBlock);
            lufs.stopTimer();
            stereo.stopTimer();
            lufs.setSize (240, 500);
            stereo.setSize (240, 560);
            processor.addAudioSink (&lufs, 0);
            processor.addAudioSink (&stereo, 1);
            lufs.setSampleRate (testRate);
            stereo.setSampleRate (testRate);
        }

        ~MetersProcessorTest() override
        {
            // The destructor body runs before any member is destroyed. The processor therefore
            // drops both sink pointers while the panels still exist; as members, the panels would
            // otherwise be destroyed before the processor.
            processor.removeAudioSink (&lufs);
            processor.removeAudioSink (&stereo);
        }

        void play (double seconds, const std::function<void (int, float&, float&)>& source)
        {
            // The duration is rounded up to whole 512-sample blocks. For example, 6 s at 48 kHz
            // would be 288000 / 512 = 562.5, so 563 blocks.
            const auto blocks = (int) std::ceil (seconds * testRate / metersBlock);

            for (int b = 0; b < blocks; ++b)
            {
                juce::AudioBuffer<float> buffer (2, metersBlock);
                for (int i = 0; i < metersBlock; ++i)
                    source (position + i, *buffer.getWritePointer (0, i), *buffer.getWritePointer (1, i));
                // position advances before processing, but the next block's samples are already
                // written, so the order does not affect the signal.
                position += metersBlock;
                processor.processBlock (buffer, midi);
                // One tick per block stands in for the editor's timer. Every test reading depends
                // on these manual ticks.
                lufs.timerCallback();
                stereo.timerCallback();
            }
        }

        static float sine (int i, double hz, double amplitude)
        {
            // An amplitude of 0.1 is -20 dBFS at the peak.
            return (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * hz * i / testRate));
        }

        /** A sine in the middle with independent noise on each side: a typical wide mix. */
        void wideMix (int i, float& l, float& r)
        {
            const auto s = sine (i, 220.0, 0.35) + sine (i, 1375.0, 0.1);
            // The right channel gets 0.8 of the common sine, so the image leans toward the left.
            // The noise is uniform in ±0.1 per side.
            l = s + 0.2f * (random.nextFloat() - 0.5f);
            r = 0.8f * s + 0.2f * (random.nextFloat() - 0.5f);
        }

        static void repaintAll (juce::Component& component)
        {
            component.repaint();
            for (auto* child : component.getChildren())
                repaintAll (*child);
        }

        // Two decimals, as a readout would show them, so -0.999 and -1.0 compare equal.
        juce::String correlationText() const { return juce::String (stereo.getCorrelation(), 2); }

        juce::Image renderSideBySide()
        {
            const auto left = uitest::render (lufs);
            const auto right = uitest::render (stereo);
            // The image is cleared to transparent, then filled with the window background, so any
            // gap beside the shorter panel shows the theme colour.
            juce::Image both (juce::Image::ARGB, left.getWidth() + right.getWidth(), std::max (left.getHeight(), right.getHeight()), true);
            juce::Graphics g (both);
            g.fillAll (juce::Colour (Theme::windowBackground));
            g.drawImageAt (left, 0, 0);
            g.drawImageAt (right, left.getWidth(), 0);
            return both;
        }

        uitest::ThemeGuard guard;
        tessaron::test::TempHome home;
        TessaronAudioProcessor processor;
        LufsMeterPanel lufs { processor };
        StereoMeteringPanel stereo;
        juce::MidiBuffer midi;
        // A fixed seed keeps the noise, and thus the readings and snapshots, identical from run to
        // run.
        juce::Random random { 11 };
        int position = 0;
    };
}

TEST_F (MetersProcessorTest, LoudnessPanelReadsTheProcessorsMeter)
{
    // 997 Hz at -20 dBFS on both channels is -20 LUFS.
    play (6.0, [] (int i, float& l, float& r) { l = r = sine (i, 997.0, 0.1); });

    const auto& readings = lufs.getReadings();
    EXPECT_EQ (LufsReadouts::formatPlain (readings.integrated), "-20.0");
    EXPECT_EQ (LufsReadouts::colourFor (LufsReadouts::ColourRule::loudness, readings.integrated), juce::Colour (LufsReadouts::green));
    EXPECT_EQ (LufsReadouts::formatPlain (readings.maxPeak), "-20.0");
    EXPECT_EQ (LufsReadouts::formatPlain (readings.shortTerm), "-20.0");

    auto image = uitest::render (lufs);
    // 24 is the colour tolerance passed to countPixels. rows[1] is the row where the integrated
    // value is drawn, and the test needs more than 20 matching pixels.
    EXPECT_GT (uitest::countPixels (image, juce::Colour (LufsReadouts::green), 24, lufs.getLayout().rows[1]), 20)
        << "the integrated value is drawn in green";
    uitest::savePng (image, "lufs-absolute");

    lufs.setRelativeMode (true);
    lufs.setTarget (-14.0f);
    image = uitest::render (lufs);
    uitest::savePng (image, "lufs-relative");
    EXPECT_GT (uitest::countPixels (image, juce::Colour (LufsReadouts::green), 24, lufs.getLayout().rows[1]), 20)
        << "green also in LU: the colour follows the absolute value";

    lufs.setRelativeMode (false);
    // A fixed -24..0 scale keeps the -20 readings inside the bar for the max-peak snapshot.
    lufs.setScaleRange (-24.0f, 0.0f);
    const auto peakCell = lufs.getLayout().maxCells[2].getCentre().toFloat();
    // Pressing and releasing on the same point, the centre of the third max cell, selects max
    // index 2.
    uitest::click (lufs, peakCell, peakCell);
    ASSERT_EQ (lufs.getSelectedMax(), 2);
    uitest::savePng (uitest::render (lufs), "lufs-max-peak");

    lufs.setRelativeMode (true);
    lufs.setSize (150, 420);
    uitest::savePng (uitest::render (lufs), "lufs-narrow");
}

TEST_F (MetersProcessorTest, StereoPanelReadsTheMonitoredSignal)
{
    play (1.5, [this] (int i, float& l, float& r) { wideMix (i, l, r); });
    uitest::savePng (uitest::render (stereo), "stereo-lissajous");

    // Identical noise on both sides must read exactly 1.00 after 1.5 s of smoothing.
    play (1.5, [this] (int, float& l, float& r) { l = r = random.nextFloat() - 0.5f; });
    EXPECT_EQ (correlationText(), "1.00");

    // Inverting the right channel must drive the overall correlation to -1.00 and every octave
    // band below -0.95.
    play (1.5, [this] (int, float& l, float& r) { l = random.nextFloat() - 0.5f; r = -l; });
    EXPECT_EQ (correlationText(), "-1.00");
    for (auto v : stereo.getBandCorrelation())
        EXPECT_LT (v, -0.95f);
    uitest::savePng (uitest::render (stereo), "stereo-anti-phase");

    stereo.setGoniometerMode (GoniometerMode::Polar);
    play (1.0, [this] (int i, float& l, float& r) { wideMix (i, l, r); });
    // Bin 60 is the straight-up direction that a centred signal produces.
    EXPECT_GT (stereo.getPolarBins()[60], 0.5f) << "a centred mix points straight up";
    uitest::savePng (uitest::render (stereo), "stereo-polar");
}

TEST_F (MetersProcessorTest, BothPanelsInEveryTheme)
{
    lufs.setRelativeMode (true);
    for (int theme = 0; theme < 3; ++theme)
    {
        setTheme (theme);
        repaintAll (lufs); // the editor repaints every descendant after a theme change
        // Only theme 0 plays long enough to settle the loudness readings. The other themes need
        // just enough audio to draw something.
        play (theme == 0 ? 4.0 : 0.5, [this] (int i, float& l, float& r) { wideMix (i, l, r); });
        const auto image = renderSideBySide();
        // The pixel at (2, 40) lies in the LUFS panel's left margin, so it must match the current
        // theme's window background.
        EXPECT_EQ (image.getPixelAt (2, 40), juce::Colour (Theme::windowBackground));
        uitest::savePng (image, "meters-theme-" + juce::String (theme));
    }
}
