/*
 * Tests the calibration panel: first the static text of expected meter readings for each signal
 * type and the gain-to-dB floor, then a panel bound to a real processor's parameter tree, where
 * the type box, toggle, sliders and host parameter changes must stay in step with each other and
 * with the reading text. Host changes reach the controls asynchronously, so the tests wait with
 * uitest::waitFor before checking. A last test builds the panel on a tree holding no parameters
 * and checks the reading still follows the type box.
 */
#include "preferences/CalibrationPanel.h"

#include "PreferenceTestRig.h"
#include "core/TessaronAudioProcessor.h"
#include "support/StubProcessor.h"

#include <gtest/gtest.h>

using tessaron::test::PreferenceTestBase;

TEST (CalibrationReading, ExpectedReadingText)
{
    // Each case gives a type index, a level in dB, a frequency in Hz, a DC offset in percent and
    // the exact expected text.
    struct Case { const char* name; int type; double level, freq, dc; const char* text; };
    // Worked values: -6 dB is about 0.501 in amplitude, plus 0.1 of DC gives a 0.601 peak, or -4.4
    // dBFS, and the DC alone reads -20 dB; with silence, -2.5 % gives 0.025, or -32.0 dB, for both
    // peak and DC; 1e-5 plus 0.01 gives -40.0; 0.004 % falls below the 0.005 % threshold, so no DC
    // line is added.
    const Case cases[] {
        { "sine", 0, -18, 1000, 0,
          "Peak:  -18.0 dBFS\nFFT bin (bin-aligned):  -18.0 dB  at  1000.0 Hz" },
        { "sine with DC +10 %", 0, -6, 1000, 10,
          "Peak:  -4.4 dBFS\nFFT bin (bin-aligned):  -6.0 dB  at  1000.0 Hz\nDC meter:  -20.0 dB  (+10.00 %)" },
        { "silence with DC -2.5 %", 4, -18, 1000, -2.5,
          "Peak:  -32.0 dBFS\nFFT:  noise floor only\nDC meter:  -32.0 dB  (-2.50 %)" },
        { "DC below 0.005 % counts as none", 0, -12, 440, 0.004,
          "Peak:  -12.0 dBFS\nFFT bin (bin-aligned):  -12.0 dB  at  440.0 Hz" },
        { "silence", 4, -18, 1000, 0, "Peak:  -inf dBFS\nFFT:  noise floor only" },
        { "sweep", 1, -20, 1000, 0, "Peak:  -20.0 dBFS\nFFT:  flat line at -20.0 dB over 20 Hz-20 kHz" },
        { "white noise", 2, -18, 1000, 0, "Peak:  bursts up to ~0 dBFS (random)\nFFT:  flat spectrum (white); noise floor depends on bin width" },
        { "pink noise", 3, -18, 1000, 0, "Peak:  bursts (random)\nFFT:  -3 dB per octave slope" },
        { "no selection", -1, -18, 1000, 0, "\n" },
        { "DC alone at -100 dB level", 0, -100, 1000, 1, "Peak:  -40.0 dBFS\nFFT bin (bin-aligned):  -100.0 dB  at  1000.0 Hz\nDC meter:  -40.0 dB  (+1.00 %)" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (CalibrationPanel::expectedReading (c.type, c.level, c.freq, c.dc), juce::String (c.text)) << c.name;

    // gainToDb returns the floor for zero and for a gain whose dB lies below it (1e-9 would be
    // -180), and otherwise 20·log10, so 0.1 gives -20.
    EXPECT_DOUBLE_EQ (CalibrationPanel::gainToDb (0.0, -100.0), -100.0);
    EXPECT_DOUBLE_EQ (CalibrationPanel::gainToDb (1e-9, -100.0), -100.0);
    EXPECT_NEAR (CalibrationPanel::gainToDb (0.1, -100.0), -20.0, 1e-12);
}

namespace
{
    struct CalibrationPanelTest : PreferenceTestBase
    {
        TessaronAudioProcessor processor;

        // Sets a parameter by plain value, converting to its normalised range and notifying as the
        // host would; a missing id fails and returns from this helper.
        void setParameter (const char* id, float plainValue)
        {
            auto* p = processor.parameters.getParameter (id);
            ASSERT_NE (p, nullptr) << id;
            p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
        }
    };
}

TEST_F (CalibrationPanelTest, FollowsTheParametersAndTheirHostChanges)
{
    const auto lookAndFeel = getSharedLookAndFeel();
    CalibrationPanel panel (processor.parameters);
    panel.setSize (620, 450);

    // Defaults: sine at -18 dB and 1000 Hz, signal off, sweep slider disabled.
    EXPECT_EQ (panel.readingText.getText(), juce::String ("Peak:  -18.0 dBFS\nFFT bin (bin-aligned):  -18.0 dB  at  1000.0 Hz"));
    EXPECT_FALSE (panel.sweepSlider.isEnabled());
    EXPECT_FALSE (panel.enableToggle.getToggleState());
    EXPECT_EQ (panel.freqSlider.getTextFromValue (panel.freqSlider.getValue()), juce::String ("1000.0 Hz"));
    EXPECT_EQ (panel.dcSlider.getTextFromValue (-2.5), juce::String ("-2.50 %"));

    // Synchronous notification makes the panel act and write the parameter before the next line;
    // only type 1, Sweep, enables the sweep slider and label.
    panel.typeBox.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_TRUE (panel.sweepSlider.isEnabled());
    EXPECT_TRUE (panel.sweepLabel.isEnabled());
    EXPECT_EQ (processor.parameters.getParameter ("testSignalType")->getCurrentValueAsText(), juce::String ("Sweep"));
    panel.typeBox.setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_FALSE (panel.sweepSlider.isEnabled());
    panel.typeBox.setSelectedItemIndex (0, juce::sendNotificationSync);

    // The host moves the parameters; the attachments bring them to the controls.
    setParameter ("testSignalEnable", 1.0f);
    setParameter ("testSignalLevelDb", -6.0f);
    setParameter ("testSignalDcOffset", 10.0f);
    // Waits until the last of the three changes has reached the controls.
    uitest::waitFor ([&] { return panel.enableToggle.getToggleState() && panel.dcSlider.getValue() > 9.0; });

    EXPECT_TRUE (panel.enableToggle.getToggleState());
    // The text matches the sine with +10 % DC case above.
    EXPECT_EQ (panel.readingText.getText(),
               juce::String ("Peak:  -4.4 dBFS\nFFT bin (bin-aligned):  -6.0 dB  at  1000.0 Hz\nDC meter:  -20.0 dB  (+10.00 %)"));

    const auto image = uitest::render (panel);
    // With the signal on, the pixel at (300, 1) is red; after the signal is turned off it no
    // longer is.
    EXPECT_TRUE (uitest::near (image.getPixelAt (300, 1), juce::Colour (0xffff5050))) << "the red bar";
    uitest::savePng (image, "prefs-calibration-on");

    setParameter ("testSignalEnable", 0.0f);
    uitest::waitFor ([&] { return ! panel.enableToggle.getToggleState(); });
    EXPECT_FALSE (panel.enableToggle.getToggleState());
    EXPECT_FALSE (uitest::near (uitest::render (panel).getPixelAt (300, 1), juce::Colour (0xffff5050)));

    // A click on the toggle reaches the parameter.
    panel.enableToggle.setToggleState (true, juce::sendNotificationSync);
    // The raw value is a float, so 0.5 or more counts as on.
    EXPECT_GE (processor.parameters.getRawParameterValue ("testSignalEnable")->load(), 0.5f);
}

TEST_F (CalibrationPanelTest, LayoutCloseAndHints)
{
    CalibrationPanel panel (processor.parameters);
    panel.setSize (620, 450);

    // At 620 by 450 the rows sit 8 in from the left, the label column is 120 wide so the controls
    // start at 128, and the right edges end at 604, 16 short of 620.
    EXPECT_EQ (panel.enableToggle.getBounds(), juce::Rectangle<int> (120, 38, 484, 30));
    EXPECT_EQ (panel.typeLabel.getBounds(), juce::Rectangle<int> (8, 72, 120, 30));
    EXPECT_EQ (panel.typeBox.getBounds(), juce::Rectangle<int> (128, 72, 476, 30));
    EXPECT_EQ (panel.dcSlider.getBounds().getY(), 242);
    EXPECT_EQ (panel.readingHeading.getBounds(), juce::Rectangle<int> (8, 284, 596, 30));
    EXPECT_EQ (panel.readingText.getBounds(), juce::Rectangle<int> (8, 314, 596, 90));
    EXPECT_EQ (panel.closeButton.getBounds(), juce::Rectangle<int> (128, 416, 74, 26));

    int closes = 0;
    panel.onClose = [&] { ++closes; };
    panel.closeButton.triggerClick();
    // The click's close callback may arrive later, so the count is awaited.
    uitest::waitFor ([&] { return closes > 0; });
    EXPECT_EQ (closes, 1);

    HintManager hints;
    panel.setHintManager (&hints);
    // Entering the level slider puts its hint on top of the manager, and leaving takes it off.
    panel.mouseEnter (uitest::mouseEvent (panel.levelSlider, { 5.0f, 5.0f }));
    EXPECT_EQ (hints.getTop().text, juce::String ("Test signal  |  Verify meters read expected levels"));
    panel.mouseExit (uitest::mouseEvent (panel.levelSlider, { 5.0f, 5.0f }));
    EXPECT_NE (hints.getTop().text, juce::String ("Test signal  |  Verify meters read expected levels"));
}

TEST_F (CalibrationPanelTest, WithoutParametersTheControlsStillUpdateTheText)
{
    // An empty layout gives a tree with no parameters at all.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    StubProcessor bare;
    juce::AudioProcessorValueTreeState state (bare, nullptr, "Parameters", std::move (layout));

    CalibrationPanel panel (state);
    panel.typeBox.setSelectedItemIndex (3, juce::sendNotificationSync);
    // Type 3 still produces the pink-noise text.
    EXPECT_EQ (panel.readingText.getText(), juce::String ("Peak:  bursts (random)\nFFT:  -3 dB per octave slope"));
}
