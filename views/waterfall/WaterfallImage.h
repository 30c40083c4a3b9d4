#pragma once

#include "views/waterfall/WaterfallColourScheme.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** One waterfall picture used as a ring of rows: each new row goes one image row up
    (wrapping) and is drawn at the top, so the picture moves down without copying pixels.
    Beside the pixels it keeps every pixel's level 0..1 (-1 where nothing was drawn yet), so
    the picture can be recoloured when the colour map changes. */
class WaterfallImage
{
public:
    /** Stores where the ring is drawn. A new size makes a new picture in the background
        colour; the same size keeps the picture; an empty area releases it. */
    void setArea (juce::Rectangle<int> newArea, juce::Colour background);

    /** Empties the picture. */
    void clear (juce::Colour background);

    /** Adds one row of dB values (one per column): each becomes a level over minDb..maxDb,
        times the brightness, and then a colour of the table. Ignored when the row's length is
        not the picture's width. */
    void pushRow (const std::vector<float>& row, float minDb, float maxDb, float brightness,
                  const WaterfallColourTable& table) noexcept;

    /** Paints every pixel again from its level. */
    void recolour (const WaterfallColourTable& table, juce::Colour background) noexcept;

    /** Draws the ring into its area, newest row on top. */
    void draw (juce::Graphics& g) const;

    const juce::Image& getImage() const noexcept         { return image; }
    juce::Rectangle<int> getArea() const noexcept        { return area; }
    int getNewestRow() const noexcept                    { return newestRow; }
    const std::vector<float>& getLevels() const noexcept { return levels; }

private:
    bool hasPicture() const noexcept { return image.isValid() && image.getWidth() > 0 && image.getHeight() > 0; }
    void writeLine (int y, const float* lineLevels, const WaterfallColourTable& table, juce::Colour background) noexcept;

    juce::Image image;
    juce::Rectangle<int> area;
    int newestRow = 0;
    std::vector<float> levels;
};
