/*
 * Builds the System page, which holds two Off/On selectors backed by settings-file accessors: one
 * for analytics consent and one for high-DPI spectrum rendering. Each selection is saved as soon
 * as it changes, and a high-DPI change is also passed to an optional callback held outside the
 * page. The page keeps no opening snapshot and leaves revert as the base class's empty default.
 * resetToDefaults saves analytics off and high-DPI on, then updates both selectors silently.
 */
#include "preferences/SystemTab.h"

#include "preferences/PreferenceStyle.h"
#include "ui/SettingsAccessors.h"
#include "ui/Theme.h"

namespace
{
    using PreferenceStyle::offId;
    using PreferenceStyle::onId;

    // Both selectors share these two items, using the Off and On IDs from PreferenceStyle.
    void fillOffOn (juce::ComboBox& box)
    {
        box.addItem ("Off", offId);
        box.addItem ("On", onId);
    }
}

SystemTab::SystemTab (std::function<void (bool)>* highDpiCallback)
    : onHighDpiChanged (highDpiCallback)
{
    addAndMakeVisible (analyticsBox);
    fillOffOn (analyticsBox);
    // Seeded silently from the stored value, so opening the page writes nothing.
    analyticsBox.setSelectedId (loadAnalyticsConsent() ? onId : offId, juce::dontSendNotification);
    analyticsBox.onChange = [this] { saveAnalyticsConsent (analyticsBox.getSelectedId() == onId); };

    addAndMakeVisible (analyticsLabel);
    analyticsLabel.setText ("Analytics", juce::dontSendNotification);
    analyticsLabel.setJustificationType (juce::Justification::centredRight);

    addAndMakeVisible (highDpiBox);
    fillOffOn (highDpiBox);
    highDpiBox.setSelectedId (loadHighDpiSpectrum() ? onId : offId, juce::dontSendNotification);
    highDpiBox.onChange = [this]
    {
        // The value is saved before the callback runs; a null callback pointer and an empty
        // function are both skipped.
        const bool on = highDpiBox.getSelectedId() == onId;
        saveHighDpiSpectrum (on);

        if (onHighDpiChanged != nullptr && *onHighDpiChanged)
            (*onHighDpiChanged) (on);
    };

    addAndMakeVisible (highDpiLabel);
    highDpiLabel.setText ("High-DPI Spectrum", juce::dontSendNotification);
    highDpiLabel.setJustificationType (juce::Justification::centredRight);
}

void SystemTab::applyTheme()
{
    const auto font = PreferenceStyle::labelFont();

    for (auto* label : { &analyticsLabel, &highDpiLabel })
        PreferenceStyle::styleLabel (*label, font, juce::Colour (Theme::brightText));

    for (auto* box : { &analyticsBox, &highDpiBox })
        styleComboBox (*box, juce::Colour (Theme::brightText), juce::Colour (Theme::panelBackground));
}

void SystemTab::resetToDefaults()
{
    // Each value is stored before its selector is updated. The callback fires with true even when
    // high-DPI was already on.
    saveAnalyticsConsent (false);
    analyticsBox.setSelectedId (offId, juce::dontSendNotification);

    saveHighDpiSpectrum (true);
    highDpiBox.setSelectedId (onId, juce::dontSendNotification);

    if (onHighDpiChanged != nullptr && *onHighDpiChanged)
        (*onHighDpiChanged) (true);
}

void SystemTab::layOut()
{
    auto bounds = getLocalBounds();
    // 64 px of content holds the two rows; the caption width scales with the card's width.
    auto r = addSection (bounds, 64);
    const auto labelWidth = PreferenceStyle::captionWidth (120, r.getWidth());

    PreferenceStyle::placeRow (PreferenceStyle::nextRow (r, false), labelWidth, analyticsLabel, analyticsBox);
    PreferenceStyle::placeRow (PreferenceStyle::nextRow (r, true), labelWidth, highDpiLabel, highDpiBox);
}
