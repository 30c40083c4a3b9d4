#pragma once

/** One named region of the spectrum, lo <= f < hi. */
struct SpectrumBand
{
    const char* name;
    float loHz;
    float hiHz;
};

/** Sub, Low, Low-Mid, Mid, Hi-Mid, High and Air, 20 Hz to 20 kHz. */
extern const SpectrumBand spectrumBands[7];
constexpr int numSpectrumBands = 7;

/** Index of the first band holding f, or -1 below 20 Hz and from 20 kHz up. */
int bandForFrequency (float frequencyHz) noexcept;

/** Band-pass Q for a height dy in a plot h high: 10 at the top, 0.5 at the bottom. */
float qFromHeight (float dy, float h) noexcept;
