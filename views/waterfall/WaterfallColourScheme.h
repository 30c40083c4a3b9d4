#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The waterfall's colour maps: a level 0..1 becomes one of 256 opaque colours. */
enum class WaterfallColourScheme
{
    jet = 0,
    fire = 1,
    viridis = 2,
    mono = 3
};

/** 256 ARGB colours, entry i for the level i / 255. */
using WaterfallColourTable = std::array<juce::uint32, 256>;

/** Limits an index to the four schemes. */
WaterfallColourScheme waterfallColourSchemeFromIndex (int index) noexcept;

/** The scheme's colours interpolated between its stops. */
WaterfallColourTable makeWaterfallColourTable (WaterfallColourScheme scheme) noexcept;

/** The table entry for a level 0..1, rounded to the nearest step. */
inline int waterfallColourIndex (float level) noexcept
{
    return juce::jlimit (0, 255, (int) (level * 255.0f + 0.5f));
}
