/*
 * Builds the Analyzer page. Each control writes into the spectrum display settings as soon as it
 * changes, except transient length, which is bound to a processor parameter through a
 * SliderAttachment when that parameter exists. The member initialisers record every opening value
 * before any control is touched, so that revert can restore them; the constructor body then seeds
 * the controls without notifications. Following Nyquist ties the Max Hz control to the settings:
 * updateMaxFreqSlider disables it and shows the effective maximum, and applyFrequencyRange then
 * keeps the stored maximum rather than the shown one. Changes to the follow-Nyquist flag are also
 * passed to an optional callback held outside the page.
 */
#include "preferences/SpectrumTab.h"

#include "core/ParameterIds.h"
#include "preferences/ParameterSliderText.h"
#include "preferences/PreferenceStyle.h"
#include "ui/RangeLimits.h"
#include "ui/Theme.h"
#include "views/ISpectrumDisplaySettings.h"

namespace
{
    // The same ID both looks up the parameter and binds the slider to it.
    const char* const transientLengthId = ParameterIds::transientLength;
    // ComboBox item IDs must be non-zero, because 0 means that nothing is selected.
    constexpr int logId = 1;
    constexpr int linearId = 2;

    // The value box is 90 by 24 px and editable, and the suffix is appended to the displayed
    // value.
    void setUpSlider (juce::Slider& slider, double lo, double hi, double step, const juce::String& suffix)
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 90, 24);
        slider.setTextBoxIsEditable (true);
        slider.setRange (lo, hi, step);
        slider.setTextValueSuffix (suffix);
    }

    using PreferenceStyle::setUpCaption;
}

// The opening values read settings in their initialisers; this is valid because settings is
// declared before them and is therefore bound first.
SpectrumTab::SpectrumTab (ISpectrumDisplaySettings& spectrumSettings, juce::AudioProcessorValueTreeState& state,
                          std::function<void (bool)>* onFollowNyquistChanged)
    : settings (spectrumSettings),
      parameters (state),
      followNyquistCallback (onFollowNyquistChanged),
      openingMinDb (settings.getMinDb()),
      openingMaxDb (settings.getMaxDb()),
      openingMinFreq (settings.getMinFreq()),
      openingMaxFreq (settings.getMaxFreq()),
      openingScale (settings.getFrequencyScale()),
      openingInterpolation (settings.getInterpolation()),
      openingSimplify (settings.getCurveSimplify()),
      openingFollowNyquist (settings.getFollowNyquist())
{
    // Without the parameter there is nothing to revert, so the default stands in.
    if (auto* parameter = transientParameter())
        openingTransientMs = parameter->convertFrom0to1 (parameter->getValue());

    setUpCaption (*this, rangeTitle, "Frequency range", true);

    setUpCaption (*this, nyquistLabel, "To Nyquist", false);
    addAndMakeVisible (nyquistToggle);
    // Seeded silently, so opening the page neither stores the flag nor fires the external
    // callback.
    nyquistToggle.setToggleState (openingFollowNyquist, juce::dontSendNotification);
    nyquistToggle.onClick = [this]
    {
        // The flag must be stored before updateMaxFreqSlider runs, because that function reads the
        // maximum that matches the new state from the settings.
        const bool follow = nyquistToggle.getToggleState();
        settings.setFollowNyquist (follow);
        updateMaxFreqSlider();
        notifyFollowNyquist (follow);
    };

    setUpCaption (*this, minHzLabel, "Min Hz", false);
    addAndMakeVisible (minHzSlider);
    // Min Hz moves in 1 Hz steps and Max Hz in 50 Hz steps, each within the shared frequency
    // limits.
    setUpSlider (minHzSlider, frequencyRangeLimits.lowestMin, frequencyRangeLimits.highestMin, 1.0, " Hz");
    minHzSlider.setValue (openingMinFreq, juce::dontSendNotification);
    minHzSlider.onValueChange = [this] { applyFrequencyRange(); };

    setUpCaption (*this, maxHzLabel, "Max Hz", false);
    addAndMakeVisible (maxHzSlider);
    // Max Hz is not seeded here; updateMaxFreqSlider seeds it at the end of the constructor, once
    // the Nyquist toggle holds its opening state.
    setUpSlider (maxHzSlider, frequencyRangeLimits.lowestMax, frequencyRangeLimits.highestMax, 50.0, " Hz");
    maxHzSlider.onValueChange = [this] { applyFrequencyRange(); };

    setUpCaption (*this, levelTitle, "Level range", true);

    // Both dB sliders share this lambda, so moving either one sends the current pair together.
    const auto applyLevels = [this]
    {
        settings.setLevelRange (static_cast<float> (minDbSlider.getValue()), static_cast<float> (maxDbSlider.getValue()));
    };

    setUpCaption (*this, minDbLabel, "Min dB", false);
    addAndMakeVisible (minDbSlider);
    setUpSlider (minDbSlider, levelRangeLimits.lowestMin, levelRangeLimits.highestMin, 1.0, {});
    minDbSlider.setValue (openingMinDb, juce::dontSendNotification);
    minDbSlider.onValueChange = applyLevels;

    setUpCaption (*this, maxDbLabel, "Max dB", false);
    addAndMakeVisible (maxDbSlider);
    setUpSlider (maxDbSlider, levelRangeLimits.lowestMax, levelRangeLimits.highestMax, 1.0, {});
    maxDbSlider.setValue (openingMaxDb, juce::dontSendNotification);
    maxDbSlider.onValueChange = applyLevels;

    setUpCaption (*this, scaleLabel, "Freq Scale", false);
    addAndMakeVisible (scaleBox);
    scaleBox.addItem ("Log", logId);
    scaleBox.addItem ("Linear", linearId);
    // Any stored scale other than linear is shown as Log.
    scaleBox.setSelectedId (openingScale == static_cast<int> (FrequencyScale::linear) ? linearId : logId, juce::dontSendNotification);
    scaleBox.onChange = [this]
    {
        // With only two items, every selection other than linearId stores logarithmic.
        settings.setFrequencyScale (static_cast<int> (scaleBox.getSelectedId() == linearId ? FrequencyScale::linear
                                                                                          : FrequencyScale::logarithmic));
    };

    setUpCaption (*this, interpolationLabel, "Interpolation", false);
    addAndMakeVisible (interpolationToggle);
    interpolationToggle.setToggleState (openingInterpolation, juce::dontSendNotification);
    interpolationToggle.onClick = [this] { settings.setInterpolation (interpolationToggle.getToggleState()); };

    setUpCaption (*this, simplifyLabel, "Simplify Curve", false);
    addAndMakeVisible (simplifyToggle);
    simplifyToggle.setToggleState (openingSimplify, juce::dontSendNotification);
    simplifyToggle.onClick = [this] { settings.setCurveSimplify (simplifyToggle.getToggleState()); };

    setUpCaption (*this, transientLabel, "Trans Len", false);
    addAndMakeVisible (transientSlider);
    setUpSlider (transientSlider, 0.1, 10.0, 0.1, " ms");
    transientSlider.setNumDecimalPlacesToDisplay (1);

    // The attachment is created only when the parameter exists; otherwise the slider keeps its own
    // 0.1–10 ms range.
    if (transientParameter() != nullptr)
    {
        transientLengthAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, transientLengthId, transientSlider);
        ParameterSliderText::keepValueOnUnreadableText (transientSlider);
    }

    // Called last, so that Max Hz and its enabled state match the toggle set above.
    updateMaxFreqSlider();
}

