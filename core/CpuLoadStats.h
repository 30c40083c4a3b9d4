#pragma once

#include <atomic>

/** Block-timing statistics written by the audio thread; a reader may zero them at any time. */
struct CpuLoadStats
{
    std::atomic<double> averageMs { 0.0 };
    std::atomic<double> peakMs { 0.0 };
    std::atomic<double> loadPercent { 0.0 };
    std::atomic<int> blockCount { 0 };

    void update (double milliseconds, double sampleRate, int samples) noexcept;
    void clear() noexcept;
};
