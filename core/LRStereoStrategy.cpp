/*
 * In left/right mode, channel 0 is the primary output and channel 1 the secondary, so a disabled
 * output is simply silenced. The ramps, coefficients and envelopes go unused.
 */
#include "core/LRStereoStrategy.h"

void LRStereoStrategy::process (const Context& context,
                                const bool& outputPrimaryEnabled,
                                const bool& outputSecondaryEnabled,
                                Ramp&, Ramp&, float, float, float&, float&)
{
    auto& block = context.getOutputBlock();
    if (block.getNumChannels() < 2)
        return;

    if (! outputPrimaryEnabled)
        block.getSingleChannelBlock (0).clear();

    if (! outputSecondaryEnabled)
        block.getSingleChannelBlock (1).clear();
}
