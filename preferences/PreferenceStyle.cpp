/*
 * Shared layout and styling helpers for the preference pages. Fonts and caption widths scale with
 * the global text size, and rows are cut from the top of an area in rowHeight slices separated by
 * rowGap.
 */
#include "preferences/PreferenceStyle.h"

#include "ui/Theme.h"
#include "ui/Typography.h"

#include <algorithm>

namespace PreferenceStyle
{
    juce::Font labelFont (bool bold)
    {
        auto font = Typography::monoFont (14.0f * Theme::textScale);
        return bold ? font.boldened() : font;
    }

    void styleLabel (juce::Label& label, const juce::Font& font, juce::Colour colour)
    {
        if (label.getFont() != font)
            label.setFont (font);

        // A minimum horizontal scale of 1 stops the label from squeezing its text to fit.
        label.setMinimumHorizontalScale (1.0f);
        label.setColour (juce::Label::textColourId, colour);
    }

    void setUpCaption (juce::Component& owner, juce::Label& label, const juce::String& text, bool title)
    {
        owner.addAndMakeVisible (label);
        label.setText (text, juce::dontSendNotification);
        label.setJustificationType (title ? juce::Justification::centredLeft : juce::Justification::centredRight);
    }

    int captionWidth (int base, int limit)
    {
        // Example: a base of 120 at text scale 1.5 gives 180, which a limit of 160 cuts to 160; a
        // negative limit gives 0.
        return std::max (0, std::min (juce::roundToInt (static_cast<float> (base) * Theme::textScale), limit));
    }

    void placeRow (juce::Rectangle<int> row, int width, juce::Component& caption, juce::Component& control)
    {
        const auto c = std::min (width, row.getWidth());
        caption.setBounds (row.removeFromLeft (c));
        control.setBounds (row);
    }

    juce::Rectangle<int> nextRow (juce::Rectangle<int>& area, bool afterRow)
    {
        // The first row of an area is cut with no gap above it.
        if (afterRow)
            area.removeFromTop (std::min (rowGap, area.getHeight()));

        return area.removeFromTop (std::min (rowHeight, area.getHeight()));
    }
}
