#include "support/TempHome.h"
#include "ui/ScopedSettings.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// Every thread may use the settings store (the analytics and version-check threads do):
// writers and readers at once must neither race nor lose a key.
TEST (ScopedSettingsConcurrency, WritersAndReadersAtOnce)
{
    tessaron::test::TempHome home;
    constexpr int keysPerWriter = 40;
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([t]
        {
            for (int i = 0; i < keysPerWriter; ++i)
            {
                ScopedSettings settings;
                if (settings)
                    settings->setValue ("writer" + juce::String (t) + "_" + juce::String (i), i);
            }
        });

    for (int r = 0; r < 2; ++r)
        threads.emplace_back ([]
        {
            for (int i = 0; i < 40; ++i)
            {
                ScopedSettings settings;
                if (settings)
                    (void) settings->getValue ("writer0_0");
            }
        });

    for (auto& thread : threads)
        thread.join();

    ScopedSettings settings;
    ASSERT_TRUE (settings);
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < keysPerWriter; ++i)
            EXPECT_EQ (settings->getIntValue ("writer" + juce::String (t) + "_" + juce::String (i), -1), i);
}
