#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** A guide line over the spectrum: level(f) = anchorDb + (slope + the view's tilt) × log2 (f / 1000). */
struct ReferenceLine
{
    float slopeDbPerOct = -3.0f;
    float anchorDb = -30.0f;
    juce::Colour colour;          // transparent black
    juce::String label;
    bool enabled = false;

    /** The spectrum holds this many guide-line slots. */
    static constexpr int maxLines = 6;
};

/** "Flat", "Pink", "Beige" and "Red", all at -30 dB and disabled. */
const std::array<ReferenceLine, 4>& defaultReferenceLines();

/** A fresh enabled line for slot `index`: 0 dB/oct at -30 dB, "Line <index + 1>", in the
    slot's colour. */
ReferenceLine makeNewReferenceLine (int index);
