/*
 * Tests the performance display with its clocks replaced by fixture fields, so each CPU figure is
 * computed from chosen numbers. The constructor points readProcessCpuSeconds and monotonicNanos at
 * cpuSeconds, cpuReadable and nanos. advance moves both clocks and then takes a sample. The last
 * test alone uses the real readers.
 */
#include "support/ComponentTestSupport.h"

#include "editor/PerformanceDisplay.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    struct PerformanceDisplayTest : ::testing::Test
    {
        PerformanceDisplayTest()
        {
            display.setBounds (2, 2, 210, 178);
            display.readProcessCpuSeconds = [this] (double& s) { s = cpuSeconds; return cpuReadable; };
            display.monotonicNanos = [this] { return nanos; };
        }

        void advance (double wallSeconds, double cpuSecondsUsed)
        {
            // Wall time is kept in nanoseconds, so 0.1 s adds 100,000,000.
            nanos += (juce::int64) (wallSeconds * 1.0e9);
            cpuSeconds += cpuSecondsUsed;
            display.sample();
        }

        PerformanceDisplay display;
        CpuLoadStats stats;
        double cpuSeconds = 10.0;
        juce::int64 nanos = 5'000'000'000;
        bool cpuReadable = true;
    };
}

TEST_F (PerformanceDisplayTest, CpuLineWaitsForTheSecondSampleThenShowsPercentOfOneCore)
{
    display.stats = &stats;
    EXPECT_EQ (display.getLines()[2], "CPU: --");

    display.sample();
    EXPECT_EQ (display.getLines()[2], "CPU: --") << "one sample gives no difference";

    // The figure is CPU seconds over wall seconds times 100: 0.2 / 0.1 gives 200%.
    advance (0.1, 0.2);   // two cores fully busy
    EXPECT_NEAR (display.getProcessCpuPercent(), 200.0, 1e-6);
    EXPECT_EQ (display.getLines()[2], "CPU: 200%");

    cpuReadable = false;
    advance (0.1, 0.1);
    EXPECT_EQ (display.getLines()[2], "CPU: --");

    // A failed read keeps the previous sample: the next difference spans both intervals.
    cpuReadable = true;
    // The last good sample was cpu 10.2 at the first 0.1 s step. Now cpu is 10.4 and 0.2 s have
    // passed, so 0.2 / 0.2 gives 100%.
    advance (0.1, 0.1);
    EXPECT_EQ (display.getLines()[2], "CPU: 100%");
}

TEST_F (PerformanceDisplayTest, LinesFormatTheProcessorStatistics)
{
    // Without statistics there are no lines at all, not even placeholders.
    EXPECT_TRUE (display.getLines().isEmpty());

    display.stats = &stats;
    stats.averageMs = 1.234;
    stats.loadPercent = 42.6;
    // 1.234 ms is shown with two decimals and 42.6% is rounded to a whole percent.
    EXPECT_EQ (display.getLines(), juce::StringArray ({ "Avg: 1.23 ms", "DSP: 43%", "CPU: --", "GPU: n/a" }));
}

TEST_F (PerformanceDisplayTest, ClickZeroesTheStatistics)
{
    display.stats = &stats;
    stats.averageMs = 2.0;
    stats.peakMs = 5.0;
    stats.loadPercent = 30.0;
    stats.blockCount = 1000;

    // A press on the display writes zero into every statistic it points at.
    display.mouseDown (uitest::mouseEvent (display, { 10.0f, 10.0f }));
    EXPECT_EQ (stats.averageMs.load(), 0.0);
    EXPECT_EQ (stats.peakMs.load(), 0.0);
    EXPECT_EQ (stats.loadPercent.load(), 0.0);
    EXPECT_EQ (stats.blockCount.load(), 0);
}

TEST_F (PerformanceDisplayTest, Pictures)
{
    auto image = uitest::render (display);
    uitest::savePng (image, "performance-no-processor", 2);

    display.stats = &stats;
    stats.averageMs = 0.42;
    stats.loadPercent = 37.0;
    display.sample();
    advance (0.1, 0.09);
    image = uitest::render (display);
    EXPECT_GT (uitest::countPixels (image, juce::Colour (0xffffff00u), 60), 5) << "the DSP line in yellow";
    uitest::savePng (image, "performance", 2);
}

TEST (PerformanceDisplayProcess, TwoBusyThreadsReadAboutTwoCores)
{
    PerformanceDisplay display;
    std::atomic<bool> stop { false };
    // Each thread only polls the stop flag, so a relaxed load is enough to end the loop.
    const auto spin = [&stop] { while (! stop.load (std::memory_order_relaxed)) {} };

    display.sample();
    std::thread a (spin), b (spin);
    juce::Thread::sleep (300);
    display.sample();
    stop = true;
    a.join();
    b.join();

    // Other processes share the machine, so the threads may not get two whole cores:
    // the figure itself is checked with the clocks above, this only proves the readers.
    EXPECT_GT (display.getProcessCpuPercent(), 10.0);
    // The upper bound leaves headroom above two full cores, 200%, for measurement noise.
    EXPECT_LT (display.getProcessCpuPercent(), 260.0);
}
