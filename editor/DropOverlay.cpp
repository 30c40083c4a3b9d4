/*
 * Paints a veil over the whole component in the window background colour at alpha 0x99, then a
 * faintly filled blue rounded frame inset by 6 px, then the message centred in bold. The
 * constructor makes the overlay ignore clicks on itself and its children.
 */
#include "editor/DropOverlay.h"

#include "ui/Theme.h"
#include "ui/Typography.h"

DropOverlay::DropOverlay()
{
    setInterceptsMouseClicks (false, false);
}

DropOverlay::~DropOverlay() = default;

void DropOverlay::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (juce::Colour (Theme::windowBackground).withAlpha ((juce::uint8) 0x99));

    // Width and height are floored at zero, so an overlay smaller than 12 px draws an empty frame
    // rather than a negative one.
    const juce::Rectangle<float> frame (6.0f, 6.0f, (float) std::max (w - 12, 0), (float) std::max (h - 12, 0));
    const juce::Colour blue (Theme::interactiveBlue);
    g.setColour (blue.withAlpha ((juce::uint8) 0x14));
    g.fillRoundedRectangle (frame, 4.0f);
    g.setColour (blue);
    g.drawRoundedRectangle (frame, 4.0f, 2.0f);

    g.setColour (juce::Colour (Theme::brightText));
    g.setFont (Typography::scaledBoldMonoFont (14.0f));
    g.drawText (message, getLocalBounds(), juce::Justification::centred, true);
}
