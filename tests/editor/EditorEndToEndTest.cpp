// The whole editor on a (virtual) display, fed from a second thread as a host would, driven
// by mouse events through its window and photographed in every view.

#include "EditorFixture.h"

#include "core/DisplayStateKeys.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
    using editortest::clickThroughPeer;

    // Plays the part of a host's audio thread: it prepares the processor at 48 kHz with 512-sample
    // blocks and processes blocks on its own thread. The destructor sets done and joins, so no
    // block is still running once the feeder is gone.
    class SineFeeder
    {
    public:
        explicit SineFeeder (TessaronAudioProcessor& p) : processor (p)
        {
            processor.prepareToPlay (48000.0, 512);
            thread = std::thread ([this] { run(); });
        }

        ~SineFeeder()
        {
            done = true;
            thread.join();
        }

    private:
        void run()
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            for (int block = 0; ! done; ++block)
            {
                for (int i = 0; i < 512; ++i)
                {
                    // Time counts samples across blocks, so each sine continues without a phase
                    // jump. For example, block 2, sample 0 is at 1024 / 48000 ≈ 21.3 ms.
                    const double t = (double) (block * 512 + i) / 48000.0;
                    // The left channel carries 440 Hz at 0.4 and the right 1320 Hz at 0.3 with a
                    // 0.7 rad offset, so the two channels differ in every view.
                    buffer.setSample (0, i, (float) (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t)));
                    buffer.setSample (1, i, (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 1320.0 * t + 0.7)));
                }
                processor.processBlock (buffer, midi);
                // 10667 µs ≈ 512 / 48000 s, which paces the blocks at roughly real time.
                std::this_thread::sleep_for (std::chrono::microseconds (10667));
            }
        }

        TessaronAudioProcessor& processor;
        // Atomic because the test thread writes it in the destructor while the feeder thread reads
        // it on every loop.
        std::atomic<bool> done { false };
        std::thread thread;
    };

    /** One mouse event at a point of a component (its own coordinates), through its window. */
    void mouseThroughPeer (juce::Component& target, juce::Point<float> local, juce::ModifierKeys mods, juce::int64 time)
    {
        // ASSERT_NE returns from this void helper when there is no window, so no event is sent.
        auto* peer = target.getPeer();
        ASSERT_NE (peer, nullptr);
        // handleMouseEvent takes window coordinates, so the component-local point goes to screen
        // coordinates and then into the peer's space. Modifiers holding a button make a press or
        // drag; empty modifiers make a release.
        const auto position = peer->globalToLocal (target.localPointToGlobal (local));
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                juce::MouseInputSource::defaultPressure, 0.0f, time);
    }

    void chooseView (TessaronAudioProcessorEditor& editor, int mode)
    {
        clickThroughPeer (editor.footer.viewPill);      // opens the menu
        juce::PopupMenu::dismissAllActiveMenus();
        // Menu items are numbered from 1, because a PopupMenu result of 0 means dismissed; view
        // mode 1 is therefore item 2.
        editor.footer.viewPill.onMenuResult (mode + 1);  // the item the user picks
        uitest::pumpMessages (50);
    }

    void photograph (TessaronAudioProcessorEditor& editor, const juce::String& name)
    {
        // 400 ms of messages let repaints and timers settle before the snapshot.
        uitest::pumpMessages (400);
        uitest::savePng (editor.createComponentSnapshot (editor.getLocalBounds()), name);
    }
}

class EditorEndToEnd : public EditorFixture,
                       public ::testing::WithParamInterface<juce::AudioProcessor::WrapperType>
{
};

