/*
 * Lets the user restack the three listed layers (ids 0 to 2) by dragging rows, with the list drawn
 * front first. rows holds the listed ids of the spectrum's drawOrder.layers in reverse, so the
 * last entry of layers is the top row. A press picks a row, drags swap it with neighbours, and the
 * release rebuilds a full order for the spectrum and the oscilloscope. reloadFromSpectrum refills
 * rows each time the panel becomes visible and after a reset.
 */
#include "preferences/CurveOrderPanel.h"

#include "ui/Theme.h"
#include "ui/Typography.h"
#include "views/oscilloscope/OscilloscopeView.h"
#include "views/spectrum/SpectrumAnalyzer.h"

#include <algorithm>
#include <cstdlib>

namespace
{
    constexpr int rowPitch = 36;
    constexpr int orderRowHeight = 32;
    constexpr int inset = 8;
    constexpr int swapDistance = 18;

    // The unsigned cast turns any negative id into a huge value, so only 0, 1 and 2 pass.
    bool isListed (int id)
    {
        return static_cast<unsigned> (id) <= 2u;
    }

    // std::copy_if keeps the listed ids in their original relative order.
    std::vector<int> listedOnly (const std::vector<int>& order)
    {
        std::vector<int> listed;
        std::copy_if (order.begin(), order.end(), std::back_inserter (listed), isListed);
        return listed;
    }
}

CurveOrderPanel::CurveOrderPanel (SpectrumAnalyzer* s, OscilloscopeView* o)
    : spectrum (s), scope (o)
{
    setOpaque (false);
}

juce::Rectangle<int> CurveOrderPanel::rowBounds (int row) const
{
    // Rows sit 36 px apart but are 32 px tall, leaving a 4 px gap; row 2 starts at y = 36 * 2 + 8
    // = 80.
    return { inset, rowPitch * row + inset, getWidth() - 2 * inset, orderRowHeight };
}

int CurveOrderPanel::rowAt (int y) const
{
    // y = 50 gives (50 - 8) / 36 = 1; y above the first row is clamped to 0. With rows empty the
    // upper clamp is -1, so every y maps to -1 and mouseDown starts no drag.
    const auto row = std::max ((y - inset) / rowPitch, 0);
    return std::min (row, static_cast<int> (rows.size()) - 1);
}

juce::String CurveOrderPanel::layerName (int id)
{
    switch (id)
    {
        case 0:  return "Ghost";
        case 1:  return "Primary";
        case 2:  return "Secondary";
        case 3:  return "Peak Hold";
        case 4:  return "Reference Lines";
        default: return "Unknown";
    }
}

void CurveOrderPanel::reloadFromSpectrum()
{
    rows = listedOnly (spectrum->drawOrder.layers);
    // Reversing puts the last-drawn layer in the top row.
    std::reverse (rows.begin(), rows.end());
    repaint();
}

void CurveOrderPanel::applyToScope (const std::vector<int>& order)
{
    if (scope == nullptr)
        return;

    // The scope gets only the listed ids, in draw order, and is flagged to rebuild before it
    // repaints.
    scope->traceOrder = listedOnly (order);
    scope->needsRebuild = true;
    scope->repaint();
}

void CurveOrderPanel::resetToDefault()
{
    // Resets the spectrum first, so both the scope and the reloaded rows take the default order.
    spectrum->drawOrder.resetToDefault();
    applyToScope (spectrum->drawOrder.layers);
    reloadFromSpectrum();
}

void CurveOrderPanel::mouseDown (const juce::MouseEvent& e)
{
    dragIndex = rowAt (e.y);
    lastSwapY = e.y;
    repaint();
}

void CurveOrderPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (dragIndex < 0)
        return;

    targetIndex = rowAt (e.y);

    // A swap needs the pointer to have moved more than 18 px since the last swap and to be over
    // another row. Pressing at y = 20 (row 0) and dragging to y = 45 (row 1) moves 25 px, so the
    // two rows swap, dragIndex becomes 1 and lastSwapY becomes 45.
    if (std::abs (e.y - lastSwapY) > swapDistance && targetIndex != dragIndex && targetIndex >= 0)
    {
        std::swap (rows[(size_t) dragIndex], rows[(size_t) targetIndex]);
        dragIndex = targetIndex;
        lastSwapY = e.y;
    }

    repaint();
}

void CurveOrderPanel::mouseUp (const juce::MouseEvent&)
{
    if (dragIndex >= 0)
    {
        const auto& current = spectrum->drawOrder.layers;

        // Reversing rows restores draw order, then the unlisted ids follow in their current order:
        // rows {1, 2, 0} with layers {0, 2, 1, 3, 4} gives {0, 2, 1, 3, 4}.
        std::vector<int> order (rows.rbegin(), rows.rend());
        std::copy_if (current.begin(), current.end(), std::back_inserter (order),
                      [] (int id) { return ! isListed (id); });

        // setOrder refuses a list of another length, and stores the order it takes.
        if (order.size() == current.size())
            spectrum->drawOrder.setOrder (order);

        // The scope gets the order even when the length check stops setOrder.
        applyToScope (order);
    }

    // Clearing both indices removes the highlights on the next paint.
    dragIndex = targetIndex = -1;
    repaint();
}

void CurveOrderPanel::visibilityChanged()
{
    if (isVisible())
        reloadFromSpectrum();
}

void CurveOrderPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (Theme::panelBackground));
    g.setFont (Typography::scaledBoldMonoFont (12.0f));

    const auto blue = juce::Colour (Theme::interactiveBlue);
    const auto dim = juce::Colour (Theme::dimText);
    // Text begins at x = 16 and stops 16 px before the right edge, clear of the grip dots.
    const auto textWidth = std::max (getWidth() - 32, 0);

    for (int i = 0; i < static_cast<int> (rows.size()); ++i)
    {
        const auto r = rowBounds (i).toFloat();

        if (i == targetIndex)
        {
            g.setColour (blue.withAlpha ((juce::uint8) 0x26));
            g.fillRoundedRectangle (r, 4.0f);
        }

        // The drag fill is painted after the target fill, so a row that is both gets both tints
        // stacked.
        if (i == dragIndex)
        {
            g.setColour (blue.withAlpha ((juce::uint8) 0x4c));
            g.fillRoundedRectangle (r, 4.0f);
        }

        g.setColour (dim.withAlpha ((juce::uint8) 0x4c));
        g.drawRoundedRectangle (r, 4.0f, 1.0f);

        g.setColour (dim);
        g.drawText (layerName (rows[(size_t) i]), 16, rowPitch * i + inset, textWidth, orderRowHeight,
                    juce::Justification::centredLeft, false);

        g.setColour (dim.withAlpha ((juce::uint8) 0x80));
        // Two columns by three rows of 2 px dots form a grip at the right of each row.
        for (const auto x : { getWidth() - 28, getWidth() - 24 })
            for (const auto y : { 16, 20, 24 })
                g.fillEllipse ((float) x, (float) (rowPitch * i + y), 2.0f, 2.0f);
    }
}
