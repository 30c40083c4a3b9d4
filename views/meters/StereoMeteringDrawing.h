#pragma once

#include "views/meters/GoniometerMode.h"
#include "views/meters/OctaveCorrelation.h"
#include "views/meters/PolarHistogram.h"
#include "views/meters/StereoMeteringLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The stereo panel's three sections, drawn from their readings in the current palette. */
namespace StereoMeteringDrawing
{
    /** Title, square, polar shape or persistence image, guides and the M, R, L, S letters. */
    void drawGoniometer (juce::Graphics& g, const StereoMeteringLayout& layout, int goniometerMode,
                         const PolarHistogram::Bins& polarBins, const juce::Image& persistenceImage);

    /** The correlation bar from the centre, its scale labels and its two-decimal readout. */
    void drawCorrelation (juce::Graphics& g, juce::Rectangle<int> area, float correlation);

    /** Ten octave columns around a zero line, labelled under every other band. */
    void drawOctaves (juce::Graphics& g, juce::Rectangle<int> area,
                      const std::array<float, OctaveCorrelation::numBands>& bandCorrelation);
}
