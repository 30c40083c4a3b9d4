/*
 * Builds the Meters page. The constructor reads the stored loudness range, target, reset-on-play
 * flag and goniometer mode once as opening values. It then wires each control so that every edit
 * is stored through the settings accessors and handed to the matching window callback. While
 * dragged, the two range sliders push each other apart to keep a 6 LU gap. Revert and Reset both
 * go through setAll, which sets the controls silently and then runs each save step once. layOut
 * stacks four cards sized to fit their rows.
 */
#include "preferences/MetersTab.h"

#include "preferences/PreferenceStyle.h"
#include "ui/RangeLimits.h"
#include "ui/SettingsAccessors.h"
#include "ui/Theme.h"
#include "ui/Typography.h"

#include <algorithm>
#include <cmath>

namespace
{
    using PreferenceStyle::rowHeight;
    using PreferenceStyle::rowGap;
    // Vertical space left between two cards in layOut.
    constexpr int cardGap = 4;
    // Smallest distance in LU that a drag keeps between the bottom and the top of the scale.
    constexpr float minimumScaleGap = 6.0f;

    // Runs a window callback through its pointer and skips a null pointer or an empty function, so
    // edits work before the owner binds anything.
    template <typename Callback, typename... Args>
    void call (Callback* callback, Args... args)
    {
        if (callback != nullptr && *callback)
            (*callback) (args...);
    }

    // Every meter slider is horizontal, with an editable 90 × 24 text box on its right, moving in
    // steps of `step`.
    void styleSlider (juce::Slider& slider, double lo, double hi, double step)
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 90, 24);
        slider.setTextValueSuffix (" LUFS");
        slider.setRange (lo, hi, step);
    }

    using PreferenceStyle::styleLabel;

    // A title spans its row; a control row gives the caption the left `captionWidth` px.
    void placeRow (juce::Rectangle<int>& inner, juce::Label& caption, juce::Component& control, int captionWidth)
    {
        // Each cut is limited to the height that is left, so a short area gives zero-height rows.
        inner.removeFromTop (std::min (rowGap, inner.getHeight()));
        auto row = inner.removeFromTop (std::min (rowHeight, inner.getHeight()));
        // Example: a captionWidth of 150 in a 400 px row leaves 250 px for the control.
        caption.setBounds (row.removeFromLeft (std::min (captionWidth, row.getWidth())));
        control.setBounds (row);
    }
}

