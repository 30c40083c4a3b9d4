#include "core/MidSideStrategy.h"

void MidSideStrategy::process (const Context& context,
                               const bool& outputPrimaryEnabled,
                               const bool& outputSecondaryEnabled,
                               Ramp&, Ramp&, float, float, float&, float&)
{
    auto& block = context.getOutputBlock();
    if (block.getNumChannels() < 2)
        return;

    // Summed in double: recombining mid and side in float can round past the float range
    // for samples near its edge, and a finite input must stay finite.
    const double midGain = outputPrimaryEnabled ? 0.5 : 0.0;
    const double sideGain = outputSecondaryEnabled ? 0.5 : 0.0;
    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);

    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        const double l = left[i], r = right[i];
        const double m = (l + r) * midGain;
        const double s = (l - r) * sideGain;
        left[i] = (float) (m + s);
        right[i] = (float) (m - s);
    }
}
