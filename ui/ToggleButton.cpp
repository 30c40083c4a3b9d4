/*
 * Implements a toggle pill that shows an SVG icon alone, a label alone, or a leading icon followed
 * by a label. When a dropdown zone is enabled, the button splits into a left dropdown zone and a
 * right toggle zone. The mouse handlers record the hovered zone for painting and whether the
 * current click started from a mouse press and where. clicked then sends a split click to the
 * modifier, dropdown or toggle callback. The lit look that tints the icon can follow a separate
 * lit flag instead of the toggle state. getIdealWidth and paintButton measure the icon-and-label
 * row with the same spacing.
 */
#include "ui/ToggleButton.h"

#include "ui/PixelAlignedCachedImage.h"
#include "ui/SvgIcon.h"
#include "ui/Theme.h"
#include "ui/Typography.h"

#include <algorithm>
#include <cmath>
#include <utility>

ToggleButton::ToggleButton (const juce::String& name, juce::uint32 accentColour, float height)
    : juce::Button (name), accent (accentColour), fontHeight (height)
{
    setClickingTogglesState (true);
    PixelAlignedCachedImage::install (*this, true);
}

ToggleButton::~ToggleButton() = default;

void ToggleButton::setIcon (const juce::String& svgText)
{
    icon.setSvg (svgText);
    repaint();
}

void ToggleButton::setDropdownIcon (const juce::String& svgText, float iconSize)
{
    dropdownIcon.setSvg (svgText);
    dropdownIconSize = iconSize;
    repaint();
}

void ToggleButton::setDropdownOffIcon (const juce::String& svgText)
{
    // An empty string clears the off-state icon, so the main dropdown icon is shown whether or not
    // the button looks lit.
    if (svgText.isEmpty())
        dropdownOffIcon.clear();
    else
        dropdownOffIcon.setSvg (svgText);

    repaint();
}

// Returns −1 without a dropdown zone, and callers treat any value of 0 or less as no zone.
// Otherwise it is the icon size, or the height minus 8 when no size is set, plus 16: a 32-pixel
// button with no set size gives 24 + 16 = 40.
float ToggleButton::getZoneWidth() const noexcept
{
    if (! hasDropdownZone)
        return -1.0f;

    return (dropdownIconSize > 0.0f ? dropdownIconSize : (float) (getHeight() - 8)) + 16.0f;
}

bool ToggleButton::isLitLook() const noexcept
{
    // With a dropdown zone, or when asked to, the lit flag decides the look, so the icon can show
    // lit independently of whether the toggle is on.
    return (hasDropdownZone || useLitState) ? lit : getToggleState();
}

int ToggleButton::getIdealWidth() const
{
    if (icon.isValid())
        return getHeight();

    const auto textWidth = Typography::scaledBoldMonoFont (fontHeight).getStringWidthFloat (getButtonText());

    if (dropdownIcon.isValid())
    {
        const auto side = dropdownIconSize > 0.0f ? dropdownIconSize : (float) (getHeight() - 8);
        // Matches the row paintButton lays out: 8, the icon, 8, then 1 for the divider and 8 more
        // when split, the label, and a trailing 8. A 24-pixel icon with a zone and a 50-pixel
        // label gives 24 + 8 + 8 + 9 + 50 + 8 = 107.
        return (int) std::ceil (side + 8.0f + 8.0f + (hasDropdownZone ? 9.0f : 0.0f) + textWidth + 8.0f);
    }

    return (int) std::ceil (textWidth + 16.0f);
}

void ToggleButton::updateHoverZone (float x)
{
    const auto zoneWidth = getZoneWidth();

    if (zoneWidth <= 0.0f)
        return;

    // Zone 0 is the dropdown part left of the divider and zone 1 is the toggle part; −1, set on
    // exit, means no zone is hovered.
    const auto zone = x < zoneWidth ? 0 : 1;

    // Repainting only when the zone changes keeps mouse moves within one zone from repainting.
    if (zone != hoverZone)
    {
        hoverZone = zone;
        repaint();
    }
}

void ToggleButton::mouseMove (const juce::MouseEvent& e)
{
    updateHoverZone (e.position.x);
}

void ToggleButton::mouseEnter (const juce::MouseEvent& e)
{
    updateHoverZone (e.position.x);
    juce::Button::mouseEnter (e);
}

void ToggleButton::mouseExit (const juce::MouseEvent& e)
{
    if (hoverZone != -1)
    {
        hoverZone = -1;
        repaint();
    }

    juce::Button::mouseExit (e);
}

void ToggleButton::mouseDown (const juce::MouseEvent& e)
{
    // The press position decides in clicked which zone was hit; the pending flag marks that a
    // click arriving now comes from this press.
    pressX = e.x;
    mousePressPending = true;
    juce::Button::mouseDown (e);
}

void ToggleButton::mouseUp (const juce::MouseEvent& e)
{
    // The framework clicks from inside mouseUp; a click after it is not this press's.
    juce::Button::mouseUp (e);
    mousePressPending = false;
}

void ToggleButton::clicked (const juce::ModifierKeys& modifiers)
{
    // Consumed on every click so a later keyboard or programmatic click, which has no press, is
    // never taken for a press in the dropdown zone.
    const auto fromMousePress = std::exchange (mousePressPending, false);

    if (! splitClick)
    {
        juce::Button::clicked (modifiers);
        return;
    }

    // Shift or Alt clicks go only to the modifier callback and change neither the toggle state nor
    // the dropdown.
    if (modifiers.isShiftDown() || modifiers.isAltDown())
    {
        if (onModifierClick)
            onModifierClick (modifiers);

        return;
    }

    const auto zoneWidth = getZoneWidth();

    // Only a mouse press left of the divider opens the dropdown; the same click from the keyboard
    // falls through and toggles.
    if (fromMousePress && zoneWidth > 0.0f && zoneWidth > (float) pressX)
    {
        if (onDropdownClick)
            onDropdownClick();

        return;
    }

    // The state is set without notification so onToggle is the only callback a split toggle click
    // makes.
    setToggleState (! getToggleState(), juce::dontSendNotification);

    if (onToggle)
        onToggle();
}

void ToggleButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto bodyWidth = (float) std::max (w - 1, 0);
    const auto bodyHeight = (float) std::max (h - 1, 0);
    const juce::Rectangle<float> body (0.5f, 0.5f, bodyWidth, bodyHeight);
    const auto zoneWidth = getZoneWidth();

    if (framed)
    {
        g.setColour (juce::Colour (Theme::panelBackground));
        g.fillRoundedRectangle (body, 4.0f);
    }

    if (shouldDrawButtonAsHighlighted)
    {
        {
            juce::Graphics::ScopedSaveState state (g);

            // When split, the hover highlight is clipped to the hovered zone, so only the dropdown
            // part or only the toggle part lights up.
            if (hasDropdownZone && hoverZone >= 0 && zoneWidth > 0.0f)
            {
                const auto v = juce::roundToInt (zoneWidth);
                g.reduceClipRegion (hoverZone == 0 ? juce::Rectangle<int> (0, 0, v, h)
                                                   : juce::Rectangle<int> (v, 0, w - v, h));
            }

            const auto lifted = juce::Colour (Theme::pillBackground).brighter (0.1f);
            // Fades from the lifted pill colour at the top to a darker shade at the bottom of the
            // body.
            g.setGradientFill (juce::ColourGradient (lifted, 0.0f, 0.0f, lifted.darker (1.0f), 0.0f, bodyHeight, false));
            g.fillRoundedRectangle (body, 4.0f);
        }

        if (hasDropdownZone)
        {
            g.setColour (juce::Colour (Theme::border));
            g.drawRoundedRectangle (body, 4.0f, 1.0f);
        }
    }

    if (framed)
    {
        g.setColour (juce::Colour (Theme::border));
        g.drawRoundedRectangle (body, 4.0f, 1.0f);
    }

    juce::Colour labelColour, iconTint;

    if (! isEnabled())
    {
        // A disabled button draws its label and icon in the dim text colour at alpha 0x4c,
        // whatever its state.
        labelColour = iconTint = juce::Colour (Theme::dimText).withAlpha ((juce::uint8) 0x4c);
    }
    else
    {
        const auto idle = juce::Colour (shouldDrawButtonAsHighlighted ? Theme::mutedText : Theme::dimText);
        labelColour = getToggleState() ? juce::Colour (Theme::text) : idle;
        // The label brightens with the toggle state while the icon tint follows the lit look, so
        // in split mode the two can differ.
        iconTint = isLitLook() ? juce::Colour (accent) : idle;
    }

    if (icon.isValid())
    {
        // An icon-only button insets the icon by 28 per cent of the body height on every side: a
        // 33-pixel button gives a 32-pixel body and an inset of about 8.96.
        const auto inset = 0.28f * bodyHeight;
        icon.drawWithin (g, { 0.5f + inset, 0.5f + inset,
                              std::max (bodyWidth - 2.0f * inset, 0.0f), std::max (bodyHeight - 2.0f * inset, 0.0f) },
                         iconTint);
        return;
    }

    const auto font = Typography::scaledBoldMonoFont (fontHeight);
    g.setFont (font);

    if (dropdownIcon.isValid())
    {
        const auto side = dropdownIconSize > 0.0f ? dropdownIconSize : bodyHeight - 8.0f;

        juce::FlexBox row;
        row.flexDirection = juce::FlexBox::Direction::row;
        row.justifyContent = juce::FlexBox::JustifyContent::flexStart;
        row.alignItems = juce::FlexBox::AlignItems::center;
        // Items 0 to 2 are padding, icon and padding; when split, a one-pixel divider slot and
        // another gap follow, so the label's index is taken from the count at this point.
        row.items.add (juce::FlexItem (8.0f, (float) h));
        row.items.add (juce::FlexItem (side, side));
        row.items.add (juce::FlexItem (8.0f, (float) h));

        if (hasDropdownZone)
        {
            row.items.add (juce::FlexItem (1.0f, (float) h));
            row.items.add (juce::FlexItem (8.0f, (float) h));
        }

        const auto labelIndex = row.items.size();
        row.items.add (juce::FlexItem (font.getStringWidthFloat (getButtonText()), (float) h));
        row.items.add (juce::FlexItem (8.0f, (float) h));
        row.performLayout (juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h));

        // The off icon replaces the dropdown icon only while the button does not look lit and an
        // off icon has been set.
        auto& shown = ! isLitLook() && dropdownOffIcon.isValid() ? dropdownOffIcon : dropdownIcon;
        shown.drawWithin (g, row.items[1].currentBounds, iconTint);

        g.setColour (labelColour);
        g.drawText (getButtonText(), row.items[labelIndex].currentBounds, juce::Justification::centredLeft, true);

        if (hasDropdownZone && zoneWidth > 0.0f)
        {
            g.setColour (juce::Colour (Theme::border));
            // The divider sits at the zone boundary and runs from 8 pixels below the top to 8
            // above the bottom, collapsing to a point at y 8 for buttons under 16 pixels high.
            g.drawVerticalLine (juce::roundToInt (zoneWidth), 8.0f, (float) (std::max (h - 16, 0) + 8));
        }

        return;
    }

    g.setColour (labelColour);
    g.drawText (getButtonText(), body, juce::Justification::centred, true);
}
