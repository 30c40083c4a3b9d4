#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

/** Parses icon text: nothing when it is not XML; otherwise the drawable made from it,
    which is null when the element is not usable SVG. */
std::optional<std::unique_ptr<juce::Drawable>> parseSvgIcon (const juce::String& svgText);

/** Recolours every shape of the icon that carries `current` to `wanted` and returns `wanted`,
    the icon's new colour memory. */
juce::Colour recolourIcon (juce::Drawable& icon, juce::Colour current, juce::Colour wanted);