MetersTab::MetersTab (std::function<void (float, float)>* rangeChanged,
                      std::function<void (float)>* targetChanged,
                      std::function<void (bool)>* resetOnPlayChanged,
                      std::function<void (GoniometerMode)>* goniometerModeChanged)
    : onLufsRangeChanged (rangeChanged),
      onLufsTargetChanged (targetChanged),
      onResetOnPlayChanged (resetOnPlayChanged),
      onGoniometerModeChanged (goniometerModeChanged)
{
    loadLufsScaleRange (openingBottom, openingTop);
    loadLufsTarget (openingTarget);
    // A stored target that is NaN or infinite falls back to -7. A finite one is clamped to the
    // slider's -40 to 0 range, so -55 becomes -40.
    openingTarget = std::isfinite (openingTarget) ? juce::jlimit (-40.0f, 0.0f, openingTarget) : -7.0f;
    openingResetOnPlay = loadLufsResetOnPlay();
    openingMode = loadGoniometerMode();

    // Titles sit on the left across their row; captions sit on the right, next to their control.
    const auto addTitle = [this] (juce::Label& title, const char* text)
    {
        title.setText (text, juce::dontSendNotification);
        title.setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (title);
    };
    const auto addCaption = [this] (juce::Label& caption, const char* text)
    {
        caption.setText (text, juce::dontSendNotification);
        caption.setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (caption);
    };

    addTitle (scaleTitle, "Loudness scale");

    styleSlider (minSlider, loudnessScaleLimits.lowestMin, loudnessScaleLimits.highestMin, 1.0);
    // Silent set, so building the page neither stores nor announces anything.
    minSlider.setValue (openingBottom, juce::dontSendNotification);
    minSlider.onValueChange = [this]
    {
        // Dragging the bottom up pushes the top along: with the top at 0 and the bottom moved to
        // -3, the top becomes 3. The push is silent, so the top's own handler does not run and the
        // pair is saved once.
        if (maxSlider.getValue() < minSlider.getValue() + minimumScaleGap)
            maxSlider.setValue (minSlider.getValue() + minimumScaleGap, juce::dontSendNotification);
        saveLufsScaleRange();
    };
    addAndMakeVisible (minSlider);

    styleSlider (maxSlider, loudnessScaleLimits.lowestMax, loudnessScaleLimits.highestMax, 1.0);
    maxSlider.setValue (openingTop, juce::dontSendNotification);
    maxSlider.onValueChange = [this]
    {
        // Mirror of the bottom slider: with the top dragged to -10 and the bottom at -12, the
        // bottom is pulled down to -16.
        if (minSlider.getValue() > maxSlider.getValue() - minimumScaleGap)
            minSlider.setValue (maxSlider.getValue() - minimumScaleGap, juce::dontSendNotification);
        saveLufsScaleRange();
    };
    addAndMakeVisible (maxSlider);

    addCaption (minCaption, "LUFS Min");
    addCaption (maxCaption, "LUFS Max");

    addTitle (targetTitle, "Relative readout");
    styleSlider (targetSlider, -40.0, 0.0, 0.5);
    targetSlider.setValue (openingTarget, juce::dontSendNotification);
    targetSlider.onValueChange = [this] { saveLufsTargetAndNotify(); };
    addAndMakeVisible (targetSlider);
    addCaption (targetCaption, "LU Target");

    addTitle (goniometerTitle, "Goniometer");
    modeBox.addItem ("Lissajous", 1);
    modeBox.addItem ("Polar", 2);
    // Item ids are mode + 1, so mode 0 is Lissajous (id 1) and mode 1 is Polar (id 2).
    modeBox.setSelectedId (openingMode + 1, juce::dontSendNotification);
    modeBox.onChange = [this] { saveGoniometerMode(); };
    addAndMakeVisible (modeBox);
    addCaption (modeCaption, "Display");

    addTitle (measurementTitle, "Measurement");
    resetOnPlayToggle.setToggleState (openingResetOnPlay, juce::dontSendNotification);
    resetOnPlayToggle.onClick = [this] { saveLufsResetOnPlay(); };
    addAndMakeVisible (resetOnPlayToggle);
    addCaption (resetOnPlayCaption, "Reset On Play");
}

void MetersTab::saveLufsScaleRange()
{
    // Both ends are read back from the sliders, so the store and the callback get the pair exactly
    // as shown.
    const auto bottom = static_cast<float> (minSlider.getValue());
    const auto top = static_cast<float> (maxSlider.getValue());
    ::saveLufsScaleRange (bottom, top);
    call (onLufsRangeChanged, bottom, top);
}

void MetersTab::saveLufsTargetAndNotify()
{
    const auto target = static_cast<float> (targetSlider.getValue());
    saveLufsTarget (target);
    call (onLufsTargetChanged, target);
}

void MetersTab::saveLufsResetOnPlay()
{
    const auto on = resetOnPlayToggle.getToggleState();
    ::saveLufsResetOnPlay (on);
    call (onResetOnPlayChanged, on);
}

void MetersTab::saveGoniometerMode()
{
    const auto id = modeBox.getSelectedId();
    // Any id other than 1 or 2, including 0 when nothing is selected, is stored and announced as
    // mode 0.
    const auto mode = (id == 1 || id == 2) ? id - 1 : 0;
    ::saveGoniometerMode (mode);
    call (onGoniometerModeChanged, static_cast<GoniometerMode> (mode));
}

