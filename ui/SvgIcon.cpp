#include "ui/SvgIcon.h"

std::optional<std::unique_ptr<juce::Drawable>> parseSvgIcon (const juce::String& svgText)
{
    auto xml = juce::parseXML (svgText);

    if (xml == nullptr)
        return std::nullopt;

    return juce::Drawable::createFromSVG (*xml);
}

juce::Colour recolourIcon (juce::Drawable& icon, juce::Colour current, juce::Colour wanted)
{
    if (current != wanted)
        icon.replaceColour (current, wanted);

    return wanted;
}
