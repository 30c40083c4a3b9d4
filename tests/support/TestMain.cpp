/*
 * Runs every Google Test case inside a JUCE GUI initialiser, with HOME and XDG_CONFIG_HOME pointed
 * at a fresh temporary folder and proxies bypassed for local addresses.
 */
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // No test may read or write the real user's settings or presets.
    auto home = juce::File::createTempFile ("tessaron-home");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    ::setenv ("NO_PROXY", "127.0.0.1,127.0.0.2,localhost", 1);
    ::setenv ("no_proxy", "127.0.0.1,127.0.0.2,localhost", 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}
