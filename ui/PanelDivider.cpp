/*
 * Tracks the pointer's screen x during a drag and sends onDrag the difference from the previous
 * event. The owner can therefore resize panels and move the divider without disturbing the
 * measurement. Hover and drag state only change the line's colour.
 */
#include "ui/PanelDivider.h"

#include "ui/Theme.h"

PanelDivider::~PanelDivider() = default;

float PanelDivider::pointerX (const juce::MouseEvent& e)
{
    // The live screen position: independent of the divider, which its owner moves during the drag.
    auto x = e.source.getRawScreenPosition().x;
    // Raw screen positions carry no global scaling; dividing by the factor gives logical units, so
    // 300 at scale 1.5 becomes 200.
    const auto scale = juce::Desktop::getInstance().getGlobalScaleFactor();

    if (! juce::approximatelyEqual (scale, 1.0f))
        x /= scale;

    return x;
}

void PanelDivider::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void PanelDivider::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void PanelDivider::mouseDown (const juce::MouseEvent& e)
{
    dragging = true;
    lastX = pointerX (e);

    if (onDragStart)
        onDragStart();

    repaint();
}

void PanelDivider::mouseDrag (const juce::MouseEvent& e)
{
    const auto x = pointerX (e);

    // lastX - x is positive when the pointer moves left: a move from 200 to 190 reports 10.
    if (onDrag)
        onDrag (lastX - x);

    lastX = x;
}

void PanelDivider::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    repaint();
}

void PanelDivider::paint (juce::Graphics& g)
{
    const auto colour = (hovered || dragging) ? juce::Colour (Theme::accentGreen).withAlpha ((juce::uint8) 0x73)
                                              : juce::Colour (Theme::border);

    if (getHeight() > 0)
    {
        g.setColour (colour);
        // The one-pixel line sits at width/2 rounded down, which is the middle pixel for odd
        // widths.
        g.fillRect (getWidth() / 2, 0, 1, getHeight());
    }
}
