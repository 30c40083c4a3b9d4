// The built plug-in in the framework's VST3 hosting, its editor on the display, driven by
// real key, click and wheel events sent to the X server: what the user hears is judged from
// the output the host receives.

#include "core/TessaronAudioProcessor.h"
#include "editor/TessaronAudioProcessorEditor.h"
#include "preferences/PreferencePanel.h"
#include "reference/ReferenceTestFiles.h"
#include "services/UpdateChecker.h"
#include "support/BuildPaths.h"
#include "support/ComponentTestSupport.h"
#include "support/TempHome.h"
#include "ui/ScopedSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr double inputHz = 1000.0;       // what the host plays, 0.5 peak
    constexpr double referenceHz = 4000.0;   // the reference file, 0.25 peak

    /** Where the editor's controls sit in an editor of the hosted size, as the program lays
        it out; editor coordinates. */
    struct Spots
    {
        juce::Point<int> header;         // a bare spot of the header strip
        juce::Point<int> plot;           // the middle of the spectrum plot
        juce::Point<int> lowInPlot;      // 200 Hz, half-way up the plot
        juce::Point<int> hiMidLabel;     // the band label of 2 to 6 kHz
        juce::Point<int> presetPill;
        juce::Point<int> settings;
        juce::Point<int> minDbBox;       // the Analyzer tab's Min dB box
        juce::Rectangle<int> preferences;    // the settings window
        juce::Image preferencesPicture;      // as the program draws it
    };

    Spots spotsOfAnEditor()
    {
        Spots spots;
        TessaronAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> base (processor.createEditor());
        auto* e = dynamic_cast<TessaronAudioProcessorEditor*> (base.get());
        if (e == nullptr)
            return spots;

        e->setSize (1100, 600);
        const auto at = [e] (juce::Component& c, juce::Point<float> p) { return e->getLocalPoint (&c, p).roundToInt(); };
        const auto centreOf = [e] (juce::Component& c) { return e->getLocalArea (&c, c.getLocalBounds()).getCentre(); };

        auto& header = *e->header;
        for (int x = header.getPresetButton().getRight() + 4; x < header.getSnapshotButton().getX(); ++x)
            if (header.getComponentAt (x, header.getHeight() / 2) == &header)
                spots.header = at (header, { (float) x, (float) header.getHeight() / 2 });

        const auto plot = e->spectrum.getPlotArea();
        const auto xAt = [&] (float hz) { return plot.getX() + e->spectrum.getAxis().frequencyToX (hz, plot.getWidth()); };
        spots.plot = at (e->spectrum, plot.getCentre());
        spots.lowInPlot = at (e->spectrum, { xAt (200.0f), plot.getCentreY() });
        spots.hiMidLabel = at (e->spectrum, { xAt (3500.0f), 11.0f });
        spots.presetPill = centreOf (header.getPresetButton());
        spots.settings = centreOf (header.getSettingsButton());

        e->togglePreferences();
        if (auto* window = e->getPreferencePanel())
        {
            spots.preferences = e->getLocalArea (window, window->getLocalBounds());
            spots.preferencesPicture = uitest::render (*window);

            for (auto* child : window->spectrumTab.minDbSlider.getChildren())
                if (auto* box = dynamic_cast<juce::Label*> (child))
                    spots.minDbBox = centreOf (*box);
        }

        return spots;
    }

    /** Amplitude of one frequency in the samples (a single DFT bin). */
    double amplitudeAt (const float* samples, int count, double hz)
    {
        std::complex<double> sum;
        for (int i = 0; i < count; ++i)
            sum += (double) samples[i] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz * i / rate);
        return 2.0 * std::abs (sum) / count;
    }

    class HostedEditorKeys : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! uitest::hasDisplay())
                GTEST_SKIP() << "needs a display";

            ASSERT_TRUE (send ({ "version" })) << "xdotool is missing (scripts/common.sh installs it)";

            {
                ScopedSettings settings;
                ASSERT_TRUE (settings);
                settings->setValue ("lastUpdateCheckDate", UpdateChecker::todayString());
            }

            spots = spotsOfAnEditor();
            ASSERT_NE (spots.header, juce::Point<int>()) << "no bare spot in the header";
            ASSERT_NE (spots.minDbBox, juce::Point<int>()) << "no Min dB box";

            juce::OwnedArray<juce::PluginDescription> types;
            format.findAllTypesForFile (types, tessaron::test::vst3Bundle().getFullPathName());
            ASSERT_EQ (types.size(), 1);
            juce::String error;
            plugin = format.createInstanceFromDescription (*types[0], rate, blockSize, error);
            ASSERT_NE (plugin, nullptr) << error;
            plugin->prepareToPlay (rate, blockSize);
        }

        void TearDown() override
        {
            closeEditor();
            if (plugin != nullptr)
                plugin->releaseResources();
            plugin.reset();
        }

        /** Names a reference file in the plug-in's state, as a saved session would: playing,
            at its own level. */
        void nameReferenceInTheState()
        {
            const auto file = files.writeSine ("reference", reftest::Kind::wav24, rate, 2, 2.0, referenceHz,
                                               juce::Decibels::gainToDecibels (0.25));

            // The plug-in's own block opens the component state; the wrapper's private data
            // after it is left out, which the wrapper reads as a plain state.
            juce::MemoryBlock hostState;
            plugin->getStateInformation (hostState);
            auto outer = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
            ASSERT_NE (outer, nullptr);
            juce::MemoryBlock component;
            ASSERT_NE (outer->getChildByName ("IComponent"), nullptr);
            component.fromBase64Encoding (outer->getChildByName ("IComponent")->getAllSubText());
            auto state = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
            ASSERT_NE (state, nullptr);

            auto* display = state->getChildByName ("Display");
            if (display == nullptr)
                display = state->createNewChildElement ("Display");
            display->setAttribute ("refFilePath", file.getFullPathName());
            display->setAttribute ("refSource", 1);
            display->setAttribute ("refPlaying", 1);
            display->setAttribute ("refMatchLoudness", 0);

            juce::MemoryBlock block;
            juce::AudioProcessor::copyXmlToBinary (*state, block);
            juce::XmlElement wrapped ("VST3PluginState");
            wrapped.createNewChildElement ("IComponent")->addTextElement (block.toBase64Encoding());
            juce::AudioProcessor::copyXmlToBinary (wrapped, hostState);
            plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
        }

        void openEditor()
        {
            editor.reset (plugin->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            window = std::make_unique<juce::DocumentWindow> ("Tessaron host", juce::Colours::black, 0);
            window->setContentNonOwned (editor.get(), true);
            window->setTopLeftPosition (60, 60);
            window->setVisible (true);
            play (40);
            origin = editor->getScreenPosition();
        }

        /** The host closes the editor: its window goes, then the editor. */
        void closeEditor()
        {
            if (window != nullptr)
                window->clearContentComponent();
            window.reset();
            editor.reset();
        }

        //==============================================================================
        bool send (const juce::StringArray& arguments) { return uitest::xdotool (arguments); }

        /** A gesture, then some audio while the plug-in takes it in. What it causes is waited
            for by the caller (a loaded machine may take any time); what it must not cause is
            judged after this, which on a slow machine can miss a fault but never report one. */
        void act (const juce::StringArray& arguments)
        {
            EXPECT_TRUE (send (arguments)) << arguments.joinIntoString (" ");
            play (20);
        }

        juce::StringArray moveTo (juce::Point<int> spot) const
        {
            const auto screen = origin + spot;
            return { "mousemove", juce::String (screen.x), juce::String (screen.y), "sleep", "0.1" };
        }

        void click (juce::Point<int> spot, const juce::String& button = "1")
        {
            auto gesture = moveTo (spot);
            gesture.addArray ({ "click", button });
            act (gesture);
        }

        bool windowShows (const juce::String& title)
        {
            return send ({ "search", "--onlyvisible", "--name", "^" + title + "$" });
        }

        /** The share of pixels of an area of the editor (editor coordinates) that the screen
            shows otherwise than the picture of it does. */
        double shareUnlike (const juce::Image& picture, juce::Rectangle<int> area, const juce::String& name)
        {
            play (2);    // the host's audio runs on while the screen is watched
            const auto shown = uitest::settledScreenPicture (area + origin, name);
            if (! shown.isValid() || shown.getBounds() != picture.getBounds())
                return -1.0;
            return uitest::countDifferingPixels (shown, picture, 24) / (double) (area.getWidth() * area.getHeight());
        }

        /** Whether the screen shows the settings window as the program draws it, or nothing
            of it. */
        bool settingsShow()
        {
            return juce::isPositiveAndBelow (shareUnlike (spots.preferencesPicture, spots.preferences, "hosted-keys-settings"), 0.02);
        }

        bool settingsGone()
        {
            return shareUnlike (spots.preferencesPicture, spots.preferences, "hosted-keys-settings") > 0.5;
        }

        //==============================================================================
        /** Plays blocks of the host's sine through the plug-in, letting messages flow between
            them; the last block's input and output stay for a look. */
        void play (int blocks)
        {
            juce::MidiBuffer midi;
            for (int block = 0; block < blocks; ++block)
            {
                for (int i = 0; i < blockSize; ++i)
                    for (int c = 0; c < 2; ++c)
                        buffer.setSample (c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * inputHz * (double) (position + i) / rate));
                position += blockSize;
                input.makeCopyOf (buffer);
                plugin->processBlock (buffer, midi);
                uitest::pumpMessages (2);
            }
        }

        /** Output level over input level of the last block, in dB. */
        double lastBlockGainDb() const
        {
            return juce::Decibels::gainToDecibels (buffer.getRMSLevel (0, 0, blockSize) / input.getRMSLevel (0, 0, blockSize), -200.0f);
        }

        /** Whether the output is the reference rather than the input, after some audio. */
        bool hearsReference()
        {
            play (12);
            const auto* out = buffer.getReadPointer (0);
            const auto ofReference = amplitudeAt (out, blockSize, referenceHz);
            const auto ofInput = amplitudeAt (out, blockSize, inputHz);
            EXPECT_GT (std::max (ofReference, ofInput), 0.002) << "neither the input nor the reference is heard";
            return ofReference > ofInput;
        }

        /** Plays until the reference (or the input) is what is heard; false if it never is. */
        bool comesToHear (bool reference)
        {
            return uitest::waitFor ([&] { return hearsReference() == reference; }, 60000);
        }

        /** Plays until the gain of the last block is within 0.1 dB of a figure, or below it. */
        bool gainComesTo (double db, bool orBelow = false)
        {
            return uitest::waitFor ([&]
            {
                play (4);
                return orBelow ? lastBlockGainDb() < db : std::abs (lastBlockGainDb() - db) < 0.1;
            }, 60000);
        }

        /** Whether a gesture changes what is heard, whatever was heard before it. */
        bool switches (const juce::StringArray& gesture)
        {
            const auto before = hearsReference();
            act (gesture);
            return comesToHear (! before);
        }

        /** Whether what is heard is as before the gesture, once it has been taken in. */
        bool keepsWhatIsHeard (const juce::StringArray& gesture)
        {
            const auto before = hearsReference();
            act (gesture);
            return hearsReference() == before;
        }

        /** Clicks the editor, as a user starts working in it, and waits until the reference
            file has loaded: R, the listen key, until the reference is heard, and once more. */
        void engageAndWaitForTheReference()
        {
            click (spots.header);
            ASSERT_FALSE (hearsReference());

            // R does nothing until the file has loaded, and a key taken in late would undo
            // the next: each press is given long enough to be heard.
            bool heard = false;
            for (int attempt = 0; attempt < 12 && ! heard; ++attempt)
            {
                act ({ "key", "r" });
                heard = uitest::waitFor ([&] { return hearsReference(); }, 10000);
            }
            ASSERT_TRUE (heard) << "the reference file never played";

            act ({ "key", "r" });
            ASSERT_TRUE (comesToHear (false));
        }

        tessaron::test::TempHome home;
        reftest::Fixtures files;
        Spots spots;
        juce::VST3PluginFormat format;
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::unique_ptr<juce::DocumentWindow> window;
        juce::Point<int> origin;
        juce::AudioBuffer<float> buffer { 2, blockSize }, input;
        juce::int64 position = 0;
    };
}

