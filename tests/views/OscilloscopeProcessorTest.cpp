// The oscilloscope fed by the real processor: tap 0 and ghost sink, a playing host, the test
// signal and a sidechain reference. Writes the pictures for a person to compare with the design.

#include "core/TessaronAudioProcessor.h"
#include "support/TestAudio.h"
#include "views/oscilloscope/OscilloscopeView.h"

#include "support/ComponentTestSupport.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using TestAudio::testRate;
    constexpr int blockSize = 480;
    constexpr double bpm = 120.0;
    // At 120 bpm a beat lasts half a second, so it holds half of testRate samples.
    constexpr double samplesPerBeat = 60.0 * testRate / bpm;

    // Reports a fixed 120 bpm, the ppq that play() sets before each block, and loop points only
    // while looping is set.
    struct HostPlayHead final : juce::AudioPlayHead
    {
        double ppq = 0.0;
        bool playing = true;
        bool looping = false;
        double loopStart = 0.0, loopEnd = 0.0;

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setPpqPosition (ppq);
            info.setIsPlaying (playing);
            info.setIsLooping (looping);
            if (looping)
                info.setLoopPoints (LoopPoints { loopStart, loopEnd });
            return info;
        }
    };

    /** A bass line with a decaying kick on every beat; the right channel a fifth above, quieter. */
    float music (juce::int64 i, int channel)
    {
        const auto t = (double) i / testRate;
        // beatPhase is the time in seconds since the latest beat, so each beat restarts a 70 Hz
        // kick that decays with a 60 ms time constant.
        const auto beatPhase = std::fmod ((double) i, samplesPerBeat) / testRate;
        const auto kick = 0.55 * std::exp (-beatPhase / 0.06) * std::sin (2.0 * juce::MathConstants<double>::pi * 70.0 * beatPhase);
        const auto tone = channel == 0 ? 0.35 * std::sin (2.0 * juce::MathConstants<double>::pi * 20.0 * t)
                                       : 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 30.0 * t + 0.7);
        return (float) (kick + tone);
    }

    float reference (juce::int64 i, int channel)
    {
        const auto t = (double) i / testRate;
        // A 16 Hz sine for the sidechain channels, in the same phase on both sides, with left
        // twice as loud as right.
        return (float) ((channel == 0 ? 0.6 : 0.3) * std::sin (2.0 * juce::MathConstants<double>::pi * 16.0 * t));
    }

    struct ScopeThroughProcessor : testing::Test
    {
        tessaron::test::TempHome home;
        uitest::ThemeGuard themeGuard;
        TessaronAudioProcessor processor;
        HostPlayHead playHead;
        OscilloscopeView view;
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer;
        juce::int64 position = 0;
        bool withReference = false;

        void SetUp() override
        {
            auto layout = processor.getBusesLayout();
            // Bus 1 is made stereo so the processor has four input channels; play() writes the
            // reference into channels 2 and 3.
            layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
            ASSERT_TRUE (processor.setBusesLayout (layout));
            processor.setPlayHead (&playHead);
            processor.setRateAndBufferSizeDetails (testRate, blockSize);  // as a host does before preparing
            processor.prepareToPlay (testRate, blockSize);
            buffer.setSize (processor.getTotalNumInputChannels(), blockSize);

            view.setSize (800, 420);
            view.setVisible (true);
            // The view is attached to tap 0 and as the ghost sink; TearDown removes both in
            // reverse order before the resources are released.
            processor.addAudioSink (&view, 0);
            processor.addGhostSink (&view);
            view.setSampleRate (processor.getSampleRate());
            view.timerCallback();
            ASSERT_EQ (view.getFifo().getCapacity(), 8192);
        }

        void TearDown() override
        {
            processor.removeGhostSink (&view);
            processor.removeAudioSink (&view);
            processor.setPlayHead (nullptr);
            processor.releaseResources();
        }

        void setParameter (const char* id, float plainValue)
        {
            auto* p = processor.parameters.getParameter (id);
            // Parameters take normalised values, so the plain value is converted through the
            // parameter's own range first.
            p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
        }

        /** Plays for the given beats; the view ticks about every 16 ms, as its timer would,
            and is told the host tempo and whether a reference is present, as the editor does. */
        void play (double beats)
        {
            // Rounded up, so at least the requested beats are played, in whole blocks.
            const auto blocks = (int) std::ceil (beats * samplesPerBeat / blockSize);
            for (int b = 0; b < blocks; ++b)
            {
                buffer.clear();
                for (int i = 0; i < blockSize; ++i)
                {
                    buffer.setSample (0, i, music (position + i, 0));
                    buffer.setSample (1, i, music (position + i, 1));
                    if (withReference)
                    {
                        buffer.setSample (2, i, reference (position + i, 0));
                        buffer.setSample (3, i, reference (position + i, 1));
                    }
                }

                // The ppq is taken from the sample position before processing; once it reaches the
                // loop end, the position jumps back to the loop start, as a looping host would.
                playHead.ppq = (double) position / samplesPerBeat;
                if (playHead.looping && playHead.ppq >= playHead.loopEnd)
                {
                    position = (juce::int64) (playHead.loopStart * samplesPerBeat);
                    playHead.ppq = playHead.loopStart;
                }

                processor.processBlock (buffer, midi);
                position += blockSize;

                // Every second block the view gets the host tempo and the reference flag read from
                // the processor, then ticks; the final tick after the loop draws the last blocks.
                if (b % 2 == 1)
                {
                    view.setBpm (processor.hostBpm.load());
                    view.setGhostAvailable (processor.referenceAvailable.load());
                    view.timerCallback();
                }
            }
            view.timerCallback();
        }

        juce::Image snapshot (const juce::String& name)
        {
            auto image = uitest::render (view);
            uitest::savePng (image, name);
            return image;
        }

        int tracePixels (const juce::Image& image, juce::Colour colour, int tolerance = 40)
        {
            // Only pixels inside the plot area count, so nothing outside the plot is counted.
            const auto plot = view.getPlotArea().toNearestInt();
            return uitest::countPixels (image, colour, tolerance, plot);
        }
    };
}

