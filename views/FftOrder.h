#pragma once

#include <algorithm>

/** The range of FFT orders the analysis accepts. 2^16 is the largest frame whose doubled
    size fits the spectrum's queue, and anything far larger would take the whole machine. */
struct FftOrder
{
    static constexpr int minimum = 8;
    static constexpr int maximum = 16;
    static constexpr int defaultOrder = 13;

    static constexpr int clamp (int order) noexcept { return std::clamp (order, minimum, maximum); }
};
