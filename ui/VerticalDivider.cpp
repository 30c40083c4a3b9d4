/*
 * Paints a one-pixel line in the theme's border colour, centred horizontally and inset vertically,
 * and lets every click pass through.
 */
#include "ui/VerticalDivider.h"

#include "ui/Theme.h"

#include <algorithm>

VerticalDivider::VerticalDivider()
{
    setInterceptsMouseClicks (false, false);
}

void VerticalDivider::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto top = verticalInset;
    // When the height is at most twice verticalInset, the span collapses and nothing is drawn. x
    // is truncated to a whole pixel.
    const auto bottom = top + std::max (h - 2.0f * verticalInset, 0.0f);

    if (bottom > top)
    {
        const auto x = (int) (horizontalInset + std::max (w - 2.0f * horizontalInset, 0.0f) * 0.5f);
        g.setColour (juce::Colour (Theme::border));
        g.fillRect (juce::Rectangle<float> ((float) x, top, 1.0f, bottom - top));
    }
}