TEST_F (HostedEditorKeys, OnlyALoneCtrlTapSwitchesBetweenInputAndReference)
{
    nameReferenceInTheState();
    openEditor();
    engageAndWaitForTheReference();

    act ({ "key", "ctrl" });
    EXPECT_TRUE (comesToHear (true)) << "a lone tap";
    act ({ "key", "ctrl" });
    EXPECT_TRUE (comesToHear (false)) << "a second lone tap";

    // Ctrl+wheel over the spectrum zooms its level axis.
    auto wheel = moveTo (spots.plot);
    wheel.addArray ({ "keydown", "ctrl", "click", "4", "click", "4", "keyup", "ctrl" });
    EXPECT_TRUE (keepsWhatIsHeard (wheel)) << "Ctrl+wheel";

    // Ctrl+click on a band label keeps the band: the input is filtered, and not replaced.
    auto keep = moveTo (spots.hiMidLabel);
    keep.addArray ({ "keydown", "ctrl", "click", "1", "keyup", "ctrl" });
    EXPECT_TRUE (keepsWhatIsHeard (keep)) << "Ctrl+click on a band label";
    EXPECT_TRUE (gainComesTo (-6.0, true)) << "no band kept";
    click (spots.plot);    // a plain click in the plot lets the band go
    EXPECT_TRUE (gainComesTo (0.0)) << "the kept band stayed";

    // Ctrl alone with the preset menu open; then Ctrl alone, and Ctrl+V, while the Save Preset
    // dialog is open. The pointer rests on the header, where the editor hears the modifiers.
    click (spots.presetPill);
    ASSERT_TRUE (uitest::waitFor ([&] { return windowShows ("menu"); }));
    EXPECT_TRUE (keepsWhatIsHeard ({ "key", "ctrl" })) << "Ctrl with the preset menu open";
    act ({ "key", "Down", "Up", "Return" });    // "Save Preset...", above the disabled Delete
    ASSERT_TRUE (uitest::waitFor ([&] { return windowShows ("Save Preset"); }));
    act (moveTo (spots.header));
    EXPECT_TRUE (keepsWhatIsHeard ({ "key", "ctrl" })) << "Ctrl with the Save Preset dialog open";
    EXPECT_TRUE (keepsWhatIsHeard ({ "key", "ctrl+v" })) << "Ctrl+V in the preset name";
    act ({ "key", "Escape" });
    ASSERT_TRUE (uitest::waitFor ([&] { return ! windowShows ("Save Preset"); }));

    // Ctrl+A, and Ctrl alone, in the Analyzer tab's Min dB box.
    click (spots.settings);
    ASSERT_TRUE (uitest::waitFor ([&] { return settingsShow(); })) << "no settings window";
    click (spots.minDbBox);
    EXPECT_TRUE (keepsWhatIsHeard ({ "key", "ctrl+a" })) << "Ctrl+A in a text field";
    act (moveTo (spots.header));    // off the slider, which keeps modifier reports to itself
    EXPECT_TRUE (keepsWhatIsHeard ({ "key", "ctrl" })) << "Ctrl in a text field";

    // Escape leaves the text field, and a second Escape or a click outside the window closes
    // it: the screen is watched until the window has gone before the click that brings the
    // keys back to the editor.
    act ({ "key", "Escape" });
    act ({ "key", "Escape" });
    click (spots.header);
    ASSERT_TRUE (uitest::waitFor ([&] { return settingsGone(); })) << "the settings window stayed";
    click (spots.header);
    EXPECT_TRUE (switches ({ "key", "ctrl" })) << "a lone tap after all that";
}