SpectrumTab::~SpectrumTab() = default;

juce::RangedAudioParameter* SpectrumTab::transientParameter() const
{
    // getParameter returns nullptr for an unknown ID, which every caller checks.
    return parameters.getParameter (transientLengthId);
}

void SpectrumTab::applyFrequencyRange()
{
    // While following Nyquist the disabled "Max Hz" shows the effective bound, not the user's.
    const auto upper = nyquistToggle.getToggleState() ? settings.getMaxFreq()
                                                      : static_cast<float> (maxHzSlider.getValue());
    settings.setFrequencyRange (static_cast<float> (minHzSlider.getValue()), upper);
}

void SpectrumTab::notifyFollowNyquist (bool follow)
{
    // The callback is a pointer to a std::function held elsewhere; a null pointer and an empty
    // function are both skipped.
    if (followNyquistCallback != nullptr && *followNyquistCallback)
        (*followNyquistCallback) (follow);
}

void SpectrumTab::updateMaxFreqSlider()
{
    const bool follow = nyquistToggle.getToggleState();
    maxHzSlider.setEnabled (! follow);
    // Set silently, so that showing the effective maximum does not trigger applyFrequencyRange.
    maxHzSlider.setValue (follow ? settings.getEffectiveMaxFreq() : settings.getMaxFreq(), juce::dontSendNotification);
}

void SpectrumTab::applyTheme()
{
    const auto regular = PreferenceStyle::labelFont();
    const auto bold = PreferenceStyle::labelFont (true);
    const auto brightText = juce::Colour (Theme::brightText);

    for (auto* caption : { &minDbLabel, &maxDbLabel, &minHzLabel, &maxHzLabel, &scaleLabel, &transientLabel,
                           &interpolationLabel, &simplifyLabel, &nyquistLabel })
        PreferenceStyle::styleLabel (*caption, regular, brightText);

    for (auto* title : { &rangeTitle, &levelTitle })
        PreferenceStyle::styleLabel (*title, bold, juce::Colour (Theme::brightText80));

    styleComboBox (scaleBox, brightText, juce::Colour (Theme::panelBackground));

    // The value boxes get the panel fill and a fully transparent outline.
    for (auto* slider : { &minDbSlider, &maxDbSlider, &minHzSlider, &maxHzSlider, &transientSlider })
    {
        slider->setColour (juce::Slider::textBoxTextColourId, brightText);
        slider->setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (Theme::panelBackground));
        slider->setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000u));
        slider->repaint();
    }
}

