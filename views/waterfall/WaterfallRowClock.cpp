/*
 * Converts counts of incoming samples into counts of waterfall rows. hopFor derives the samples
 * per row, and advance accumulates samples and returns the whole hops completed, keeping the
 * remainder. restart sets a countdown that holds rows back until a full frame has arrived.
 */
#include "views/waterfall/WaterfallRowClock.h"

#include <algorithm>
#include <cmath>

int WaterfallRowClock::hopFor (double sampleRate, int rows, int fftSize) noexcept
{
    // For example, 48000 Hz at 120 rows per second gives a hop of 400. The hop is capped at
    // fftSize, and zero or negative rows count as 1.
    const auto perRow = sampleRate / (double) std::max (rows, 1);
    // A non-finite quotient, such as from a NaN rate, falls back to a hop of 1.
    const auto h = std::isfinite (perRow) ? std::lround (std::min (perRow, (double) fftSize)) : 1L;
    return (int) std::clamp (h, 1L, (long) std::max (fftSize, 1));
}

void WaterfallRowClock::setScrollSpeed (int rows, double sampleRate, int fftSize) noexcept
{
    rowsPerSecond = std::clamp (rows, minRowsPerSecond, maxRowsPerSecond);
    hopSize = hopFor (sampleRate, rowsPerSecond, fftSize);
    sampleAccumulator = 0;
}

void WaterfallRowClock::setSampleRate (double sampleRate, int fftSize) noexcept
{
    hopSize = hopFor (sampleRate, rowsPerSecond, fftSize);
}

void WaterfallRowClock::restart (double sampleRate, int fftSize) noexcept
{
    hopSize = hopFor (sampleRate, rowsPerSecond, fftSize);
    sampleAccumulator = 0;
    startupCountdown = fftSize;
}

int WaterfallRowClock::advance (int n) noexcept
{
    if (n <= 0)
        return 0;

    if (startupCountdown > 0)
    {
        // Once the countdown is used up, all n samples of that block count toward the hop, not
        // only the part past the countdown.
        startupCountdown -= n;
        if (startupCountdown > 0)
            return 0;

        startupCountdown = 0;
    }

    sampleAccumulator += n;

    if (sampleAccumulator < hopSize)
        return 0;

    // With a hop of 400 and 950 accumulated samples, this returns 2 rows and keeps 150.
    const auto rows = sampleAccumulator / hopSize;
    sampleAccumulator -= rows * hopSize;
    return rows;
}
