#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Lone frames of an MPEG audio stream whose headers tell another shape (rate, channels or
    samples a frame) than the frames on both sides of them, which share one. A flipped bit in
    a header makes such a frame; a part of a joined file does not, as it holds more than one
    frame (an encoder's delay and padding alone fill more than one).

    Each is known by the first byte of its packet, and holds the place of what the stream lost
    there, in samples of the frames around it: its own frame's, and that of a frame the demuxer
    took into junk after it, misled by the size the damaged header tells. */
class StrayFrames
{
public:
    /** Strays come in the order of their bytes. */
    void add (juce::int64 position, juce::int64 samples);

    /** The samples the place of a stray whose packet starts at this byte holds; 0 when none does. */
    juce::int64 placeAt (juce::int64 position) const noexcept;

    bool isEmpty() const noexcept { return strays.empty(); }

private:
    struct Stray
    {
        juce::int64 position;
        juce::int64 samples;
    };

    std::vector<Stray> strays;
};
