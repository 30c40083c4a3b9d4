/*
 * Formats the hover readout's frequency and level text and places its box beside the cursor within
 * the plot.
 */
#include "views/spectrum/HoverReadout.h"

juce::String HoverReadout::formatFrequency (float f)
{
    // Below 1000 Hz the fraction is cut off, so 440.9 gives "440 Hz".
    if (f >= 1000.0f)
        return juce::String (f / 1000.0f, 2) + " kHz";

    return juce::String ((int) f) + " Hz";
}

juce::String HoverReadout::formatLevel (float levelDb)
{
    return juce::String (levelDb, 1) + " dB";
}

juce::Point<float> HoverReadout::placeBox (float x, float y, float bw, float bh, juce::Rectangle<float> plot) noexcept
{
    auto bx = x + 12.0f;
    // Example: with x 400, bw 100 and the plot's right edge at 480, 412 + 100 overflows, so bx
    // becomes 288.
    if (bx + bw > plot.getRight())
        bx = x - bw - 12.0f;
    bx = bx < plot.getX() ? plot.getX() : std::min (bx, plot.getRight() - bw);

    auto by = y - bh - 8.0f;
    by = by < plot.getY() ? plot.getY() : std::min (by, plot.getBottom() - bh);

    return { bx, by };
}
