/*
 * Drives a SpectrumAnalyzer from a real TessaronAudioProcessor and checks what it draws across
 * many settings. ProcessorRig gives the processor a stereo sidechain and turns on its pink-noise
 * test signal. It registers the view as both the tap-0 audio sink and the ghost sink. Each tick of
 * run() writes a 1 kHz sine into the sidechain, calls processBlock, then calls the view's
 * timerCallback, so no message loop is needed. The single test walks through the settings in a
 * fixed order, and each step inherits the view state the previous step left behind.
 */
#include "core/TessaronAudioProcessor.h"
#include "support/ComponentTestSupport.h"
#include "support/TempHome.h"
#include "support/TestAudio.h"
#include "ui/Theme.h"
#include "views/spectrum/SpectrumAnalyzer.h"

#include <gtest/gtest.h>

// The view fed by the real processor: pink noise from the test signal on tap 0, a 1 kHz sine
// on the sidechain as the reference. Each setting is written as a 1600 x 900 PNG into the
// test-output folder for a person to look at.
namespace
{
    using TestAudio::testRate;
    constexpr int tickBlock = 768; // one 16 ms tick

    // Members are built in declaration order and destroyed in reverse, so TempHome and ThemeGuard
    // exist before the processor and view and outlive them.
    struct ProcessorRig
    {
        tessaron::test::TempHome home;
        uitest::ThemeGuard themeGuard;
        TessaronAudioProcessor processor;
        SpectrumAnalyzer view;
        // There are four channels: 0 and 1 are the main input, and 2 and 3 are the stereo
        // sidechain set up in the constructor; run() writes only the sidechain pair.
        juce::AudioBuffer<float> buffer { 4, tickBlock };
        juce::MidiBuffer midi;
        // This running sample index carries the sine's phase across ticks, so block boundaries add
        // no discontinuities to the spectrum.
        long long sample = 0;

        ProcessorRig()
        {
            auto layout = processor.getBusesLayout();
            // Input bus 1 is the sidechain; making it stereo gives the processor the four input
            // channels that the buffer provides.
            layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
            processor.setBusesLayout (layout);
            // This runs before prepareToPlay, so getSampleRate() below already returns testRate
            // when the view is told its rate.
            processor.setRateAndBufferSizeDetails (testRate, tickBlock); // as a host does
            processor.prepareToPlay (testRate, tickBlock);

            setParameter ("testSignalEnable", 1.0f);
            setParameter ("testSignalType", 3.0f); // pink noise
            setParameter ("testSignalLevelDb", -12.0f);
            setParameter ("testSignalStereoMode", 4.0f); // decorrelated: side and both sides differ

            view.setVisible (true);
            view.setSize (1600, 900);
            // The same view receives both live and ghost data; the destructor undoes both
            // registrations before releaseResources.
            processor.addAudioSink (&view, 0);
            processor.addGhostSink (&view);
            view.setSampleRate (processor.getSampleRate());
            // Order 12 means 4096-point frames, which the settings test confirms as 2049 bins.
            view.setFftOrder (12);
            view.setCurveDecay (0.8f);
        }

        ~ProcessorRig()
        {
            processor.removeAudioSink (&view);
            processor.removeGhostSink (&view);
            processor.releaseResources();
        }

        // The plain value is mapped through the parameter's own range to 0..1 before being set; id
        // must name an existing parameter.
        void setParameter (const char* id, float plain)
        {
            auto* p = processor.parameters.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
        }

        // Each tick clears all four channels, so the main pair enters processBlock as silence. It
        // then fills the sidechain, processes one block and runs one view tick.
        void run (int ticks)
        {
            for (int t = 0; t < ticks; ++t)
            {
                buffer.clear();
                for (int i = 0; i < tickBlock; ++i)
                {
                    // An amplitude of 0.25 is about -12 dBFS on channel 2; channel 3 gets half of
                    // it, about -18 dBFS, so the two sidechain channels differ.
                    const auto s = 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) (sample + i) / testRate);
                    buffer.setSample (2, i, s);
                    buffer.setSample (3, i, 0.5f * s);
                }
                sample += tickBlock;
                processor.processBlock (buffer, midi);
                view.timerCallback();
            }
        }

        juce::Image shoot (const juce::String& name)
        {
            auto image = uitest::render (view);
            uitest::savePng (image, name);
            return image;
        }

        int tracePixels (const juce::Image& image, juce::Colour colour) const
        {
            // Uses a tolerance of 40 and counts only pixels inside the plot area, so matching
            // colours in labels outside the plot are ignored.
            return uitest::countPixels (image, colour, 40, view.getPlotArea().toNearestInt());
        }
    };
}

