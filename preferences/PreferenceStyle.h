#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Small styling steps shared by the preference pages. */
namespace PreferenceStyle
{
    constexpr int rowHeight = 30;
    constexpr int rowGap = 4;
    /** Room kept under a list for the buttons below it. */
    constexpr int buttonRowClearance = 38;

    /** Item ids of an Off/On choice. */
    constexpr int offId = 1;
    constexpr int onId = 2;

    /** The monospaced font at 14 × the text scale; bold for section titles. */
    juce::Font labelFont (bool bold = false);

    /** Font (only when it differs), no horizontal squeeze, text colour. */
    void styleLabel (juce::Label& label, const juce::Font& font, juce::Colour colour);

    /** Adds the label to owner with its text; titles sit left, captions right. */
    void setUpCaption (juce::Component& owner, juce::Label& label, const juce::String& text, bool title);

    /** roundToInt (base × the text scale), at most `limit`. */
    int captionWidth (int base, int limit);

    /** A caption on the left, its control on the right of one row. */
    void placeRow (juce::Rectangle<int> row, int captionWidth, juce::Component& caption, juce::Component& control);

    /** Cuts the next row (height at most what is left), after the row gap when `afterRow`. */
    juce::Rectangle<int> nextRow (juce::Rectangle<int>& area, bool afterRow);
}
