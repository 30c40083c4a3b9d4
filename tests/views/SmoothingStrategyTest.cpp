/*
 * Exercises the two smoothing strategies in the order a caller uses them. computeRanges first
 * fills one SmoothingRange per bin for a given bin count, rate and FFT size. apply then smooths a
 * curve using those ranges plus prefix and scratch buffers owned by the caller. The octave
 * strategy averages each bin over a band reaching roughly from bin / factor to bin * factor, with
 * factor 2^(1/6) here, while the plain strategy leaves the curve as it is.
 */
#include "views/NoSmoothingStrategy.h"
#include "views/OctaveSmoothingStrategy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace
{
    struct Buffers
    {
        std::vector<SmoothingRange> ranges;
        std::vector<float> prefix, scratch;

        // The prefix buffer gets numBins + 1 entries, one more than the curve, for the prefix sums
        // apply builds. Scratch matches the curve's size.
        explicit Buffers (int numBins)
            : ranges ((size_t) numBins), prefix ((size_t) numBins + 1), scratch ((size_t) numBins) {}
    };

    // A factor of 2^(1/6) on each side spans a third of an octave in total.
    const auto thirdOctave = std::pow (2.0f, 1.0f / 6.0f);
}

TEST (OctaveSmoothingStrategy, BandsGrowWithFrequency)
{
    OctaveSmoothingStrategy strategy (thirdOctave);
    Buffers buffers (4097);
    strategy.computeRanges (4097, 44100.0, 8192, buffers.ranges);

    // Bin 100 reaches from 100 / 2^(1/6) ≈ 89.1 to 100 · 2^(1/6) ≈ 112.2, giving the range
    // 89..112. Bins 0 and 1 keep only themselves, and the upper edge for bin 4096 stops at the
    // last bin.
    const struct { int bin, lo, hi; } expected[] { { 0, 0, 0 }, { 1, 1, 1 }, { 2, 1, 2 }, { 100, 89, 112 },
                                                   { 1000, 890, 1122 }, { 4096, 3649, 4096 } };
    for (const auto& e : expected)
    {
        EXPECT_EQ (buffers.ranges[(size_t) e.bin].lo, e.lo) << e.bin;
        EXPECT_EQ (buffers.ranges[(size_t) e.bin].hi, e.hi) << e.bin;
    }
}

TEST (OctaveSmoothingStrategy, AveragesEachBand)
{
    OctaveSmoothingStrategy strategy (thirdOctave);
    Buffers buffers (4097);
    strategy.computeRanges (4097, 48000.0, 8192, buffers.ranges);

    std::vector<float> curve (4097);
    // A ramp of 0, 1, 2 and so on makes each band's mean the midpoint of its ends, so bin 100
    // reads (89 + 112) / 2 = 100.5.
    std::iota (curve.begin(), curve.end(), 0.0f);
    const auto* before = curve.data();
    strategy.apply (curve, buffers.ranges, buffers.prefix, buffers.scratch);

    EXPECT_NE (curve.data(), before); // the result lives in the former scratch storage
    EXPECT_EQ (buffers.scratch.data(), before);
    EXPECT_EQ (curve[0], 0.0f);
    EXPECT_EQ (curve[1], 1.0f);
    EXPECT_FLOAT_EQ (curve[100], (89.0f + 112.0f) / 2.0f);
    EXPECT_FLOAT_EQ (curve[4096], (3649.0f + 4096.0f) / 2.0f);

    // Equal values stay equal, up to the rounding of single-precision prefix sums.
    std::vector<float> flat (4097, -63.7f);
    strategy.apply (flat, buffers.ranges, buffers.prefix, buffers.scratch);
    for (auto v : flat)
        ASSERT_NEAR (v, -63.7f, 5.0e-3f);
}

TEST (OctaveSmoothingStrategy, FewerThanTwoBinsOnlyKeepBinZero)
{
    OctaveSmoothingStrategy strategy (thirdOctave);
    // The stale contents {5, 9} must be overwritten even when the bin count is below two.
    std::vector<SmoothingRange> ranges { { 5, 9 } };
    strategy.computeRanges (1, 48000.0, 2, ranges);
    ASSERT_EQ (ranges.size(), 1u);
    EXPECT_EQ (ranges[0].lo, 0);
    EXPECT_EQ (ranges[0].hi, 0);

    std::vector<float> curve { -12.0f }, prefix (2), scratch (1);
    // A single-bin curve comes back with its value unchanged.
    strategy.apply (curve, ranges, prefix, scratch);
    EXPECT_EQ (curve, std::vector<float> { -12.0f });
}

TEST (OctaveSmoothingStrategy, LeavesMismatchedBuffersAlone)
{
    OctaveSmoothingStrategy strategy (thirdOctave);
    Buffers buffers (513);
    strategy.computeRanges (513, 48000.0, 1024, buffers.ranges);

    // This is a 1025-value curve against ranges made for 513 bins. apply must leave it exactly as
    // it was, including the spike at index 7.
    std::vector<float> longer (1025, 3.0f);
    longer[7] = 50.0f;
    const auto copy = longer;
    strategy.apply (longer, buffers.ranges, buffers.prefix, buffers.scratch);
    EXPECT_EQ (longer, copy);
}

TEST (NoSmoothingStrategy, LeavesValuesAndStorageUntouched)
{
    NoSmoothingStrategy strategy;
    Buffers buffers (5);
    strategy.computeRanges (5, 48000.0, 8, buffers.ranges);
    // The plain strategy leaves every range with hi 0.
    for (const auto& range : buffers.ranges)
        EXPECT_EQ (range.hi, 0);

    std::vector<float> curve { 1, 5, 2, 8, 3 };
    const auto* storage = curve.data();
    strategy.apply (curve, buffers.ranges, buffers.prefix, buffers.scratch);
    EXPECT_EQ (curve, (std::vector<float> { 1, 5, 2, 8, 3 }));
    // There is no swap with scratch, so the curve keeps its own storage.
    EXPECT_EQ (curve.data(), storage);
}
