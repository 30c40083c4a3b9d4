#pragma once

#include <cmath>

/** A read-only view of a circular stereo history whose oldest sample sits at writePos once it
    is full. Samples that are not finite read as 0, so one bad block cannot poison a reading. */
struct StereoHistory
{
    const float* left = nullptr;
    const float* right = nullptr;
    int length = 0;
    int writePos = 0;

    static float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

    /** Index of the first of the newest m samples. */
    int startOfNewest (int m) const noexcept { return ((writePos - m) % length + length) % length; }

    float leftAt (int index) const noexcept  { return finiteOrZero (left[index % length]); }
    float rightAt (int index) const noexcept { return finiteOrZero (right[index % length]); }
};
