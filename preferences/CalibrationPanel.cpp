/*
 * Shows and edits the test-signal parameters and states what the meters should read. Each control
 * is bound to its parameter through an attachment when that parameter exists, and its change
 * callback refreshes the reading text built by the static expectedReading. The sweep row is
 * enabled only for the Sweep type. A 100 ms timer keeps the reading current while Sweep is chosen,
 * and hovering a child shows a hint through an optional HintManager. resized stacks a title band,
 * the toggle, six label/control rows, the reading and a Close button from the top.
 */
#include "preferences/CalibrationPanel.h"

#include "core/ParameterIds.h"
#include "preferences/ParameterSliderText.h"
#include "preferences/PreferenceStyle.h"
#include "ui/Theme.h"
#include "ui/Typography.h"

#include <algorithm>
#include <cmath>

namespace
{
    using PreferenceStyle::rowHeight;
    using PreferenceStyle::rowGap;
    constexpr int labelColumn = 120;
    // Colour of the toggle's tick and of the top stripe painted while the signal is on.
    constexpr juce::uint32 signalOnRed = 0xffff5050;

    using APVTS = juce::AudioProcessorValueTreeState;

    // Returns null when the parameter id is absent, and the control then stays unbound.
    template <typename Attachment, typename Control>
    std::unique_ptr<Attachment> attach (APVTS& state, const char* id, Control& control)
    {
        // A missing parameter leaves the control working locally.
        if (state.getParameter (id) == nullptr)
            return {};

        return std::make_unique<Attachment> (state, id, control);
    }
}

// Example: a gain of 0.5 gives 20 log10 0.5 ≈ -6.02 dB; a gain of 0 or less skips the log and
// returns floor.
double CalibrationPanel::gainToDb (double gain, double floor)
{
    return gain > 0.0 ? std::max (20.0 * std::log10 (gain), floor) : floor;
}

juce::String CalibrationPanel::expectedReading (int type, double level, double frequency, double dcPercent)
{
    // A DC offset under 0.005 % in magnitude counts as none, so the DC line and the DC-adjusted
    // peak appear only above it.
    const auto hasDc = std::abs (dcPercent) >= 0.005;
    // Percent becomes a fraction of full scale: 1.5 % gives 0.015.
    const auto dc = hasDc ? std::abs (dcPercent) * 0.01 : 0.0;

    juce::String peak;
    if (! hasDc)
    {
        peak = juce::String (level, 1);
    }
    else
    {
        // The peak adds the DC magnitude to the sine amplitude; a level at or below -100 dB adds
        // nothing. Example: a level of -6.02 dB gives 0.5, plus DC 0.25, sums to 0.75, which shows
        // as "-2.5".
        const auto amplitude = level <= -100.0 ? 0.0 : std::pow (10.0, level / 20.0);
        const auto sum = amplitude + dc;
        peak = juce::String (sum > 0.0 ? std::max (20.0 * std::log10 (sum), -100.0) : -100.0, 1);
    }

    juce::String line1, line2;
    // The type indices follow the type box's item order: 0 Sine, 1 Sweep, 2 White Noise, 3 Pink
    // Noise, 4 Silence. Any other value leaves both lines empty.
    switch (type)
    {
        case 0:
            line1 = "Peak:  " + peak + " dBFS";
            // The FFT line uses the level alone; only the peak line includes DC.
            line2 = "FFT bin (bin-aligned):  " + juce::String (level, 1) + " dB  at  " + juce::String (frequency, 1) + " Hz";
            break;
        case 1:
            line1 = "Peak:  " + peak + " dBFS";
            line2 = "FFT:  flat line at " + juce::String (level, 1) + " dB over 20 Hz-20 kHz";
            break;
        case 2:
            line1 = "Peak:  bursts up to ~0 dBFS (random)";
            line2 = "FFT:  flat spectrum (white); noise floor depends on bin width";
            break;
        case 3:
            line1 = "Peak:  bursts (random)";
            line2 = "FFT:  -3 dB per octave slope";
            break;
        case 4:
            // For Silence, any peak comes from the DC alone.
            line1 = hasDc ? "Peak:  " + juce::String (gainToDb (dc, -100.0), 1) + " dBFS" : juce::String ("Peak:  -inf dBFS");
            line2 = "FFT:  noise floor only";
            break;
        default:
            break;
    }

    auto text = line1 + "\n" + line2;

    // This line is added for every type. Example: -1.5 % gives 0.015, so the text reads "-36.5 dB
    // (-1.50 %)"; positive offsets get an explicit "+".
    if (hasDc)
        text << "\nDC meter:  " << juce::String (gainToDb (dc, -100.0), 1) << " dB  ("
             << (dcPercent > 0.0 ? "+" : "") << juce::String (dcPercent, 2) << " %)";

    return text;
}

