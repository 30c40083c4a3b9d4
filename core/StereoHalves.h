#pragma once

// Mid and side of a stereo pair. Halving before adding keeps any finite pair finite:
// (l + r) * 0.5 overflows to infinity for samples beyond half the float range.
inline float halfSum (float left, float right) noexcept        { return left * 0.5f + right * 0.5f; }
inline float halfDifference (float left, float right) noexcept { return left * 0.5f - right * 0.5f; }
