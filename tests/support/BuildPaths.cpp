#include "support/BuildPaths.h"

// The build passes these relative to the test programs' folder: an absolute path would make
// every object depend on where the checkout lies and defeat the compiler cache for a clone.
namespace tessaron::test
{
    namespace
    {
        juce::File besideTestProgram (const char* relative)
        {
            if (*relative == 0)
                return {};

            return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                       .getParentDirectory()
                       .getChildFile (relative);
        }
    }

    juce::File vst3Bundle()        { return besideTestProgram (TESSARON_VST3_BUNDLE); }
    juce::File standaloneProgram() { return besideTestProgram (TESSARON_STANDALONE_PATH); }
    juce::File bareVst3Host()      { return besideTestProgram (TESSARON_BARE_HOST); }

    juce::File addressSanitizedVst3Bundle()   { return besideTestProgram (TESSARON_ADDRESS_VST3_BUNDLE); }
    juce::File addressSanitizedBareVst3Host() { return besideTestProgram (TESSARON_ADDRESS_BARE_HOST); }
    juce::File testSourceDir()     { return besideTestProgram (TESSARON_TEST_SOURCE_DIR); }
}