CalibrationPanel::CalibrationPanel (APVTS& state)
    : closeButton ("Close", Theme::mutedText, 14.0f),
      parameters (state)
{
    setOpaque (true);

    addAndMakeVisible (enableToggle);
    enableToggle.setClickingTogglesState (true);
    // A repaint is needed as well, because paint draws the stripe from the toggle's state.
    enableToggle.onStateChange = [this]
    {
        updateExpectedReading();
        repaint();
    };
    enableAttachment = attach<APVTS::ButtonAttachment> (parameters, ParameterIds::testSignalEnable, enableToggle);

    addAndMakeVisible (typeBox);
    // Item ids start at 1, so the item index 0..4 is the type number expectedReading takes.
    typeBox.addItemList ({ "Sine", "Sweep", "White Noise", "Pink Noise", "Silence" }, 1);
    typeBox.onChange = [this]
    {
        updateSweepRow();
        updateExpectedReading();
    };
    typeAttachment = attach<APVTS::ComboBoxAttachment> (parameters, ParameterIds::testSignalType, typeBox);

    const auto addLabel = [this] (juce::Label& label, const char* text)
    {
        addAndMakeVisible (label);
        label.setText (text, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centredRight);
    };
    addLabel (typeLabel, "Type");

    addAndMakeVisible (stereoBox);
    stereoBox.addItemList ({ "Mono", "Anti-Phase", "L Only", "R Only", "Decorrelated", "Quadrature" }, 1);
    stereoBox.onChange = [this] { updateExpectedReading(); };
    stereoAttachment = attach<APVTS::ComboBoxAttachment> (parameters, ParameterIds::testSignalStereoMode, stereoBox);
    addLabel (stereoLabel, "Stereo");

    // When bound is true, a value change rebuilds the reading; the sweep rate takes no part in the
    // reading, so its slider is added unbound.
    const auto addSlider = [this] (juce::Slider& slider, const char* suffix, int decimals, bool bound)
    {
        addAndMakeVisible (slider);
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 90, 24);
        slider.setTextValueSuffix (suffix);
        slider.setNumDecimalPlacesToDisplay (decimals);
        if (bound)
            slider.onValueChange = [this] { updateExpectedReading(); };
    };

    addLabel (freqLabel, "Freq");
    addSlider (freqSlider, " Hz", 1, true);
    freqAttachment = attach<APVTS::SliderAttachment> (parameters, ParameterIds::testSignalFreq, freqSlider);

    addLabel (levelLabel, "Level");
    addSlider (levelSlider, " dBFS", 1, true);
    levelAttachment = attach<APVTS::SliderAttachment> (parameters, ParameterIds::testSignalLevelDb, levelSlider);

    addLabel (sweepLabel, "Sweep");
    addSlider (sweepSlider, " s/dec", 1, false);
    sweepAttachment = attach<APVTS::SliderAttachment> (parameters, ParameterIds::testSignalSweepRate, sweepSlider);

    addLabel (dcLabel, "DC");
    addSlider (dcSlider, " %", 2, true);
    dcAttachment = attach<APVTS::SliderAttachment> (parameters, ParameterIds::testSignalDcOffset, dcSlider);

    // The attachments show the parameters' own texts (a frequency as 999.9999390); the
    // panel's fixed decimals read better.
    for (auto [slider, decimals] : { std::pair { &freqSlider, 1 }, std::pair { &levelSlider, 1 },
                                     std::pair { &sweepSlider, 1 }, std::pair { &dcSlider, 2 } })
    {
        slider->textFromValueFunction = nullptr;
        slider->setNumDecimalPlacesToDisplay (decimals);
        // Redraws the text box at once with the new decimals instead of waiting for the next value
        // change.
        slider->updateText();
        ParameterSliderText::keepValueOnUnreadableText (*slider);
    }

    addAndMakeVisible (readingHeading);
    readingHeading.setText ("Expected meter reading", juce::dontSendNotification);
    readingHeading.setJustificationType (juce::Justification::centredLeft);

    addAndMakeVisible (readingText);
    readingText.setJustificationType (juce::Justification::centredLeft);
    // A scale of 1 keeps the reading text from being squashed horizontally.
    readingText.setMinimumHorizontalScale (1.0f);

    addAndMakeVisible (closeButton);
    closeButton.setClickingTogglesState (false);
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };

    // Runs after every attachment exists, so the first display reflects the parameters' current
    // values.
    applyTheme();
    updateSweepRow();
    updateExpectedReading();
    startTimer (100);
}