void SpectrumTab::revert()
{
    // The settings go back to their opening values first; each control is then set silently, so
    // its callback does not write again.
    settings.setLevelRange (openingMinDb, openingMaxDb);
    settings.setFrequencyRange (openingMinFreq, openingMaxFreq);

    settings.setFollowNyquist (openingFollowNyquist);
    nyquistToggle.setToggleState (openingFollowNyquist, juce::dontSendNotification);
    // The callback receives the opening flag even when it did not change.
    notifyFollowNyquist (openingFollowNyquist);
    maxHzSlider.setEnabled (! openingFollowNyquist);

    settings.setFrequencyScale (openingScale);
    scaleBox.setSelectedId (openingScale == static_cast<int> (FrequencyScale::linear) ? linearId : logId, juce::dontSendNotification);

    settings.setInterpolation (openingInterpolation);
    interpolationToggle.setToggleState (openingInterpolation, juce::dontSendNotification);

    settings.setCurveSimplify (openingSimplify);
    simplifyToggle.setToggleState (openingSimplify, juce::dontSendNotification);

    if (auto* parameter = transientParameter())
    {
        // The parameter takes a normalised 0–1 value, so the stored milliseconds pass through
        // convertTo0to1.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (openingTransientMs));
        transientSlider.setValue (openingTransientMs, juce::dontSendNotification);
    }
}

void SpectrumTab::resetToDefaults()
{
    // Factory values: -90 to +3 dB, 20 Hz to 20 kHz, follow Nyquist on, log scale, interpolation
    // and simplification off, and a 2 ms transient length.
    settings.setLevelRange (-90.0f, 3.0f);
    settings.setFrequencyRange (20.0f, 20000.0f);

    settings.setFollowNyquist (true);
    nyquistToggle.setToggleState (true, juce::dontSendNotification);
    notifyFollowNyquist (true);

    settings.setFrequencyScale (static_cast<int> (FrequencyScale::logarithmic));
    scaleBox.setSelectedId (logId, juce::dontSendNotification);

    settings.setInterpolation (false);
    interpolationToggle.setToggleState (false, juce::dontSendNotification);

    settings.setCurveSimplify (false);
    simplifyToggle.setToggleState (false, juce::dontSendNotification);

    minDbSlider.setValue (-90.0, juce::dontSendNotification);
    maxDbSlider.setValue (3.0, juce::dontSendNotification);
    minHzSlider.setValue (20.0, juce::dontSendNotification);
    // Runs after follow Nyquist is set to true, so Max Hz ends up disabled and showing the
    // effective maximum.
    updateMaxFreqSlider();

    if (auto* parameter = transientParameter())
    {
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (2.0f));
        transientSlider.setValue (2.0, juce::dontSendNotification);
    }
}

void SpectrumTab::layOut()
{
    using namespace PreferenceStyle;

    auto area = getLocalBounds();

    // Three cards with 132, 132 and 98 px of content, separated by 8 px. The caption width is
    // taken once from the first card and shared by all three, so their controls line up.
    auto card = addSection (area, 132);
    const auto c = captionWidth (120, card.getWidth());
    // The first row of each card is taken with false and every later row with true.
    placeRow (nextRow (card, false), c, interpolationLabel, interpolationToggle);
    placeRow (nextRow (card, true), c, simplifyLabel, simplifyToggle);
    placeRow (nextRow (card, true), c, scaleLabel, scaleBox);
    placeRow (nextRow (card, true), c, transientLabel, transientSlider);

    area.removeFromTop (std::min (8, area.getHeight()));
    card = addSection (area, 132);
    rangeTitle.setBounds (nextRow (card, false));
    placeRow (nextRow (card, true), c, nyquistLabel, nyquistToggle);
    placeRow (nextRow (card, true), c, minHzLabel, minHzSlider);
    placeRow (nextRow (card, true), c, maxHzLabel, maxHzSlider);

    area.removeFromTop (std::min (8, area.getHeight()));
    card = addSection (area, 98);
    levelTitle.setBounds (nextRow (card, false));
    placeRow (nextRow (card, true), c, minDbLabel, minDbSlider);
    placeRow (nextRow (card, true), c, maxDbLabel, maxDbSlider);
}
