/*
 * Turns a colour scheme into a 256-entry table of opaque ARGB colours. Each scheme is a list of
 * stops with ascending positions from 0 to 1 and an RGB colour for each. stopsFor picks the list,
 * and colourAt finds the span around a level and blends the two stop colours linearly, one channel
 * at a time through blend. makeWaterfallColourTable fills the table by sampling the levels i /
 * 255.
 */
#include "views/waterfall/WaterfallColourScheme.h"

#include <cmath>
#include <cstddef>

namespace
{
    struct Stop
    {
        float position;
        int red, green, blue;
    };

    struct StopList
    {
        const Stop* stops;
        int size;
    };

    constexpr Stop jetStops[] { { 0.0f, 0, 0, 0 }, { 0.15f, 0, 0, 160 }, { 0.35f, 0, 190, 200 },
                                { 0.55f, 0, 200, 40 }, { 0.75f, 235, 220, 0 }, { 0.9f, 235, 40, 0 },
                                { 1.0f, 255, 255, 255 } };

    constexpr Stop fireStops[] { { 0.0f, 0, 0, 4 }, { 0.2f, 40, 11, 84 }, { 0.4f, 101, 21, 110 },
                                 { 0.6f, 159, 42, 99 }, { 0.75f, 212, 72, 66 }, { 0.88f, 245, 130, 32 },
                                 { 0.96f, 250, 187, 74 }, { 1.0f, 252, 255, 164 } };

    constexpr Stop viridisStops[] { { 0.0f, 68, 1, 84 }, { 0.25f, 59, 82, 139 }, { 0.5f, 33, 145, 140 },
                                    { 0.75f, 94, 201, 98 }, { 1.0f, 253, 231, 37 } };

    constexpr Stop monoStops[] { { 0.0f, 0, 0, 0 }, { 1.0f, 255, 255, 255 } };

    template <size_t n>
    constexpr StopList listOf (const Stop (&stops)[n]) { return { stops, (int) n }; }

    // Values outside the listed schemes fall back to jet.
    StopList stopsFor (WaterfallColourScheme scheme) noexcept
    {
        switch (scheme)
        {
            case WaterfallColourScheme::fire:    return listOf (fireStops);
            case WaterfallColourScheme::viridis: return listOf (viridisStops);
            case WaterfallColourScheme::mono:    return listOf (monoStops);
            case WaterfallColourScheme::jet:     break;
        }

        return listOf (jetStops);
    }

    juce::uint32 blend (int from, int to, float s) noexcept
    {
        const auto value = std::lround ((float) from + (float) (to - from) * s);
        // The value is rounded and limited to 0..255, so each channel fits its eight bits once
        // shifted.
        return (juce::uint32) juce::jlimit (0L, 255L, value);
    }

    juce::uint32 colourAt (const StopList& list, float t) noexcept
    {
        // The first stop at or above t closes the span that t lies in.
        auto k = 1;
        // Stopping at size - 1 keeps upper a valid stop; each list here has at least two stops.
        while (k < list.size - 1 && list.stops[k].position < t)
            ++k;

        const auto& lower = list.stops[k - 1];
        const auto& upper = list.stops[k];
        const auto span = upper.position - lower.position;
        // Example, jet at t = 0.25: k = 2, the span is 0.15..0.35 and s = 0.5, giving red 0, green
        // 95 and blue 180.
        const auto s = span != 0.0f ? (t - lower.position) / span : 0.0f;

        return 0xff000000u | blend (lower.red, upper.red, s) << 16
                           | blend (lower.green, upper.green, s) << 8
                           | blend (lower.blue, upper.blue, s);
    }
}

WaterfallColourScheme waterfallColourSchemeFromIndex (int index) noexcept
{
    // Example: -1 gives jet and 7 gives mono.
    return (WaterfallColourScheme) juce::jlimit (0, 3, index);
}

WaterfallColourTable makeWaterfallColourTable (WaterfallColourScheme scheme) noexcept
{
    const auto list = stopsFor (scheme);
    WaterfallColourTable table {};

    // Entry 0 takes the first stop's colour and entry 255 the last stop's colour.
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = colourAt (list, (float) i / 255.0f);

    return table;
}