CalibrationPanel::~CalibrationPanel()
{
    // The timer stops first, so no tick reaches a panel that is being torn down. The hint and the
    // attachments are then released before any member control is destroyed.
    stopTimer();
    hintHandle.reset();
    enableAttachment.reset();
    typeAttachment.reset();
    stereoAttachment.reset();
    freqAttachment.reset();
    levelAttachment.reset();
    sweepAttachment.reset();
    dcAttachment.reset();
}

void CalibrationPanel::setHintManager (HintManager* manager)
{
    hintManager = manager;
    // Removing before adding keeps repeated calls from registering twice. Passing true routes
    // child mouse events here, which mouseEnter and mouseExit rely on.
    removeMouseListener (this);
    addMouseListener (this, true);
}

void CalibrationPanel::updateSweepRow()
{
    // Index 1 is Sweep.
    const auto sweep = typeBox.getSelectedItemIndex() == 1;
    sweepSlider.setEnabled (sweep);
    sweepLabel.setEnabled (sweep);
}

void CalibrationPanel::updateExpectedReading()
{
    readingText.setText (expectedReading (typeBox.getSelectedItemIndex(), levelSlider.getValue(),
                                          freqSlider.getValue(), dcSlider.getValue()),
                         juce::dontSendNotification);
}

void CalibrationPanel::timerCallback()
{
    // Only Sweep refreshes on the tick; the other types change their reading only through control
    // callbacks.
    if (typeBox.getSelectedItemIndex() == 1)
        updateExpectedReading();
}

void CalibrationPanel::mouseEnter (const juce::MouseEvent& e)
{
    // Only a child's events count, so the panel's bare background shows no hint. Each entry
    // replaces the held handle, and each exit drops it.
    if (hintManager != nullptr && e.eventComponent != this)
        hintHandle = hintManager->push ({ "CLICK | DRAG", "Test signal  |  Verify meters read expected levels" }, HintManager::hoverPriority);
}

void CalibrationPanel::mouseExit (const juce::MouseEvent& e)
{
    if (hintManager != nullptr && e.eventComponent != this)
        hintHandle.reset();
}

