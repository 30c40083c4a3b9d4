#pragma once

#include <cmath>

/** What a reference sample may be before it reaches the ears: finite, and within +24 dBFS.
    A clipped master decoding a little above full scale is well inside. */
namespace SampleBounds
{
    constexpr float maxMagnitude = 16.0f;

    /** Files are judged in stretches of this many samples, so that a damaged codec frame (a
        thousand samples or a few) spoils one or two of them, however long the file. */
    constexpr int stretchLength = 4096;

    /** A stretch is damaged when more than one of its samples in this many is out of bounds;
        a stray sample here and there is not. */
    constexpr int damageRatio = 1000;

    inline bool isDamaged (int samplesOutOfBounds, int samplesChecked) noexcept
    {
        return samplesOutOfBounds * damageRatio > samplesChecked;
    }

    /** A file is noise, not audio its format can carry, when more than this many of its
        stretches are damaged, and they are more than one in `noiseShare` of them; or, in a
        file too short for that many, when most of them are. A few damaged frames only lose
        their out-of-bound samples, in a file of any length. */
    constexpr int damagedStretchesAllowed = 8;
    constexpr int noiseShare = 10;

    inline bool isNoise (long long damagedStretches, long long stretches) noexcept
    {
        return (damagedStretches > damagedStretchesAllowed && damagedStretches * noiseShare > stretches)
            || damagedStretches * 2 > stretches;
    }

    /** Replaces every non-finite sample or one beyond the bound by 0; returns how many. */
    inline int replaceOutOfBounds (float* samples, int count) noexcept
    {
        int replaced = 0;

        for (int i = 0; i < count; ++i)
        {
            // False for NaN too.
            if (! (std::abs (samples[i]) <= maxMagnitude))
            {
                samples[i] = 0.0f;
                ++replaced;
            }
        }

        return replaced;
    }

    /** Replaces every non-finite sample by 0. */
    inline void replaceNonFinite (float* samples, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
}
