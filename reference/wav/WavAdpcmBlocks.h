#pragma once

#include <juce_core/juce_core.h>

/** Where the blocks of a WAV's IMA or Microsoft ADPCM data lie.

    The blocks follow one another with nothing to find them by but their headers, whose
    fields are bounded (a step index, the number of a predictor). After bytes cut from the
    data or added to it, the demuxer reads every block after from the wrong place: the
    decoder refuses most of them and plays the rest as noise. The blocks then lie on another
    grid, where every header holds. */
class WavAdpcmBlocks
{
public:
    enum class Codec { ima, microsoft };

    WavAdpcmBlocks (Codec codec, int channels, int blockAlign) noexcept;

    /** Whether the blocks after a refused packet lie off the grid from `position` (its first
        byte, a block's): past the first block there whose header the decoder refuses, the
        headers on that grid fail where all those on another hold, over a stretch of blocks.
        False where the stretch cannot tell (too few blocks, damage on every grid).
        `judgedUpTo` is set to the end of the stretch. The stream is left where it stood. */
    bool offGridAfter (juce::InputStream& stream, juce::int64 position, juce::int64& judgedUpTo) const;

private:
    Codec codec;
    int channels;
    int blockAlign;

    int headerBytes() const noexcept;

    /** Whether the decoder takes a block with this header. */
    bool holds (const juce::uint8* header) const noexcept;
};
