#pragma once

/** Turns white noise into pink noise (about -3 dB per octave), one sample at a time. */
class PinkNoiseFilter
{
public:
    float process (float white) noexcept;
    void reset() noexcept;

private:
    float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
};
