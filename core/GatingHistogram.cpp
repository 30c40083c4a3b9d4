/*
 * Sorts each gating block's power into a bin by its loudness and later rebuilds the gated mean
 * from those bins. add drops blocks below the absolute gate and adds the rest to their bin's sum
 * and count. integratedLufs takes the mean of all bins, sets a relative gate 10 LU below it (never
 * below the absolute gate), and then averages the bins from the gate's bin upwards.
 */
#include "core/GatingHistogram.h"

#include "core/LoudnessUnits.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double gateLufs = -70.0;
    constexpr double binsPerLu = 100.0;
    // Up to +30 LUFS; louder blocks share the top bin, whose sum keeps them exact.
    constexpr int binCount = 10000;

    const double histogramGatePower = powerFromLufs (gateLufs);

    int binOf (double lufs) noexcept
    {
        // Counts hundredths of an LU above the absolute gate, so a -23 LUFS block gives (-23 + 70)
        // × 100 = 4700. Results outside 0 to 9999 go to the end bins.
        return std::clamp ((int) std::floor ((lufs - gateLufs) * binsPerLu), 0, binCount - 1);
    }
}

GatingHistogram::GatingHistogram()
    : bins ((size_t) binCount)
{
}

void GatingHistogram::clear() noexcept
{
    std::fill (bins.begin(), bins.end(), Bin());
}

void GatingHistogram::add (double blockPower) noexcept
{
    // Because the comparison is negated, a NaN power is dropped along with powers below the gate.
    if (! (blockPower >= histogramGatePower) || ! std::isfinite (blockPower))
        return;

    auto& bin = bins[(size_t) binOf (loudnessOfPower (blockPower))];
    bin.powerSum += blockPower;
    ++bin.count;
}

float GatingHistogram::integratedLufs() const noexcept
{
    double sum = 0.0;
    std::int64_t count = 0;

    for (const auto& bin : bins)
    {
        sum += bin.powerSum;
        count += bin.count;
    }

    if (count == 0)
        return -100.0f;

    const auto ungatedLufs = loudnessOfPower (sum / (double) count);
    const auto relativeGatePower = std::max (powerFromLufs (ungatedLufs - 10.0), histogramGatePower);
    const auto first = binOf (loudnessOfPower (relativeGatePower));

    // The bin the gate cuts through counts when its blocks are at the gate on average.
    const auto& cut = bins[(size_t) first];
    double gatedSum = cut.count > 0 && cut.powerSum >= relativeGatePower * (double) cut.count ? cut.powerSum : 0.0;
    std::int64_t gatedCount = gatedSum > 0.0 ? cut.count : 0;

    for (auto b = (size_t) first + 1; b < bins.size(); ++b)
    {
        gatedSum += bins[b].powerSum;
        gatedCount += bins[b].count;
    }

    return (float) (gatedCount > 0 ? loudnessOfPower (gatedSum / (double) gatedCount) : ungatedLufs);
}
