#pragma once

#include <juce_core/juce_core.h>

namespace tessaron::test
{
    /** The built plug-in bundle (the ".vst3" folder). */
    juce::File vst3Bundle();

    /** The built standalone program. */
    juce::File standaloneProgram();

    /** The tests/ folder of the source tree (fixtures and check scripts). */
    juce::File testSourceDir();
}