TEST_F (ScopeThroughProcessor, ChannelModesLockedToTheHost)
{
    view.setTimeDivision (3);  // two beats
    play (2.5);

    // Host at 2.5 beats of a two-beat window: the newest sample sits at a quarter.
    EXPECT_NEAR ((double) view.getWritePos() / view.getTraceLength(), 0.25, 0.01);

    for (int mode = 0; mode < 4; ++mode)
    {
        view.setChannelMode (mode);
        // Two beats per mode refill the whole window in that mode before the picture is taken.
        play (2.0);
        const auto image = snapshot ("scope-mode-" + juce::String (mode));
        if (mode != 3)  // in L+R both traces are the sum, the secondary drawn over the primary
        {
            EXPECT_GT (tracePixels (image, view.primaryColour), 500) << mode;
        }
        EXPECT_GT (tracePixels (image, view.secondaryColour), 200) << mode;
    }

    view.setChannelMode (0);
    view.setSplitView (true);
    play (2.0);
    const auto image = snapshot ("scope-split");
    const auto plot = view.getPlotArea().toNearestInt();
    // The halves are split at the plot centre with a 2 px gap on each side. The primary trace must
    // stay in the upper half, and the secondary must fill the lower one, matched with a looser
    // tolerance of 60.
    const auto upper = plot.withHeight (plot.getHeight() / 2 - 2);
    const auto lower = upper.withY (plot.getCentreY() + 2);
    EXPECT_GT (uitest::countPixels (image, view.primaryColour, 40, upper), 500);
    EXPECT_EQ (uitest::countPixels (image, view.primaryColour, 40, lower), 0);
    EXPECT_GT (uitest::countPixels (image, view.secondaryColour, 60, lower), 200);
}

