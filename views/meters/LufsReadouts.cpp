/*
 * Turns the loudness panel's raw numbers into text, colours and bounded settings; each function
 * depends only on its arguments and the theme colours, so the panel can call them while painting
 * or dragging in any order.
 */
#include "views/meters/LufsReadouts.h"

#include "ui/RangeLimits.h"
#include "ui/Theme.h"
#include "ui/Typography.h"
#include "views/ViewRenderHelpers.h"

#include <algorithm>
#include <cmath>

namespace LufsReadouts
{
    juce::String formatPlain (float value)
    {
        // The meter's -100 sentinel falls at or under floorReading, so absent readings show "--".
        if (value <= floorReading)
            return "--";

        return formatFixed (value, 1);
    }

    juce::String formatRelative (float difference)
    {
        if (! std::isfinite (difference))
            return "--";

        // Tenths round halves away from zero; a rounded -0.0 reads as +0.0.
        auto tenths = std::round (difference * 10.0f) / 10.0f;

        // Example: -0.04 gives tenths of -0.0, caught here and shown as "+0.0".
        if (std::abs (tenths) < 0.0001f)
            tenths = 0.0f;

        return (tenths >= 0.0f ? "+" : "") + formatFixed (tenths, 1);
    }

    juce::String formatLoudness (float value, bool relative, float target)
    {
        // Checked before subtracting, so a -100 reading with target -7 reads "--", not "-93.0".
        if (value <= floorReading)
            return "--";

        return relative ? formatRelative (value - target) : formatPlain (value);
    }

    juce::Colour colourFor (ColourRule rule, float value)
    {
        // Tested before the floor, so bright readings stay bright even at -100.
        if (rule == ColourRule::bright)
            return juce::Colour (Theme::brightText);

        if (value <= floorReading)
            return juce::Colour (Theme::dimText);

        switch (rule)
        {
            case ColourRule::loudness:
                // Inclusive thresholds tested from the top: -14 fails -1 and -8, passes -23, so it
                // is green; -30 falls through to dim.
                if (value >= -1.0f)  return juce::Colour (red);
                if (value >= -8.0f)  return juce::Colour (orange);
                if (value >= -23.0f) return juce::Colour (green);
                return juce::Colour (Theme::dimText);

            case ColourRule::dynamics:
                if (value >= 8.0f) return juce::Colour (green);
                if (value >= 4.0f) return juce::Colour (orange);
                return juce::Colour (red);

            case ColourRule::peak:
                if (value >= 0.0f)  return juce::Colour (red);
                if (value >= -1.0f) return juce::Colour (orange);
                return juce::Colour (green);

            case ColourRule::dc:
                if (value >= -40.0f) return juce::Colour (red);
                if (value >= -60.0f) return juce::Colour (orange);
                return juce::Colour (green);

            case ColourRule::bright:
                break;
        }

        return juce::Colour (Theme::brightText);
    }

    float clampTarget (float target)
    {
        if (! std::isfinite (target))
            target = defaultTarget;

        return juce::jlimit (minTarget, maxTarget, target);
    }

    ScaleRange clampScaleRange (float min, float max)
    {
        min = std::isfinite (min) ? juce::jlimit (loudnessScaleLimits.lowestMin, loudnessScaleLimits.highestMin, min) : defaultScaleMin;

        if (! std::isfinite (max))
            max = defaultScaleMax;

        // Keeps at least 6 units of span: min -15 with max -12 becomes -15..-9.
        max = max < min + 6.0f ? min + 6.0f : std::min (max, loudnessScaleLimits.highestMax);
        return { min, max };
    }

    float dragTarget (float startTarget, float dragDistanceY)
    {
        // Whole pixels with halves to even, then half steps rounded away from zero.
        const auto dy = std::nearbyint (dragDistanceY);
        // Upward drags have negative dy: 2 px up gives round(0.5) = 1, so +0.5; 6 px gives
        // round(1.5) = 2, so +1.0; 1 px gives 0. No clamp here.
        return startTarget + 0.5f * std::round (-dy / 4.0f);
    }

    int tickStep (float barHeight, float range)
    {
        // The negated test sends NaN as well as non-positive ranges to step 1.
        if (! (range > 0.0f))
            return 1;

        // Example: a 200 px bar over 17 units spaces step 1 at 11.8 px and step 2 at 23.5 px, so 2
        // is chosen.
        for (const auto step : { 1, 2, 3, 5, 10, 20 })
            if ((float) step * barHeight / range >= 14.0f)
                return step;

        return 20;
    }

    juce::String tickLabel (int value)
    {
        return value >= 1 ? "+" + juce::String (value) : juce::String (value);
    }

    juce::String targetNumber (float target)
    {
        return juce::String ((int) std::nearbyint (target));
    }

    juce::String fitTargetLabel (float target, int width)
    {
        const auto v = formatFixed (target, 1);
        const auto font = Typography::scaledBoldMonoFont (10.0f);

        // Measured in a size-10 scaled bold mono font, longest first, so "TARGET -7.0 LUFS" wins
        // whenever it fits.
        for (const auto& candidate : { "TARGET " + v + " LUFS", "TARGET " + v, v + " LUFS", v })
            if (font.getStringWidthFloat (candidate) <= (float) width)
                return candidate;

        return {};
    }

    juce::String pillTooltip (float target)
    {
        return "Absolute LUFS, or LU relative to " + formatFixed (target, 1) + " LUFS (set in Meters preferences)";
    }

    juce::String targetHint (float target)
    {
        return "LU target " + formatFixed (target, 1) + " LUFS  |  also in Meters tab";
    }
}
