/*
 * Draws a pill-shaped dropdown that shows the selected item's label and a chevron, and on mouse
 * release opens an asynchronous popup menu listing every item with the current one ticked.
 * Choosing an item updates the selection, repaints and calls onChange with the new zero-based
 * index. Each menu result records a close time, which lets mouseUp ignore a release that comes
 * within 199 ms of a close. Painting lays out padding, an optional icon, the label, a divider and
 * the chevron in a flex row, and colours them by enabled and hover state.
 */
#include "ui/DropdownPill.h"

#include "ui/PixelAlignedCachedImage.h"
#include "ui/SvgIcon.h"
#include "ui/Theme.h"
#include "ui/Typography.h"

#include <algorithm>

const juce::String& DropdownPill::chevron()
{
    // Built once on first use and shared by layout and drawing, which both need the same glyph.
    static const juce::String text = juce::String::charToString ((juce::juce_wchar) 0x25be);
    return text;
}

DropdownPill::DropdownPill (juce::StringArray itemList, juce::uint32 accentColour)
    : accent (accentColour), items (std::move (itemList))
{
    PixelAlignedCachedImage::install (*this, true);
}

DropdownPill::~DropdownPill() = default;

void DropdownPill::setSelectedIndex (int index)
{
    // There is no range check here; paint shows an empty label for an index outside the items.
    selectedIndex = index;
    repaint();
}

void DropdownPill::setIcon (const juce::String& svgText, float size)
{
    icon.setSvg (svgText);
    iconSize = size;
    repaint();
}

void DropdownPill::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void DropdownPill::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void DropdownPill::mouseUp (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    // A press that dismissed the open menu must not reopen it on release.
    if (juce::Time::getMillisecondCounter() - lastCloseTime <= 199)
        return;

    juce::PopupMenu menu;

    // Item IDs are offset by one because the menu reports 0 when it is dismissed without a choice.
    for (int i = 0; i < items.size(); ++i)
        menu.addItem (i + 1, items[i], true, i == selectedIndex);

    // The menu may report after the pill is gone (e.g. with the whole editor).
    juce::Component::SafePointer<DropdownPill> safeThis (this);

    // The menu is anchored to the pill and is at least as wide as it.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (getWidth()),
                        [safeThis] (int result)
                        {
                            if (auto* pill = safeThis.getComponent())
                                pill->onMenuResult (result);
                        });
}

void DropdownPill::onMenuResult (int result)
{
    lastCloseTime = juce::Time::getMillisecondCounter();

    // A dismissal still records the close time above but changes nothing else.
    if (result <= 0)
        return;

    selectedIndex = result - 1;
    repaint();

    if (onChange)
        onChange (selectedIndex);
}

void DropdownPill::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Inset by half a pixel so the one-pixel outline falls on pixel centres; the max keeps the
    // size non-negative for tiny bounds.
    const juce::Rectangle<float> body (0.5f, 0.5f, (float) std::max (w - 1, 0), (float) std::max (h - 1, 0));
    const auto enabled = isEnabled();

    const auto font = Typography::scaledBoldMonoFont (14.0f);
    const auto label = juce::isPositiveAndBelow (selectedIndex, items.size()) ? items[selectedIndex] : juce::String();

    juce::FlexBox row;
    row.flexDirection = juce::FlexBox::Direction::row;
    row.justifyContent = juce::FlexBox::JustifyContent::flexStart;
    row.alignItems = juce::FlexBox::AlignItems::center;
    row.items.add (juce::FlexItem (8.0f, (float) h));

    int iconIndex = -1;

    if (icon.isValid())
    {
        // Without an explicit size, the icon is a square 8 px shorter than the pill.
        const auto side = iconSize > 0.0f ? iconSize : (float) (h - 8);
        iconIndex = row.items.size();
        row.items.add (juce::FlexItem (side, side));
        row.items.add (juce::FlexItem (8.0f, (float) h));
    }

    const auto labelIndex = row.items.size();
    // The label takes its text width and grows into any spare space, pushing the divider and
    // chevron to the right edge.
    row.items.add (juce::FlexItem (font.getStringWidthFloat (label), (float) h).withFlex (1.0f));
    row.items.add (juce::FlexItem (8.0f, (float) h));
    const auto dividerIndex = row.items.size();
    row.items.add (juce::FlexItem (1.0f, (float) h));
    row.items.add (juce::FlexItem (8.0f, (float) h));
    const auto chevronIndex = row.items.size();
    row.items.add (juce::FlexItem (font.getStringWidthFloat (chevron()), (float) h));
    row.items.add (juce::FlexItem (8.0f, (float) h));
    // Each item's currentBounds now holds its place, and the indices recorded while adding read
    // them back below.
    row.performLayout (juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h));

    const auto base = juce::Colour (Theme::pillBackground);
    const auto faded = juce::Colour (Theme::dimText).withAlpha ((juce::uint8) 0x4c);

    if (enabled)
    {
        if (isMouseOver (false))
        {
            const auto lifted = base.brighter (0.1f);
            // When hovered, a vertical gradient runs from a slightly brighter top to a darker
            // bottom.
            g.setGradientFill (juce::ColourGradient (lifted, 0.0f, 0.0f, lifted.darker (1.0f), 0.0f, body.getHeight(), false));
        }
        else
        {
            g.setColour (base);
        }

        g.fillRoundedRectangle (body, 4.0f);
    }
    else
    {
        g.setColour (base);
        g.fillRoundedRectangle (body, 4.0f);
        // Disabled pills get a faint outline instead of a hover state.
        g.setColour (faded);
        g.drawRoundedRectangle (body, 4.0f, 1.0f);
    }

    const auto content = enabled ? juce::Colour (accent) : faded;

    const auto dividerX = row.items[dividerIndex].currentBounds.getCentreX();
    g.setColour (content.withAlpha ((juce::uint8) 0x40));
    // The divider stops 8 px short of the top and bottom.
    g.drawLine (dividerX, 8.0f, dividerX, (float) (h - 8), 1.0f);

    if (icon.isValid())
    {
        icon.drawWithin (g, row.items[iconIndex].currentBounds, content);
    }

    g.setColour (content);
    g.setFont (font);
    // The label may be cut with an ellipsis, while the chevron is centred in its slot.
    g.drawText (label, row.items[labelIndex].currentBounds, juce::Justification::centredLeft, true);
    g.drawText (chevron(), row.items[chevronIndex].currentBounds, juce::Justification::centred, false);
}