// Each control is set silently and then its save step runs once. The store and every callback
// therefore see each value exactly once, in the order range, target, reset-on-play, mode.
void MetersTab::setAll (float bottom, float top, float target, bool resetOnPlay, int mode)
{
    // Set directly, without the cross-limit of a drag: a stored pair closer than 6 LU stays.
    minSlider.setValue (bottom, juce::dontSendNotification);
    maxSlider.setValue (top, juce::dontSendNotification);
    saveLufsScaleRange();

    targetSlider.setValue (target, juce::dontSendNotification);
    saveLufsTargetAndNotify();

    resetOnPlayToggle.setToggleState (resetOnPlay, juce::dontSendNotification);
    saveLufsResetOnPlay();

    modeBox.setSelectedId (mode + 1, juce::dontSendNotification);
    saveGoniometerMode();
}

void MetersTab::revert()
{
    setAll (openingBottom, openingTop, openingTarget, openingResetOnPlay, openingMode);
}

void MetersTab::resetToDefaults()
{
    // Factory values: range -15 to 2 LUFS, target -7 LU, reset-on-play off, Lissajous. They match
    // the header's opening defaults.
    setAll (-15.0f, 2.0f, -7.0f, false, 0);
}

void MetersTab::applyTheme()
{
    // Fonts follow the global text scale; at a scale of 1.25 the captions are 17.5 px.
    const auto regular = Typography::monoFont (14.0f * Theme::textScale);
    const auto bold = regular.boldened();

    for (auto* caption : { &minCaption, &maxCaption, &targetCaption, &resetOnPlayCaption, &modeCaption })
        styleLabel (*caption, regular, juce::Colour (Theme::brightText));

    for (auto* title : { &scaleTitle, &targetTitle, &measurementTitle, &goniometerTitle })
        styleLabel (*title, bold, juce::Colour (Theme::brightText80));

    styleComboBox (modeBox, juce::Colour (Theme::brightText), juce::Colour (Theme::panelBackground));

    resetOnPlayToggle.setColour (juce::ToggleButton::tickColourId, juce::Colour (Theme::brightText));
    resetOnPlayToggle.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colour (Theme::border));

    for (auto* slider : { &minSlider, &maxSlider, &targetSlider })
    {
        slider->setColour (juce::Slider::textBoxTextColourId, juce::Colour (Theme::brightText));
        slider->setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (Theme::panelBackground));
        // A fully transparent outline hides the border of the text box.
        slider->setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000u));
        slider->repaint();
    }
}

void MetersTab::layOut()
{
    auto area = getLocalBounds();
    // The caption column grows with the text size, e.g. 150 px at a text scale of 1.25.
    const auto captionWidth = juce::roundToInt (120.0f * Theme::textScale);

    const auto titleRow = [] (juce::Rectangle<int>& inner, juce::Label& title)
    {
        title.setBounds (inner.removeFromTop (std::min (rowHeight, inner.getHeight())));
    };
    // Each gap is limited to the height that is left.
    const auto gap = [&area] { area.removeFromTop (std::min (cardGap, area.getHeight())); };

    // 98 px holds the title row (30) and two control rows of gap plus row (4 + 30 each);
    // addSection adds the card inset around it.
    auto inner = addSection (area, 98);
    titleRow (inner, scaleTitle);
    placeRow (inner, minCaption, minSlider, captionWidth);
    placeRow (inner, maxCaption, maxSlider, captionWidth);

    gap();
    // 64 px is one title row plus one control row with its gap: 30 + 4 + 30.
    inner = addSection (area, 64);
    titleRow (inner, targetTitle);
    placeRow (inner, targetCaption, targetSlider, captionWidth);

    gap();
    inner = addSection (area, 64);
    titleRow (inner, goniometerTitle);
    placeRow (inner, modeCaption, modeBox, captionWidth);

    gap();
    inner = addSection (area, 64);
    titleRow (inner, measurementTitle);
    placeRow (inner, resetOnPlayCaption, resetOnPlayToggle, captionWidth);
}
