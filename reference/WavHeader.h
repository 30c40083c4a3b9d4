#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** How a little-endian WAV file (RIFF, RF64 or BW64) says its samples lie: the fields of its
    format chunk.

    A damaged field makes the others disagree with it, and a reader that trusts one field
    over the others reads the data out of step: full-scale noise, at a false length. */
class WavHeader
{
public:
    /** The header of the WAV file on the stream; nothing when it has no format chunk and data
        chunk. The stream is left where it stood. */
    static std::optional<WavHeader> read (juce::InputStream& stream);

    /** Whether the fields tell one layout: a block of one sample per channel, each in the
        whole bytes its size takes, and no more valid bits than that size. */
    bool agreesWithItself() const noexcept;

private:
    int formatBytes = 0;
    int channels = 0;
    int blockAlign = 0;
    int bits = 0;
    int validBits = 0;    // 0 where the header does not say

    void readFormat (juce::InputStream& stream, juce::uint32 size);
};
