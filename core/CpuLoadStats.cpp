/*
 * Keeps running block-timing figures: the peak time, plus exponential averages of time and of load
 * as a percentage of the block's duration, each weighting the newest block 1%.
 */
#include "core/CpuLoadStats.h"

void CpuLoadStats::update (double milliseconds, double sampleRate, int samples) noexcept
{
    if (milliseconds > peakMs.load (std::memory_order_relaxed))
        peakMs.store (milliseconds, std::memory_order_relaxed);

    averageMs.store (0.01 * milliseconds + 0.99 * averageMs.load (std::memory_order_relaxed), std::memory_order_relaxed);

    if (samples > 0 && sampleRate > 0.0)
    {
        // Example: 512 samples at 48 kHz last about 10.67 ms, so 1 ms of processing is a 9.4%
        // load.
        const double blockMs = (double) samples * 1000.0 / sampleRate;
        loadPercent.store (0.01 * (milliseconds / blockMs * 100.0) + 0.99 * loadPercent.load (std::memory_order_relaxed),
                           std::memory_order_relaxed);
    }

    blockCount.fetch_add (1, std::memory_order_relaxed);
}

void CpuLoadStats::clear() noexcept
{
    averageMs.store (0.0);
    peakMs.store (0.0);
    loadPercent.store (0.0);
    blockCount.store (0);
}