void CalibrationPanel::applyTheme()
{
    const auto font = Typography::monoFont (14.0f * Theme::textScale);
    const auto bright = juce::Colour (Theme::brightText);
    const auto background = juce::Colour (Theme::panelBackground);
    // A fully transparent outline colour hides the combo and slider box outlines.
    const auto clear = juce::Colour (0x00000000u);

    for (auto* label : { &typeLabel, &stereoLabel, &freqLabel, &levelLabel, &sweepLabel, &dcLabel })
    {
        label->setFont (font);
        label->setMinimumHorizontalScale (1.0f);
        label->setColour (juce::Label::textColourId, bright);
    }

    readingHeading.setFont (font.boldened());
    readingHeading.setColour (juce::Label::textColourId, juce::Colour (Theme::mutedText));
    readingText.setFont (font);
    readingText.setColour (juce::Label::textColourId, bright);

    for (auto* box : { &typeBox, &stereoBox })
    {
        box->setColour (juce::ComboBox::textColourId, bright);
        box->setColour (juce::ComboBox::arrowColourId, bright);
        box->setColour (juce::ComboBox::backgroundColourId, background);
        box->setColour (juce::ComboBox::outlineColourId, clear);
    }

    for (auto* slider : { &freqSlider, &levelSlider, &sweepSlider, &dcSlider })
    {
        slider->setColour (juce::Slider::textBoxTextColourId, bright);
        slider->setColour (juce::Slider::textBoxBackgroundColourId, background);
        slider->setColour (juce::Slider::textBoxOutlineColourId, clear);
    }

    enableToggle.setColour (juce::ToggleButton::textColourId, bright);
    enableToggle.setColour (juce::ToggleButton::tickColourId, juce::Colour (signalOnRed));
}

void CalibrationPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (Theme::panelBackground));

    g.setColour (juce::Colour (Theme::brightText80));
    g.setFont (Typography::monoFont (14.0f * Theme::textScale).boldened());
    // The title uses the top 30 px, the same band that resized skips with take (30).
    g.drawText ("Calibration", 0, 0, getWidth(), std::min (getHeight(), 30), juce::Justification::centred, true);

    if (enableToggle.getToggleState())
    {
        g.setColour (juce::Colour (signalOnRed));
        g.fillRect (0, 0, getWidth(), 3);
    }
}

void CalibrationPanel::resized()
{
    // The area is inset 8 px on each side; below 16 px in either dimension, every child gets an
    // empty rectangle.
    auto r = getLocalBounds().reduced (8);
    if (getWidth() < 16 || getHeight() < 16)
        r = {};

    const auto rowWidth = std::max (r.getWidth() - 8, 0);
    const auto labelWidth = std::min (rowWidth, labelColumn);
    // take never removes more than the height that remains, so once space runs out the later rows
    // are zero height rather than overflowing.
    const auto take = [&r] (int h) { return r.removeFromTop (std::min (h, r.getHeight())); };
    const auto row = [&] (int h)
    {
        auto line = take (h);
        return line.withWidth (std::min (rowWidth, line.getWidth()));
    };

    take (30);

    auto toggleRow = row (rowHeight);
    const auto toggleX = std::min (rowWidth, 112);
    // Example: a width of 400 gives a row width of 376, so the toggle starts 112 px in and is 264
    // px wide.
    enableToggle.setBounds (toggleRow.getX() + toggleX, toggleRow.getY(), rowWidth - toggleX, toggleRow.getHeight());

    const std::pair<juce::Label*, juce::Component*> controlRows[] {
        { &typeLabel, &typeBox }, { &stereoLabel, &stereoBox }, { &freqLabel, &freqSlider },
        { &levelLabel, &levelSlider }, { &sweepLabel, &sweepSlider }, { &dcLabel, &dcSlider }
    };

    for (const auto& [label, control] : controlRows)
    {
        take (rowGap);
        auto line = row (rowHeight);
        label->setBounds (line.removeFromLeft (labelWidth));
        control->setBounds (line);
    }

    take (12);
    readingHeading.setBounds (row (30));
    readingText.setBounds (row (90));

    take (12);
    auto buttonRow = row (30);
    buttonRow.removeFromLeft (labelWidth);
    // The Close button sits under the control column, after the label column, and is at most 74 px
    // wide.
    closeButton.setBounds (buttonRow.withWidth (std::min (buttonRow.getWidth(), 74)));
}
