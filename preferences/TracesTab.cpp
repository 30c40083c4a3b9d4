/*
 * Builds the Traces page: four colour swatches, for the primary trace, the secondary trace and two
 * reference traces, plus an optional stacking panel. getColour and setColour map indices 0 to 3
 * onto the settings' four colour accessors, and the constructor captures the opening colours
 * through them for revert. A swatch change writes its colour at once and then fires an optional
 * callback held outside the page. resetToDefaults clears the stored theme colours, applies the
 * theme's accents, and resets the panel's order.
 */
#include "preferences/TracesTab.h"

#include "preferences/PreferenceStyle.h"
#include "ui/SettingsAccessors.h"
#include "ui/Theme.h"
#include "ui/Typography.h"
#include "views/ISpectrumDisplaySettings.h"

#include <algorithm>

namespace
{
    using PreferenceStyle::rowHeight;
    using PreferenceStyle::rowGap;
    using PreferenceStyle::buttonRowClearance;

    using PreferenceStyle::styleLabel;
}

TracesTab::TracesTab (ISpectrumDisplaySettings& s, std::function<void()>* coloursChanged,
                      SpectrumAnalyzer* spectrum, OscilloscopeView* scope)
    : settings (s), onColoursChanged (coloursChanged)
{
    // The index order is primary, secondary, reference primary, reference secondary, matching the
    // captions below.
    for (int i = 0; i < 4; ++i)
        openingColours[(size_t) i] = getColour (i);

    coloursTitle.setText ("Colours", juce::dontSendNotification);
    coloursTitle.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (coloursTitle);

    for (int i = 0; i < 4; ++i)
    {
        auto& swatch = swatches[(size_t) i];
        swatch.colour = openingColours[(size_t) i];
        swatch.onChange = [this, i] (juce::Colour c)
        {
            setColour (i, c);
            notifyColoursChanged();
        };
        addAndMakeVisible (swatch);
    }

    const char* const names[] { "Primary", "Secondary", "Reference P", "Reference S" };
    for (int i = 0; i < 4; ++i)
    {
        auto& caption = captions[(size_t) i];
        caption.setText (names[i], juce::dontSendNotification);
        caption.setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (caption);
    }

    stackingTitle.setText ("Stacking", juce::dontSendNotification);
    stackingTitle.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (stackingTitle);

    // The stacking panel is built only when a spectrum is given; every later use checks it for
    // null.
    if (spectrum != nullptr)
    {
        stackingPanel = std::make_unique<CurveOrderPanel> (spectrum, scope);
        addAndMakeVisible (*stackingPanel);
    }
}

juce::Colour TracesTab::getColour (int index) const
{
    switch (index)
    {
        case 0:  return settings.getPrimaryColour();
        case 1:  return settings.getSecondaryColour();
        case 2:  return settings.getReferencePrimaryColour();
        // Any index other than 0, 1 or 2 falls through to the reference secondary colour.
        default: return settings.getReferenceSecondaryColour();
    }
}

void TracesTab::setColour (int index, juce::Colour colour)
{
    switch (index)
    {
        case 0:  settings.setPrimaryColour (colour); break;
        case 1:  settings.setSecondaryColour (colour); break;
        case 2:  settings.setReferencePrimaryColour (colour); break;
        default: settings.setReferenceSecondaryColour (colour); break;
    }
}

void TracesTab::notifyColoursChanged()
{
    // A null pointer and an empty function are both skipped.
    if (onColoursChanged != nullptr && *onColoursChanged)
        (*onColoursChanged)();
}

// The swatch colour is assigned directly, so onChange does not fire, and repaint shows the new
// colour.
void TracesTab::refreshSwatches()
{
    for (int i = 0; i < 4; ++i)
    {
        swatches[(size_t) i].colour = getColour (i);
        swatches[(size_t) i].repaint();
    }
}

void TracesTab::applyTheme()
{
    const auto regular = Typography::monoFont (14.0f * Theme::textScale);

    for (auto& caption : captions)
        styleLabel (caption, regular, juce::Colour (Theme::brightText));

    for (auto* title : { &coloursTitle, &stackingTitle })
        styleLabel (*title, regular.boldened(), juce::Colour (Theme::brightText80));

    refreshSwatches();
}

void TracesTab::applyOpeningColours()
{
    // All four colours are written before a single notification, rather than one notification for
    // each colour.
    for (int i = 0; i < 4; ++i)
        setColour (i, openingColours[(size_t) i]);

    refreshSwatches();
    notifyColoursChanged();
}

void TracesTab::revert()
{
    // The layer order is not reverted: the stacking editor stored it when it changed.
    applyOpeningColours();
}

void TracesTab::resetToDefaults()
{
    // The stored colours are removed before the defaults are applied.
    removeStoredThemeColours();

    settings.setPrimaryColour (juce::Colour (Theme::accentGreen));
    settings.setSecondaryColour (juce::Colour (Theme::accentYellow));
    settings.setReferencePrimaryColour (juce::Colour (Theme::lightBlue));
    settings.setReferenceSecondaryColour (juce::Colour (Theme::accentPink));
    refreshSwatches();
    notifyColoursChanged();

    if (stackingPanel != nullptr)
        stackingPanel->resetToDefault();
}

void TracesTab::layOut()
{
    auto area = getLocalBounds();
    // The caption column scales with text size: at textScale 1.25 it is 150 px.
    const auto captionWidth = juce::roundToInt (120.0f * Theme::textScale);

    // The first card's 166 px hold the title row and four swatch rows, each of which follows a
    // rowGap.
    auto inner = addSection (area, 166);
    coloursTitle.setBounds (inner.removeFromTop (std::min (rowHeight, inner.getHeight())));

    for (int i = 0; i < 4; ++i)
    {
        inner.removeFromTop (std::min (rowGap, inner.getHeight()));
        auto row = inner.removeFromTop (std::min (rowHeight, inner.getHeight()));
        captions[(size_t) i].setBounds (row.removeFromLeft (std::min (captionWidth, row.getWidth())));
        swatches[(size_t) i].setBounds (row);
    }

    const auto gap = std::min (8, area.getHeight());
    area.removeFromTop (gap);
    // The stacking card takes the rest of the page less buttonRowClearance, and never gets a
    // negative height.
    auto card = area.withHeight (std::max (area.getHeight() - buttonRowClearance, 0));
    auto stacking = addSection (card);

    stackingTitle.setBounds (stacking.removeFromTop (std::min (rowHeight, stacking.getHeight())));
    stacking.removeFromTop (std::min (rowGap, stacking.getHeight()));

    if (stackingPanel != nullptr)
        stackingPanel->setBounds (stacking);
}
