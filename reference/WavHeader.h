#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** How a little-endian WAV file (RIFF, RF64 or BW64) says its samples lie: the fields of its
    format chunk, and where its data chunk starts.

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

    /** Whether the header says 32-bit integers. */
    bool saysInteger32() const noexcept { return kind == 1 && bits == 32; }

    /** Whether the data's 32-bit words, at a few places spread over it, hold floating-point
        samples: nearly every word that is not zero has the exponent of a float from -385 dB
        to +6 dB. As integers such words lie between a quarter and a half of full scale when
        positive, and between a half and three quarters when negative, where no music (not
        even a square wave) keeps nearly all of its samples. A header damaged from float to
        integer is told by its data alone. The stream is left where it stood. */
    bool dataLooksLikeFloats (juce::InputStream& stream) const;

private:
    int formatBytes = 0;
    int kind = 0;         // the tag, or the extensible header's subformat: 1 integers, 3 floats
    int channels = 0;
    int blockAlign = 0;
    int bits = 0;
    int validBits = 0;    // 0 where the header does not say
    juce::int64 dataStart = 0;
    juce::int64 dataBytes = 0;   // 0 where it is not known

    void readFormat (juce::InputStream& stream, juce::uint32 size);
};
