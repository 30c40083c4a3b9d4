#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** An icon made from SVG text drawn in black, with the colour it currently carries, so it
    can be recoloured to the widget's content colour before each draw. */
class SvgIcon
{
public:
    /** Takes new icon text. Text that is not XML keeps the current icon; XML replaces it
        (with nothing when it is not usable SVG) and the colour memory starts again at black.
        Returns whether the text was XML. */
    bool setSvg (const juce::String& svgText);

    void clear();

    bool isValid() const noexcept { return drawable != nullptr; }

    /** Recolours every shape that carries the remembered colour to `colour`, then draws
        the icon centred within the area. */
    void drawWithin (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour);

private:
    std::unique_ptr<juce::Drawable> drawable;
    juce::Colour current { 0xff000000u };
};
