/*
 * Splits the mid signal into a transient part and a steady part, driven by two envelope followers
 * of its absolute value, and applies one gain to both channels. The primary ramp weights the
 * transient share and the secondary ramp weights the rest. Both envelopes carry over between
 * blocks through the caller's references.
 */
#include "core/TonalTransientStrategy.h"

#include "core/StereoHalves.h"

#include <cmath>

void TonalTransientStrategy::process (const Context& context,
                                      const bool& outputPrimaryEnabled,
                                      const bool& outputSecondaryEnabled,
                                      Ramp& primaryRamp,
                                      Ramp& secondaryRamp,
                                      float fastCoefficient,
                                      float slowCoefficient,
                                      float& fastEnvelope,
                                      float& slowEnvelope)
{
    auto& block = context.getOutputBlock();
    if (block.getNumChannels() < 2)
        return;

    if (! std::isfinite (fastEnvelope))
        fastEnvelope = 0.0f;
    if (! std::isfinite (slowEnvelope))
        slowEnvelope = 0.0f;

    primaryRamp.setTargetValue (outputPrimaryEnabled ? 1.0f : 0.0f);
    secondaryRamp.setTargetValue (outputSecondaryEnabled ? 1.0f : 0.0f);

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);
    float fast = fastEnvelope;
    float slow = slowEnvelope;

    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        // A fast and a slow follower of the mid signal's absolute value; their difference marks an
        // onset.
        const float x = std::abs (halfSum (left[i], right[i]));
        fast += (x - fast) * fastCoefficient;
        slow += (x - slow) * slowCoefficient;

        float transientShare = 0.0f;
        if (fast > 1.0e-9f)
        {
            // For example, fast 0.5 and slow 0.1 give a share of 0.8, clamped to [0, 1]. A falling
            // level makes the difference negative, so the share is then 0.
            const float t = (fast - slow) / fast;
            transientShare = t < 0.0f ? 0.0f : std::min (t, 1.0f);
        }

        const float gp = primaryRamp.getNextValue();
        const float gs = secondaryRamp.getNextValue();
        // With a share of 0.8 the gain is 0.8 * gp + 0.2 * gs, so switching off one output removes
        // only its part.
        const float gain = gp * transientShare + (1.0f - transientShare) * gs;
        left[i] *= gain;
        right[i] *= gain;
    }

    fastEnvelope = fast;
    slowEnvelope = slow;
}
