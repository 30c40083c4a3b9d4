#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

/** Where the loudness panel's children, bar, readout rows and maximum cells go for a size.
    Rows and cells grow with the body between 379 and 438 pixels of height. */
struct LufsMeterLayout
{
    static LufsMeterLayout compute (juce::Rectangle<int> localBounds, int absolutePillIdealWidth,
                                    int relativePillIdealWidth);

    juce::Rectangle<int> resetButton, absolutePill, relativePill, targetLabel;
    int dividerY = 0;
    juce::Rectangle<int> body, meter, readouts;
    std::array<juce::Rectangle<int>, 7> rows;
    std::array<juce::Rectangle<int>, 3> maxCells;
};

/** The bar inside the meter column and the mapping of a level onto it. */
struct LufsBarGeometry
{
    LufsBarGeometry (juce::Rectangle<int> meterBounds, float scaleMin, float scaleMax);

    /** Values beyond the scale land on its ends. */
    float valueToY (float value) const;

    struct Tick
    {
        int value; // LUFS, or LU from the target
        float y;
    };

    /** The scale's ticks at every multiple of the step that fits, as values from offset.
        With skipNear, a tick less than 9 pixels from nearY is left out. */
    std::vector<Tick> ticks (float offset, bool skipNear, float nearY) const;

    juce::Rectangle<float> bar;
    float scaleMin, scaleMax, range;
};
