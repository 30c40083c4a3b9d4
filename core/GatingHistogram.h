#pragma once

#include <cstdint>
#include <vector>

/** Gated integrated loudness of a programme of any length. The 400 ms gating-block powers are
    kept as a count and a power sum in bins of 0.01 LU from the absolute gate upwards, so the
    memory stays the same however long the programme runs, and every mean is exact except
    for the one bin the relative gate cuts through. */
class GatingHistogram
{
public:
    GatingHistogram();

    void clear() noexcept;

    /** One gating block's mean K-weighted power; blocks below the absolute gate are dropped. */
    void add (double blockPower) noexcept;

    /** The gated loudness of every block added so far in LUFS, or -100 with none above the gate. */
    float integratedLufs() const noexcept;

private:
    struct Bin
    {
        double powerSum = 0.0;
        std::int64_t count = 0;
    };

    std::vector<Bin> bins;
};
