#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** The 16-bit checksum a FLAC frame ends with, over every byte of the frame before it: over a
    whole frame, its own checksum included, it comes to zero. Kept as a running value over a
    stretch of bytes, it tells at once whether the bytes between two places are whole frames:
    the checksum of a stretch is zero exactly where the running values at its two ends, each
    brought back to the stretch's start, are equal (`atStart`). */
class FlacChecksum
{
public:
    /** The running value after these bytes. */
    static uint16_t update (uint16_t crc, const uint8_t* bytes, size_t size) noexcept;

    /** The running value taken after `count` bytes, brought back to where they began: two
        places whose values so brought back are equal hold whole frames between them. */
    static uint16_t atStart (uint16_t crc, juce::int64 count) noexcept;

    /** The checksum of these bytes alone. */
    static uint16_t of (const uint8_t* bytes, size_t size) noexcept { return update (0, bytes, size); }
};
