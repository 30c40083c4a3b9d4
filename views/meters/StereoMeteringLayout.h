#pragma once

#include <juce_graphics/juce_graphics.h>

/** The stereo panel's three sections and its goniometer square for a size. The goniometer
    takes what the correlation (62) and octave (96) sections leave, at least 60 pixels. */
struct StereoMeteringLayout
{
    static StereoMeteringLayout compute (int width, int height);

    juce::Rectangle<int> goniometerArea, correlationArea, octaveArea, goniometerSquare;
};
