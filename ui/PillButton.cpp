/*
 * Paints a toggle button whose body, label or icon take their tint from the accent. A FlexBox lays
 * out the content with 8 units of padding on each side. getIdealWidth follows the same layout: the
 * text width plus both paddings, or a square for an icon. The constructor installs a pixel-aligned
 * image cache for the painted pill.
 */
#include "ui/PillButton.h"

#include "ui/PixelAlignedCachedImage.h"
#include "ui/SvgIcon.h"
#include "ui/Theme.h"
#include "ui/Typography.h"

#include <algorithm>
#include <cmath>

PillButton::PillButton (const juce::String& name, juce::uint32 accentColour, float height)
    : juce::Button (name), accent (accentColour), fontHeight (height)
{
    // Each click flips the toggle state, which paintButton reads to choose the filled look and the
    // text colour.
    setClickingTogglesState (true);
    PixelAlignedCachedImage::install (*this, true);
}

PillButton::~PillButton() = default;

void PillButton::setIcon (const juce::String& svgText)
{
    icon.setSvg (svgText);
    repaint();
}

int PillButton::getIdealWidth() const
{
    if (icon.isValid())
        return getHeight();

    // The 16 covers the two 8-unit spacers that paintButton places beside the label; a label 41.3
    // wide gives ceil(57.3) = 58.
    const auto textWidth = Typography::scaledBoldMonoFont (fontHeight).getStringWidthFloat (getButtonText());
    return (int) std::ceil (textWidth + 16.0f);
}

void PillButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto toggled = getToggleState();
    const juce::Colour accentColour (accent);
    const auto base = toggled ? accentColour.withAlpha ((juce::uint8) 0x2e) : juce::Colour (Theme::pillBackground);

    juce::Colour content;

    // A disabled pill draws no body, only a faded label or icon.
    if (! isEnabled())
    {
        content = accentColour.withAlpha ((juce::uint8) 0x4c);
    }
    else
    {
        // The body sits half a pixel in from each edge and is one smaller than the component; max
        // keeps the size non-negative for empty bounds.
        const auto bodyHeight = (float) std::max (h - 1, 0);
        const juce::Rectangle<float> body (0.5f, 0.5f, (float) std::max (w - 1, 0), bodyHeight);

        if (shouldDrawButtonAsHighlighted)
        {
            // Hover lifts the base by 10% and fills it with a top-to-bottom gradient, from
            // slightly brighter to darker.
            const auto lifted = base.brighter (0.1f);
            g.setGradientFill (juce::ColourGradient (lifted.brighter (0.06f), 0.0f, 0.0f,
                                                     lifted.darker (0.14f), 0.0f, bodyHeight, false));
        }
        else
        {
            g.setColour (base);
        }

        g.fillRoundedRectangle (body, 4.0f);
        content = accentColour;
    }

    const auto font = Typography::scaledBoldMonoFont (fontHeight);
    // Icons take a square 16 less than the height, so height 32 gives a 16-unit icon.
    const auto iconSide = (float) std::max (h - 16, 0);
    const auto contentWidth = icon.isValid() ? iconSide : font.getStringWidthFloat (getButtonText());
    const auto contentHeight = icon.isValid() ? iconSide : (float) h;

    juce::FlexBox row;
    row.flexDirection = juce::FlexBox::Direction::row;
    row.justifyContent = juce::FlexBox::JustifyContent::center;
    row.alignItems = juce::FlexBox::AlignItems::center;
    // The spacers pad the content on both sides, and the centred row puts the group in the middle
    // of the pill.
    row.items.add (juce::FlexItem (8.0f, (float) h));
    row.items.add (juce::FlexItem (contentWidth, contentHeight));
    row.items.add (juce::FlexItem (8.0f, (float) h));
    row.performLayout (juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h));
    const auto box = row.items[1].currentBounds;

    if (icon.isValid())
    {
        icon.drawWithin (g, box, content);
        return;
    }

    // Toggled text uses the bright colour over the accent-tinted fill; otherwise it takes the
    // accent, or its faded form when the pill is disabled.
    g.setColour (toggled ? juce::Colour (Theme::brightText) : content);
    g.setFont (font);
    // A label too long for its box is cut short with an ellipsis.
    g.drawText (getButtonText(), box, juce::Justification::centred, true);
}
