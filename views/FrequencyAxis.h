#pragma once

/** Maps frequencies to horizontal positions and back, on a logarithmic or a linear scale,
    and carries the level range of the plot. The owner keeps `octaves` equal to
    log2(maxFreq / minFreq) whenever it changes the range. */
struct FrequencyAxis
{
    float minFreq = 20.0f;
    float maxFreq = 20000.0f;
    float octaves = 9.965784f; // log2 (1000)
    float minDb = -90.0f;
    float maxDb = 3.0f;
    int scale = 0;             // 1 linear, anything else logarithmic

    /** Not clamped: frequencies outside the range map outside 0..width. */
    float frequencyToX (float frequency, float width) const noexcept;
    /** Clamped to minFreq..maxFreq. */
    float xToFrequency (float x, float width) const noexcept;
};
