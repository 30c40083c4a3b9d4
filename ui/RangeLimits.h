#pragma once

#include <optional>
#include <utility>

/** What the two controls of a range (a floor and a top) can be set to. The preference
    sliders take their spans from here and the loaders hold stored pairs to them, so a file
    edited by hand never gives a range that the controls could not. */
struct RangeLimits
{
    float lowestMin, highestMin;
    float lowestMax, highestMax;
    float minimumSpan; // how far the top must stand above the floor; 0: only above it

    /** Each end limited to its control; nothing when the top still does not stand above the
        floor by the span. */
    std::optional<std::pair<float, float>> limit (float min, float max) const noexcept;
};

/** The spectrum's level range in dB; the spectrum keeps its top 1 dB above its floor. */
inline constexpr RangeLimits levelRangeLimits { -120.0f, -12.0f, -24.0f, 12.0f, 1.0f };

/** The spectrum's frequency range in Hz. */
inline constexpr RangeLimits frequencyRangeLimits { 1.0f, 200.0f, 5000.0f, 96000.0f, 0.0f };

/** The loudness panel's scale in LUFS; the panel itself widens it to 6 LU. */
inline constexpr RangeLimits loudnessScaleLimits { -60.0f, 6.0f, -54.0f, 12.0f, 0.0f };