// Closing the editor ends an audition: from the first block after it, the output is the
// input, as without audition.
TEST_F (HostedEditorKeys, ClosingTheEditorEndsTheAudition)
{
    for (const juce::String audition : { "kept band", "held right button" })
    {
        SCOPED_TRACE (audition);
        openEditor();
        click (spots.header);

        if (audition == "kept band")
        {
            auto keep = moveTo (spots.hiMidLabel);
            keep.addArray ({ "keydown", "ctrl", "click", "1", "keyup", "ctrl" });
            act (keep);
        }
        else
        {
            auto hold = moveTo (spots.lowInPlot);
            hold.addArray ({ "mousedown", "3" });
            act (hold);
        }

        EXPECT_TRUE (gainComesTo (-6.0, true)) << "the audition does not filter";
        closeEditor();
        play (1);
        EXPECT_NEAR (lastBlockGainDb(), 0.0, 0.1) << "the first block after the editor";
        play (10);
        EXPECT_NEAR (lastBlockGainDb(), 0.0, 0.1);

        // The button comes up over the next editor, whose framework then no longer holds
        // it down.
        if (audition == "held right button")
        {
            openEditor();
            auto release = moveTo (spots.header);
            release.add ("mouseup");
            release.add ("3");
            act (release);
        }
    }
}
