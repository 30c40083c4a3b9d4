#include "core/MidSideStrategy.h"

void MidSideStrategy::process (const Context& context,
                               const bool& outputPrimaryEnabled,
                               const bool& outputSecondaryEnabled,
                               Ramp&, Ramp&, float, float, float&, float&)
{
    auto& block = context.getOutputBlock();
    if (block.getNumChannels() < 2)
        return;

    const float midGain = outputPrimaryEnabled ? 0.5f : 0.0f;
    const float sideGain = outputSecondaryEnabled ? 0.5f : 0.0f;
    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);

    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        const float m = (left[i] + right[i]) * midGain;
        const float s = (left[i] - right[i]) * sideGain;
        left[i] = m + s;
        right[i] = m - s;
    }
}
