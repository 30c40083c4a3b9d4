/*
 * Smoothing that does nothing: the ranges and the curve are left untouched.
 */
#include "views/NoSmoothingStrategy.h"

void NoSmoothingStrategy::computeRanges (int, double, int, std::vector<SmoothingRange>&) const {}

void NoSmoothingStrategy::apply (std::vector<float>&, const std::vector<SmoothingRange>&,
                                 std::vector<float>&, std::vector<float>&) const noexcept {}