TEST_P (EditorEndToEnd, EveryViewAndPanelOnScreen)
{
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "needs a display";

    // The wrapper type is set before the processor is built so that it reports that wrapper. It is
    // reset right after so later processors are not affected.
    juce::AudioProcessor::setTypeOfNextNewPlugin (GetParam());
    processor = std::make_unique<TessaronAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    // Only the VST3 run saves pictures, so the Standalone run does not overwrite them.
    const bool first = GetParam() == juce::AudioProcessor::wrapperType_VST3;

    SineFeeder feeder (*processor);
    auto& e = open();
    e.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    e.setVisible (true);
    uitest::pumpMessages (300);
    ASSERT_NE (e.getPeer(), nullptr);
    // 1100 is the editor's width at scale 1.
    EXPECT_EQ (e.getWidth(), 1100);

    if (first)
        photograph (e, "editor-spectrum");

    chooseView (e, 1);
    EXPECT_EQ (e.getViewMode(), 1);
    EXPECT_TRUE (e.oscilloscope.isVisible());
    // The oscilloscope takes the spectrum's inset bounds.
    EXPECT_EQ (e.oscilloscope.getBounds(), juce::Rectangle<int> (12, 40, 1076, 484));
    if (first)
        photograph (e, "editor-oscilloscope");

    chooseView (e, 2);
    EXPECT_TRUE (e.waterfall.isVisible());
    if (first)
    {
        // An extra 1.5 s lets the feeder's audio fill waterfall rows before the photograph.
        uitest::pumpMessages (1500);
        photograph (e, "editor-waterfall");
    }

    chooseView (e, 0);
    clickThroughPeer (e.footer.stereoButton);
    EXPECT_TRUE (e.isMeteringVisible());
    EXPECT_TRUE (e.stereoPanel.isShowing());
    EXPECT_EQ (e.stereoPanel.getWidth(), 180);
    if (first)
        photograph (e, "editor-stereo");

    // Clicking LUFS takes the shared column from stereo and unlights the stereo pill.
    clickThroughPeer (e.footer.lufsButton);
    EXPECT_TRUE (e.isLufsVisible());
    EXPECT_FALSE (e.isMeteringVisible());
    EXPECT_FALSE (e.footer.stereoButton.getToggleState());
    EXPECT_TRUE (e.lufsPanel.isShowing());
    if (first)
        photograph (e, "editor-lufs");

    clickThroughPeer (e.footer.referenceButton);
    EXPECT_TRUE (e.isReferencePanelVisible());
    EXPECT_TRUE (e.referencePanel.isShowing());
    EXPECT_EQ (e.referencePanel.getHeight(), 56);
    if (first)
        photograph (e, "editor-reference");

    // The timer tick is what writes the strip's visibility into the display state.
    e.timerCallback();
    EXPECT_TRUE ((bool) processor->getDisplayState()[DisplayStateKeys::refPanelVisible]);

    clickThroughPeer (e.spectrum.fullscreenButton);
    EXPECT_TRUE (e.isFullscreen());
    EXPECT_FALSE (e.footer.isVisible());
    EXPECT_EQ (e.spectrum.getBounds(), juce::Rectangle<int> (0, 0, 1100, 576));
    if (first)
        photograph (e, "editor-fullscreen");
    clickThroughPeer (e.spectrum.fullscreenButton);
    EXPECT_FALSE (e.isFullscreen());
    EXPECT_TRUE (e.footer.isVisible());

    // At scale 1.5 the window grows to 1100 × 1.5 = 1650 by 600 × 1.5 = 900, while the content
    // root keeps its 1100 × 600 logical bounds.
    e.setUiScale (1.5f);
    EXPECT_EQ (e.getWidth(), 1650);
    EXPECT_EQ (e.getHeight(), 900);
    EXPECT_EQ (e.getContentRoot().getBounds(), juce::Rectangle<int> (0, 0, 1100, 600));
    if (first)
        photograph (e, "editor-scale-1.5");

    e.removeFromDesktop();
}

// A right-button drag in the spectrum auditions the band under the mouse; the release ends it.
using SpectrumAudition = EditorFixture;

TEST_F (SpectrumAudition, RightDragInTheSpectrumAuditions)
{
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "needs a display";

    auto& e = openOnDisplay();

    const auto plot = e.spectrum.getPlotArea();
    const auto& axis = e.spectrum.getAxis();
    // Maps a frequency to spectrum coordinates by offsetting the axis position by the plot's left
    // edge.
    const auto xAt = [&] (float hz) { return plot.getX() + axis.frequencyToX (hz, plot.getWidth()); };
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    const auto time = juce::Time::currentTimeMillis();

    // A right press at 1 kHz starts a point audition on filterA. The 30 Hz tolerance absorbs pixel
    // rounding.
    mouseThroughPeer (e.spectrum, { xAt (1000.0f), plot.getCentreY() }, right, time);
    EXPECT_TRUE (processor->dsp.filterA.enabled.load());
    EXPECT_NEAR (processor->dsp.filterA.frequency.load(), 1000.0f, 30.0f);

    // The button is still held, so this is a drag; the tolerance is scaled with frequency, 3% as
    // at 1 kHz.
    mouseThroughPeer (e.spectrum, { xAt (4000.0f), plot.getCentreY() }, right, time + 50);
    EXPECT_TRUE (processor->dsp.filterA.enabled.load());
    EXPECT_NEAR (processor->dsp.filterA.frequency.load(), 4000.0f, 120.0f);
    EXPECT_FALSE (processor->dsp.filterA.notch.load());

    // Empty modifiers release the button, and the audition ends.
    mouseThroughPeer (e.spectrum, { xAt (4000.0f), plot.getCentreY() }, {}, time + 100);
    EXPECT_FALSE (processor->dsp.filterA.enabled.load());
    e.removeFromDesktop();
}

