/*
 * Sums six one-pole filters of the input, a direct term and b6, which is set after the sum so it
 * adds the previous input, then scales the total.
 */
#include "core/PinkNoiseFilter.h"

float PinkNoiseFilter::process (float x) noexcept
{
    b0 = 0.99886f * b0 + 0.0555179f * x;
    b1 = 0.99332f * b1 + 0.0750759f * x;
    b2 = 0.969f * b2 + 0.153852f * x;
    b3 = 0.8665f * b3 + 0.3104856f * x;
    b4 = 0.55f * b4 + 0.5329522f * x;
    b5 = -0.7616f * b5 - 0.016898f * x;
    const float out = (b0 + b1 + b2 + b3 + b4 + b5 + b6 + 0.5362f * x) * 0.11f;
    b6 = 0.115926f * x;
    return out;
}

void PinkNoiseFilter::reset() noexcept
{
    b0 = b1 = b2 = b3 = b4 = b5 = b6 = 0.0f;
}
