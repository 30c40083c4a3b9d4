#include "core/MonoSumStrategy.h"

// The sum is only shown by the views; the audio itself is passed or muted whole.
void MonoSumStrategy::process (const Context& context,
                               const bool& outputPrimaryEnabled,
                               const bool&,
                               Ramp&, Ramp&, float, float, float&, float&)
{
    if (! outputPrimaryEnabled)
        context.getOutputBlock().clear();
}
