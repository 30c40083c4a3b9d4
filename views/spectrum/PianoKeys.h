#pragma once

#include <juce_core/juce_core.h>

/** Notes, keys and their frequencies (note 69 = A4 = 440 Hz, note 60 = C4). */
namespace PianoKeys
{
    bool isBlackKey (int note) noexcept;
    double noteToFrequency (double note) noexcept;
    /** Edges of key n in notes: black keys n ± 0.34; white keys reach to the neighbouring
        black key's centre, or half a note where there is none. */
    juce::Range<double> keyEdges (int note) noexcept;
    /** First and last note (inclusive, within 0..127) of a strip from minHz to maxHz, one
        note of margin on each side. */
    juce::Range<int> noteRange (float minHz, float maxHz) noexcept;
}

/** "A4", "A4 +20¢", "C#3 -7¢"; empty below 8.18 Hz. */
juce::String noteNameFor (float frequencyHz);
