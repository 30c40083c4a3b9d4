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

    /** Whether the fields tell one layout. Samples: a block of one sample per channel, each in
        the whole bytes its size takes, and no more valid bits than that size. IMA and
        Microsoft ADPCM: blocks of a header for each channel and 4-bit codes, as many samples
        as the format's own rule gives for that block align. */
    bool agreesWithItself() const noexcept;

private:
    int formatBytes = 0;
    int tag = 0;                // the extensible header's subformat where it has one
    bool extensible = false;
    int channels = 0;
    int blockAlign = 0;
    int bits = 0;
    int validBits = 0;          // 0 where the header does not say
    int samplesPerBlock = 0;    // ADPCM; 0 where the header does not say

    void readFormat (juce::InputStream& stream, juce::uint32 size);
    void readAdpcmExtension (juce::InputStream& stream, int extensionBytes);
    bool adpcmAgrees() const noexcept;
};
