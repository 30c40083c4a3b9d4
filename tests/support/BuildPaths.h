#pragma once

#include <juce_core/juce_core.h>

namespace tessaron::test
{
    /** The built plug-in bundle (the ".vst3" folder). */
    juce::File vst3Bundle();

    /** The project's own VST3 host for the bare interfaces (tests/support/barehost). */
    juce::File bareVst3Host();

    /** The plug-in with the project's code under AddressSanitizer, and the bare host built
        with the sanitizer's runtime that can load it; both empty when the build
        makes none. */
    juce::File addressSanitizedVst3Bundle();
    juce::File addressSanitizedBareVst3Host();

    /** The built standalone program. */
    juce::File standaloneProgram();

    /** The tests/ folder of the source tree (fixtures and check scripts). */
    juce::File testSourceDir();
}
