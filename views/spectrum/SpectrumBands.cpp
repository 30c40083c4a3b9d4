/*
 * Defines seven adjacent bands over 20 Hz to 20 kHz, a scan that finds a frequency's band, and a
 * mapping from a height to a Q.
 */
#include "views/spectrum/SpectrumBands.h"

#include <algorithm>

const SpectrumBand spectrumBands[7] { { "Sub", 20.0f, 80.0f },
                                      { "Low", 80.0f, 300.0f },
                                      { "Low-Mid", 300.0f, 600.0f },
                                      { "Mid", 600.0f, 2000.0f },
                                      { "Hi-Mid", 2000.0f, 6000.0f },
                                      { "High", 6000.0f, 12000.0f },
                                      { "Air", 12000.0f, 20000.0f } };

int bandForFrequency (float f) noexcept
{
    // Edges go to the upper band, so 80 Hz gives 1; NaN matches no band.
    for (int i = 0; i < numSpectrumBands; ++i)
        if (spectrumBands[i].loHz <= f && f < spectrumBands[i].hiHz)
            return i;

    return -1;
}

float qFromHeight (float dy, float h) noexcept
{
    const auto fraction = h != 0.0f ? dy / h : 0.0f;
    // Example: dy = h / 2 gives 0.5 · 9.5 + 0.5 = 5.25, and h = 0 gives 10.
    return (1.0f - std::clamp (fraction, 0.0f, 1.0f)) * 9.5f + 0.5f;
}
