#pragma once

#include <juce_core/juce_core.h>

/** The layout of an Ogg page header. */
namespace OggPage
{
    constexpr int headerSize = 27;      // "OggS", version, flags, granule, serial, sequence, checksum, segments
    constexpr int maxSegments = 255;

    // Flags
    constexpr juce::uint8 continuedPacket = 0x01;
    constexpr juce::uint8 firstOfStream = 0x02;
    constexpr juce::uint8 lastOfStream = 0x04;

    inline juce::uint8 flags (const juce::uint8* header) noexcept            { return header[5]; }
    inline juce::int64 granule (const juce::uint8* header) noexcept          { return (juce::int64) juce::ByteOrder::littleEndianInt64 (header + 6); }
    inline juce::uint32 serial (const juce::uint8* header) noexcept          { return juce::ByteOrder::littleEndianInt (header + 14); }
    inline juce::uint32 sequence (const juce::uint8* header) noexcept        { return juce::ByteOrder::littleEndianInt (header + 18); }
    inline int segments (const juce::uint8* header) noexcept                 { return header[26]; }

    /** The capture pattern and a version this reader knows. */
    inline bool isHeader (const juce::uint8* header) noexcept
    {
        return header[0] == 'O' && header[1] == 'g' && header[2] == 'g' && header[3] == 'S' && header[4] == 0;
    }
}
