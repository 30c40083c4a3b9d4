/*
 * Keeps a parsed SVG drawable and the colour its shapes currently carry. drawWithin swaps that
 * colour for the requested one only when they differ, so repeated draws in one colour do no
 * recolouring.
 */
#include "ui/SvgIcon.h"

bool SvgIcon::setSvg (const juce::String& svgText)
{
    auto xml = juce::parseXML (svgText);
    if (xml == nullptr)
        return false;

    drawable = juce::Drawable::createFromSVG (*xml);
    current = juce::Colour (0xff000000u);
    return true;
}

void SvgIcon::clear()
{
    drawable.reset();
    current = juce::Colour (0xff000000u);
}

void SvgIcon::drawWithin (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    if (drawable == nullptr)
        return;

    if (current != colour)
    {
        drawable->replaceColour (current, colour);
        current = colour;
    }

    drawable->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
}
