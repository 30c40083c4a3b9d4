#pragma once

#include "ui/SvgIcon.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The standard push/toggle pill: a rounded body with a bold monospaced label or an SVG
    icon, tinted by the accent. Clicking toggles its state; owners use onClick. */
class PillButton : public juce::Button
{
public:
    PillButton (const juce::String& name, juce::uint32 accentColour, float fontHeight);
    ~PillButton() override;

    /** Replaces the label by an icon authored in black (#000000); text that is not XML is ignored. */
    void setIcon (const juce::String& svgText);

    /** The icon pill's height, or the label's width in its font plus 16, rounded up. */
    int getIdealWidth() const;

    /** Tint of the toggled fill and of the label or icon; read at every paint. */
    juce::uint32 accent;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    float fontHeight;
    SvgIcon icon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PillButton)
};