// Nothing on screen shows an audition once the editor is gone: closing it ends a band kept
// with Ctrl+click and a point audition whose right button is still held.
TEST_F (SpectrumAudition, ClosingTheEditorEndsEveryAudition)
{
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "needs a display";

    processor->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512), input;
    juce::MidiBuffer midi;
    juce::int64 position = 0;
    // Fills both channels with a 0.5 sine at 1 kHz continuing from position, keeps a copy as input
    // and processes the block. It returns channel 0's output-over-input RMS in dB; for example,
    // halving the level gives about −6.02 dB.
    const auto outputOverInputDb = [&]
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) (position + i) / 48000.0));
        position += 512;
        input.makeCopyOf (buffer);
        processor->processBlock (buffer, midi);
        return juce::Decibels::gainToDecibels (buffer.getRMSLevel (0, 0, 512) / input.getRMSLevel (0, 0, 512));
    };

    // These lambdas read editor on every call, because each pass opens a new editor and the plot
    // must come from the current one.
    const auto plot = [&] { return editor->spectrum.getPlotArea(); };
    const auto xAt = [&] (float hz) { return plot().getX() + editor->spectrum.getAxis().frequencyToX (hz, plot().getWidth()); };
    const auto time = juce::Time::currentTimeMillis();
    const auto ctrl = juce::ModifierKeys::ctrlModifier;

    for (const auto* audition : { "kept band", "held right button" })
    {
        SCOPED_TRACE (audition);
        auto& e = openOnDisplay();

        if (juce::String (audition) == "kept band")
        {
            // The keyboard's modifiers reach a click through the framework's own record.
            const juce::Point<float> highBand { xAt (9000.0f), 11.0f };
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys (ctrl);
            mouseThroughPeer (e.spectrum, highBand, juce::ModifierKeys (ctrl | juce::ModifierKeys::leftButtonModifier), time);
            mouseThroughPeer (e.spectrum, highBand, juce::ModifierKeys (ctrl), time + 40);
            // The modifier record is cleared again so no later event sees Ctrl held.
            juce::ModifierKeys::currentModifiers = {};
        }
        else
        {
            // A right press with no release: the button is still down when the editor closes.
            mouseThroughPeer (e.spectrum, { xAt (100.0f), plot().getCentreY() },
                              juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), time + 2000);
        }

        // Twenty blocks let the filter settle. The next block must then be at least 6 dB down,
        // proving the audition is active before the close.
        for (int block = 0; block < 20; ++block)
            outputOverInputDb();
        ASSERT_LT (outputOverInputDb(), -6.0) << "the audition did not filter";

        // Closing must disable both filters, and the very first block afterwards must pass within
        // 0.1 dB.
        editor->removeFromDesktop();
        editor.reset();
        EXPECT_FALSE (processor->dsp.filterA.enabled.load());
        EXPECT_FALSE (processor->dsp.filterB.enabled.load());
        EXPECT_NEAR (outputOverInputDb(), 0.0, 0.1) << "the first block after the editor";
    }

    // The held button comes up over the next window, so no later test starts with it down.
    auto& next = openOnDisplay();
    // The release is timed after every earlier event, over the newly opened editor's plot.
    mouseThroughPeer (next.spectrum, { xAt (100.0f), plot().getCentreY() }, {}, time + 4000);
}

// Each wrapper type runs EveryViewAndPanelOnScreen once; only the VST3 run photographs.
INSTANTIATE_TEST_SUITE_P (Wrappers, EditorEndToEnd,
                          ::testing::Values (juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone));
