#pragma once

#include "views/meters/StereoHistory.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The Lissajous goniometer's phosphor image: each tick fades the image toward the background
    and tints a 3 × 3 dot per plotted sample toward the trace colour. Works on the pixels in
    place. */
class LissajousPersistence
{
public:
    /** One channel after one fade step: the background at alpha 38 over it, never stalling
        off the background and snapped to it within 6 levels, so every pixel gets there. */
    static juce::uint8 fadeChannel (juce::uint8 value, juce::uint8 background, bool isAlpha) noexcept;

    /** One fade step of every pixel toward an opaque background. */
    void fade (juce::Image& image, juce::Colour background);

    /** Plots every fourth of the newest m samples. */
    static void plot (juce::Image& image, const StereoHistory& history, int m, juce::Colour trace);

private:
    void buildTables (juce::Colour background);

    std::array<std::array<juce::uint8, 256>, 4> tables {};
    juce::uint32 tablesBackground = 0;
    bool tablesBuilt = false;
};
