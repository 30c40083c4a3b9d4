/*
 * Base for the preference pages. During layOut a page cuts cards from its area with addSection,
 * which records each card and returns the area inside an 8 px inset. paint fills and outlines
 * every recorded card. resized clears the list, runs layOut again and repaints only when the cards
 * moved.
 */
#include "preferences/PreferenceTab.h"

#include "ui/Theme.h"

#include <algorithm>
#include <utility>

namespace
{
    constexpr int cardInset = 8;
    constexpr float cornerSize = 4.0f;

    juce::Rectangle<int> inner (juce::Rectangle<int> card)
    {
        return { card.getX() + cardInset, card.getY() + cardInset,
                 std::max (card.getWidth() - 2 * cardInset, 0),
                 std::max (card.getHeight() - 2 * cardInset, 0) };
    }
}

juce::Colour PreferenceTab::cardFill()
{
    // The border's own alpha is replaced, so the cards stay equally faint in every theme.
    return juce::Colour ((Theme::border & 0x00ffffffu) | 0x38000000u);
}

void PreferenceTab::paint (juce::Graphics& g)
{
    const auto fill = cardFill();
    const auto border = juce::Colour (Theme::border);

    for (const auto& card : sections)
    {
        // Cards squeezed to zero width or height are skipped.
        if (card.getWidth() <= 0 || card.getHeight() <= 0)
            continue;

        const auto area = card.toFloat();
        g.setColour (fill);
        g.fillRoundedRectangle (area, cornerSize);

        // The half-pixel inset puts the 1 px stroke on pixel centres inside the card.
        const juce::Rectangle<float> outline (area.getX() + 0.5f, area.getY() + 0.5f,
                                              std::max (area.getWidth() - 1.0f, 0.0f),
                                              std::max (area.getHeight() - 1.0f, 0.0f));
        g.setColour (border);
        g.drawRoundedRectangle (outline, cornerSize, 1.0f);
    }
}

void PreferenceTab::resized()
{
    const auto before = std::exchange (sections, {});
    layOut();

    // Comparing with the previous cards avoids a repaint when a resize leaves them unchanged.
    if (sections != before)
        repaint();
}

juce::Rectangle<int> PreferenceTab::addSection (juce::Rectangle<int>& area, int contentHeight)
{
    // Example: content of 98 gives a 114 px card, clamped to the height that is left and never
    // negative.
    const auto h = std::max (0, std::min (contentHeight + 2 * cardInset, area.getHeight()));
    return addSection (area.removeFromTop (h));
}

juce::Rectangle<int> PreferenceTab::addSection (juce::Rectangle<int> card)
{
    sections.push_back (card);
    return inner (card);
}

void PreferenceTab::styleComboBox (juce::ComboBox& combo, juce::Colour text, juce::Colour background)
{
    combo.setColour (juce::ComboBox::textColourId, text);
    combo.setColour (juce::ComboBox::backgroundColourId, background);
    combo.setColour (juce::ComboBox::arrowColourId, text);
    combo.setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000u));
    combo.repaint();
}