TEST_F (ScopeThroughProcessor, SpectralColouringOfASweptTestSignal)
{
    setParameter ("testSignalEnable", 1.0f);
    setParameter ("testSignalType", 1.0f);  // sweep
    setParameter ("testSignalSweepRate", 2.0f);
    setParameter ("testSignalLevelDb", -8.0f);
    setParameter ("testSignalStereoMode", 5.0f);  // quadrature
    view.setTimeDivision (5);  // two bars
    view.setSpectralColoring (true);
    play (7.9);

    const auto image = snapshot ("scope-spectral");
    const auto& hues = view.getCentroidA();
    ASSERT_FALSE (hues.empty());

    // The sweep rises, so the hue grows along the window (red towards violet).
    const auto early = hues[(size_t) (view.getTraceLength() / 8)];
    const auto late = hues[(size_t) (view.getWritePos() - 600)];
    EXPECT_LT (early + 0.1f, late);
}

TEST_F (ScopeThroughProcessor, ZoomedGhostLoopAndCursor)
{
    view.setTimeDivision (2);  // one beat
    play (1.5);

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 3.5f;  // zoom 8 around the first fifth of the plot
    const auto plot = view.getPlotArea();
    view.mouseWheelMove (uitest::mouseEvent (view, { plot.getX() + 0.2f * plot.getWidth(), plot.getCentreY() }), wheel);
    ASSERT_FLOAT_EQ (view.getZoom(), 8.0f);
    play (1.0);
    snapshot ("scope-zoom8");

    wheel.deltaY = -100.0f;
    // A large negative wheel step zooms out until the zoom stops at 1.
    view.mouseWheelMove (uitest::mouseEvent (view, plot.getCentre()), wheel);
    ASSERT_FLOAT_EQ (view.getZoom(), 1.0f);

    withReference = true;
    view.setGhostVisible (true);
    play (2.0);
    EXPECT_TRUE (processor.referenceAvailable.load());
    const auto ghostImage = snapshot ("scope-ghost");
    float ghostPeak = 0.0f;
    for (auto x : view.getGhostA())
        ghostPeak = std::max (ghostPeak, std::abs (x));
    EXPECT_NEAR (ghostPeak, 0.45f, 0.02f);  // mid of 0.6 and 0.3

    // Host loop of half a beat from beat 8.25: outside the loop the window stays empty.
    withReference = false;
    view.setGhostVisible (false);
    playHead.looping = true;
    // Beats 8.25 to 8.75 in a one-beat window mean the loop covers 0.25 to 0.75 of the trace. Half
    // a beat is 12000 samples here, so the start, a quarter of the way into the 24000-sample
    // window, is 6000.
    playHead.loopStart = 8.25;
    playHead.loopEnd = 8.75;
    // The position starts at the loop start, so the first block already lies inside the loop.
    position = (juce::int64) (8.25 * samplesPerBeat);
    play (1.5);
    EXPECT_EQ (view.getLoopLengthSamples(), 12000);
    EXPECT_EQ (view.getLoopStartPos(), 6000);
    const auto loopImage = snapshot ("scope-locked-loop");
    // The left box covers the first quarter of the plot, before the loop, and the middle box
    // covers the looped half. Each is inset a few pixels from the loop edges so pixels at the
    // edges do not count.
    const auto left = juce::Rectangle<int> ((int) plot.getX() + 2, (int) plot.getY(), (int) (plot.getWidth() * 0.25f) - 4, (int) plot.getHeight());
    const auto middle = left.withX ((int) (plot.getX() + plot.getWidth() * 0.25f) + 4).withWidth ((int) (plot.getWidth() * 0.5f) - 8);
    EXPECT_EQ (uitest::countPixels (loopImage, view.primaryColour, 40, left), 0);
    EXPECT_GT (uitest::countPixels (loopImage, view.primaryColour, 40, middle), 500);

    // Level readout under the pointer, and an offset of a quarter beat.
    playHead.looping = false;
    // A quarter beat at 120 bpm is 125 ms, which is the text the label must show.
    view.setTimeOffset (0.25);
    play (1.0);
    // The pointer rests at 60% across and 30% down the plot, so the picture shows the level
    // readout there.
    view.mouseMove (uitest::mouseEvent (view, { plot.getX() + 0.6f * plot.getWidth(), plot.getY() + 0.3f * plot.getHeight() }));
    snapshot ("scope-cursor");
    EXPECT_EQ (view.offsetLabel(), "Offset 125 ms");
}
