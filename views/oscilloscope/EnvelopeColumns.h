#pragma once

#include <juce_graphics/juce_graphics.h>

/** Fills a min/max envelope into an ARGB layer as one vertical run per pixel column.

    Entry i of top and bottom (layer pixels, bottom ≥ top) belongs to pixel column
    firstColumn + i; the columns must lie within the layer. The envelope's edges run straight
    from the middle of one column to the middle of the next, so a steep waveform keeps its
    slope, and the end pixels of each run are shaded as a filled path of that outline would
    shade them. The envelope is filled once as it is and once grown by half a pixel up and
    down, which gives it a 1-pixel outline. */
void fillEnvelopeColumns (juce::Image& layer, int firstColumn, const float* top, const float* bottom, int count,
                          juce::Colour colour);
