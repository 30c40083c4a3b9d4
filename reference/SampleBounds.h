#pragma once

#include <cmath>

/** What a reference sample may be before it reaches the ears: finite, and within +24 dBFS.
    A clipped master decoding a little above full scale is well inside. */
namespace SampleBounds
{
    constexpr float maxMagnitude = 16.0f;

    /** A file is refused when more than one sample in this many is out of bounds. */
    constexpr int refusalRatio = 1000;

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