TEST (SpectrumProcessor, DrawsWhatTheProcessorSends)
{
    ProcessorRig rig;
    auto& view = rig.view;
    // Thirty ticks (480 ms) give both the live and the ghost analysis time to produce frames
    // before anything is asserted.
    rig.run (30);
    ASSERT_GT (view.getLiveAnalysisCount(), 0);
    ASSERT_GT (view.getGhostAnalysisCount(), 0);
    ASSERT_FALSE (view.getPrimaryPath().isEmpty());
    // 24000 Hz is half of testRate.
    EXPECT_FLOAT_EQ (view.getEffectiveMaxFreq(), 24000.0f); // the axis follows the host's Nyquist frequency

    // Pink noise at -12 dBFS reads well above the floor in every mode.
    for (int mode = 0; mode < 4; ++mode)
    {
        view.setChannelMode (mode);
        // Each mode gets 20 ticks before the shot, so curves decaying at 0.8 have moved to the new
        // mode's data.
        rig.run (20);
        const auto image = rig.shoot ("spectrum-mode-" + juce::String (mode));
        // In Mono both traces are the sum; the secondary then covers the primary.
        EXPECT_GT (rig.tracePixels (image, view.getPrimaryColour()) + rig.tracePixels (image, view.getSecondaryColour()), 1000) << "mode " << mode;
        const auto peak = *std::max_element (view.getTargetPrimary().begin(), view.getTargetPrimary().end());
        EXPECT_GT (peak, -60.0f) << "mode " << mode;
    }

    view.setChannelMode (0);
    rig.run (20);

    const char* fills[] { "none", "gradient", "solid" };
    int filled[3] {};
    for (int fill = 0; fill < 3; ++fill)
    {
        view.setFillMode (fill);
        const auto image = rig.shoot (juce::String ("spectrum-fill-") + fills[fill]);
        // Fill pixels lie below the traces; count anything that is neither background nor grid.
        const auto lowerPlot = view.getPlotArea().toNearestInt().withTrimmedTop ((int) view.getPlotArea().getHeight() / 2);
        filled[fill] = lowerPlot.getWidth() * lowerPlot.getHeight()
                     - uitest::countPixels (image, juce::Colour (Theme::windowBackground), 3, lowerPlot);
    }
    EXPECT_GT (filled[1], filled[0] * 3);
    EXPECT_GT (filled[2], filled[0] * 3);
    // The remaining shots keep the gradient fill.
    view.setFillMode (1);

    view.setSplitSpectrum (true);
    rig.run (4);
    rig.shoot ("spectrum-split");
    view.setSplitSpectrum (false);

    view.setFrequencyScale (1);
    rig.run (4);
    rig.shoot ("spectrum-linear");
    view.setFrequencyScale (0);

    view.setGhostVisible (true);
    view.setPeakHold (true);
    // Thirty ticks let peak hold collect peaks and the ghost build its path before the shot.
    rig.run (30);
    {
        const auto image = rig.shoot ("spectrum-peak-ghost");
        EXPECT_GT (rig.tracePixels (image, SpectrumAnalyzer::peakColourFor (view.getPrimaryColour())), 200);
        EXPECT_FALSE (view.getGhost().primaryPath.isEmpty());
    }
    view.setPeakHold (false);

    // Enables all four default guide lines, so they are drawn together with the piano keyboard.
    for (int i = 0; i < 4; ++i)
        view.setEnabled (i, true);
    view.setPianoKeyboard (true);
    rig.run (4);
    {
        const auto image = rig.shoot ("spectrum-guides-piano");
        EXPECT_GT (uitest::countPixels (image, juce::Colour (0xff8da492), 2), 1538 * 4);
    }

    // Hover, a kept band audition and a point audition at once.
    const auto plot = view.getPlotArea();
    // Converts a frequency to an x coordinate in view space: the plot's left edge plus the axis
    // position within the plot width.
    const auto xAt = [&] (float f) { return plot.getX() + view.getAxis().frequencyToX (f, plot.getWidth()); };
    using Mods = juce::ModifierKeys;
    // A Ctrl+left press and release at 4 kHz starts the kept band audition, which stays active
    // after the button is released.
    view.mouseDown (uitest::mouseEvent (view, { xAt (4000.0f), 10.0f }, Mods (Mods::leftButtonModifier | Mods::ctrlModifier)));
    view.mouseUp (uitest::mouseEvent (view, { xAt (4000.0f), 10.0f }, Mods (Mods::leftButtonModifier | Mods::ctrlModifier)));
    // A right-button press at 300 Hz is held through the hover move and the shot, and is released
    // only afterwards, so all three states appear in one image.
    view.mouseDown (uitest::mouseEvent (view, { xAt (300.0f), plot.getY() + plot.getHeight() * 0.3f }, Mods (Mods::rightButtonModifier)));
    view.mouseMove (uitest::mouseEvent (view, { xAt (1000.0f), plot.getY() + plot.getHeight() * 0.4f }));
    rig.shoot ("spectrum-hover-audition");
    view.mouseUp (uitest::mouseEvent (view, { xAt (300.0f), plot.getCentreY() }, Mods (Mods::rightButtonModifier)));

    for (int i = 0; i < 4; ++i)
        view.setEnabled (i, false);
    view.setPianoKeyboard (false);
    view.mouseExit (uitest::mouseEvent (view, { -1.0f, -1.0f }));
    // A plain left click ends the kept band; index -1 means no band is kept.
    view.mouseDown (uitest::mouseEvent (view, plot.getCentre(), Mods (Mods::leftButtonModifier))); // ends the kept band
    EXPECT_EQ (view.getBandAudition().index, -1);
    rig.run (20);

    for (int theme = 0; theme < 3; ++theme)
    {
        // After each theme switch, applyTheme and two ticks must make the edge pixel halfway down
        // match that theme's background, and the primary trace must take the theme's accent green.
        setTheme (theme);
        view.applyTheme();
        rig.run (2);
        const auto image = rig.shoot ("spectrum-theme-" + juce::String (theme));
        EXPECT_TRUE (uitest::near (image.getPixelAt (2, 450), juce::Colour (Theme::windowBackground), 2)) << theme;
        EXPECT_EQ (view.getPrimaryColour(), juce::Colour (Theme::accentGreen));
    }
}
