#pragma once

#include <juce_graphics/juce_graphics.h>

/** What lies under the mouse in the plot: its position (view coordinates), frequency and level. */
struct HoverReadout
{
    bool active = false;
    float x = 0.0f;
    float y = 0.0f;
    float frequency = 0.0f;
    float levelDb = 0.0f;

    /** "1.25 kHz" from 1000 Hz up (two decimals), else whole hertz: "440 Hz". */
    static juce::String formatFrequency (float frequencyHz);
    /** "-12.5 dB". */
    static juce::String formatLevel (float levelDb);

    /** Top-left corner of a box bw × bh beside the cursor (x, y): right of it and above,
        flipped to the left near the plot's right edge, kept inside the plot. */
    static juce::Point<float> placeBox (float x, float y, float bw, float bh, juce::Rectangle<float> plot) noexcept;
};
