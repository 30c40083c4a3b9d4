/*
 * Maps between note numbers and frequencies for the piano strip, and names the nearest note of a
 * frequency with its cents offset.
 */
#include "views/spectrum/PianoKeys.h"

#include <algorithm>
#include <cmath>

namespace PianoKeys
{
    bool isBlackKey (int note) noexcept
    {
        // Wraps negative notes into 0..11 first, so note -1 gives 11, a white key.
        switch (((note % 12) + 12) % 12)
        {
            case 1: case 3: case 6: case 8: case 10: return true;
            default: return false;
        }
    }

    double noteToFrequency (double note) noexcept
    {
        return 440.0 * std::exp2 ((note - 69.0) / 12.0);
    }

    juce::Range<double> keyEdges (int note) noexcept
    {
        if (isBlackKey (note))
            return { note - 0.34, note + 0.34 };

        // For note 60, neighbour 59 is white, so the left edge is 59.5; neighbour 61 is black, so
        // the right edge is 61.0.
        return { isBlackKey (note - 1) ? note - 1.0 : note - 0.5,
                 isBlackKey (note + 1) ? note + 1.0 : note + 0.5 };
    }

    juce::Range<int> noteRange (float minHz, float maxHz) noexcept
    {
        const auto position = [] (float f) { return 12.0 * std::log2 (std::max ((double) f, 1e-6) / 440.0) + 69.0; };
        // Example: 20 Hz sits at about 15.49, giving 14. 20 kHz sits at about 135.08, giving 137,
        // which is clamped to 127.
        return { juce::jlimit (0, 127, (int) std::floor (position (minHz)) - 1),
                 juce::jlimit (0, 127, (int) std::ceil (position (maxHz)) + 1) };
    }
}

juce::String noteNameFor (float frequencyHz)
{
    static const char* const names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    // This test also rejects NaN. From 8.18 Hz up the rounded note is at least 0, so names[note %
    // 12] stays in range.
    if (! (frequencyHz >= 8.18f))
        return {};

    const auto position = 12.0 * std::log2 ((double) frequencyHz / 440.0) + 69.0;
    const auto note = (int) std::round (position);
    // Example: 450 Hz lies at about 69.39, so the note is 69 with 39 cents, giving "A4 +39" and
    // then the cents sign.
    const auto cents = (int) std::round ((position - note) * 100.0);

    // The octave is note / 12 - 1, so note 60 reads C4.
    auto text = juce::String (names[note % 12]) + juce::String (note / 12 - 1);

    if (cents > 0)
        text << " +" << cents;
    else if (cents < 0)
        text << " " << cents;

    if (cents != 0)
        text << juce::String (juce::CharPointer_UTF8 ("\xc2\xa2"));

    return text;
}
