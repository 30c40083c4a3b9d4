#pragma once

#include <juce_graphics/juce_graphics.h>

/** Number formats, value colours and clamps of the loudness panel's readings. Pure, so the
    tables can be checked without a display; colours that follow the theme are read from it. */
namespace LufsReadouts
{
    /** The meter reports -100 for "nothing to show"; anything at or below this reads "--". */
    constexpr float floorReading = -99.5f;

    constexpr float defaultTarget = -7.0f;
    constexpr float minTarget = -40.0f;
    constexpr float maxTarget = 0.0f;
    constexpr float defaultScaleMin = -15.0f;
    constexpr float defaultScaleMax = 2.0f;

    constexpr juce::uint32 red = 0xffcc4444;
    constexpr juce::uint32 orange = 0xffd9881f;
    constexpr juce::uint32 green = 0xff2ea862;

    enum class ColourRule { loudness, dynamics, peak, dc, bright };

    /** One decimal, or "--" at the meter's floor. */
    juce::String formatPlain (float value);

    /** Signed tenths ("+0.0", "-0.1", "+2.5"), or "--" when the difference is not finite. */
    juce::String formatRelative (float difference);

    /** Plain in absolute mode, else the relative format of value - target; "--" at the floor. */
    juce::String formatLoudness (float value, bool relative, float target);

    /** The value colour of a reading under its rule; the floor is Theme::dimText. */
    juce::Colour colourFor (ColourRule rule, float value);

    /** Non-finite gives the default target, then -40..0. */
    float clampTarget (float target);

    struct ScaleRange
    {
        float min = defaultScaleMin;
        float max = defaultScaleMax;
    };

    /** The bar's scale: min in -60..6, max in min + 6 .. 12; non-finite values take the defaults. */
    ScaleRange clampScaleRange (float min, float max);

    /** The target a drag proposes: 0.5 per 4 pixels upward, the first step after 2 pixels. */
    float dragTarget (float startTarget, float dragDistanceY);

    /** First of 1, 2, 3, 5, 10, 20 giving at least 14 pixels between ticks (20 when none does). */
    int tickStep (float barHeight, float range);

    /** "+N" above 0, else N. */
    juce::String tickLabel (int value);

    /** The target as a whole number, halves to even. */
    juce::String targetNumber (float target);

    /** The target label's candidates, longest first, the first that fits in the width; empty when none fits. */
    juce::String fitTargetLabel (float target, int width);

    /** The pills' tooltip for a target. */
    juce::String pillTooltip (float target);

    /** The hint shown over (and while dragging) the target label. */
    juce::String targetHint (float target);
}
