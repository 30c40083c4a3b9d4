#include "reference/FlacFrames.h"

namespace
{
    // The smallest frame there can be: a header of six bytes, a constant subframe of a mono
    // stream of four bits, and the frame's checksum.
    constexpr size_t smallestFrameBytes = 10;
    constexpr int longestBlockSamples = 65535;
}

FlacFrames::FlacFrames (const uint8_t* streamInfo, int size) noexcept
    : smallestFrame (smallestFrameBytes), longestBlock (longestBlockSamples)
{
    if (streamInfo == nullptr || size < 34)
        return;

    // Big-endian fields: minimum and maximum block (16 bits each), minimum frame (24 bits).
    const auto maxBlock = (int) (streamInfo[2] << 8 | streamInfo[3]);
    const auto minFrame = (size_t) (streamInfo[4] << 16 | streamInfo[5] << 8 | streamInfo[6]);

    if (maxBlock > 0)
        longestBlock = maxBlock;

    if (minFrame > smallestFrameBytes)
        smallestFrame = minFrame;
}

juce::int64 FlacFrames::mostSamplesIn (size_t bytes) const noexcept
{
    return ((juce::int64) (bytes / smallestFrame) + 1) * longestBlock;
}
