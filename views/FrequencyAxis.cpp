/*
 * Converts between frequency and x position, either linearly or by octaves above minFreq.
 */
#include "views/FrequencyAxis.h"

#include <algorithm>
#include <cmath>

float FrequencyAxis::frequencyToX (float frequency, float width) const noexcept
{
    // Frequencies of zero or below map to the left edge, which keeps log2 away from them.
    if (frequency <= 0.0f)
        return 0.0f;

    if (scale == 1)
    {
        const auto span = maxFreq - minFreq;
        return span > 0.0f ? (frequency - minFreq) / span * width : 0.0f;
    }

    // For example, minFreq 20, 9.97 octaves and width 1000 put 640 Hz, 5 octaves up, at x ≈ 502.
    return octaves != 0.0f ? std::log2 (frequency / minFreq) / octaves * width : 0.0f;
}

float FrequencyAxis::xToFrequency (float x, float width) const noexcept
{
    if (width <= 0.0f)
        return minFreq;

    const auto f = scale == 1 ? x / width * (maxFreq - minFreq) + minFreq
                              : minFreq * std::exp2 (x / width * octaves);

    return std::min (std::max (f, minFreq), maxFreq);
}
