#pragma once

#include <juce_core/juce_core.h>

/** The process-wide colour palette and text scale of the user interface.
    Plain values, message thread only; every editor of the process shares them. */
namespace Theme
{
    extern int index;        // 0 Dark, 1 Light, 2 Balanced
    extern float textScale;  // 1.0 .. 1.3, multiplied into interface font heights

    // 32-bit ARGB colours, recomputed by setTheme().
    extern juce::uint32 windowBackground;
    extern juce::uint32 pillBackground;
    extern juce::uint32 panelBackground;
    extern juce::uint32 controlBackground;
    extern juce::uint32 border;
    extern juce::uint32 secondarySurface;
    extern juce::uint32 dimText;
    extern juce::uint32 mutedText;
    extern juce::uint32 text;
    extern juce::uint32 brightText;
    extern juce::uint32 brightText80;
    extern juce::uint32 text70;
    extern juce::uint32 pink70;
    extern juce::uint32 accentGreen;
    extern juce::uint32 accentYellow;
    extern juce::uint32 lightBlue;
    extern juce::uint32 interactiveBlue;
    extern juce::uint32 accentPink;
    extern juce::uint32 olive;
}

/** Selects a palette: 1 Light, 2 Balanced, anything else Dark. Stores the index in Theme::index. */
void setTheme (int index);

/** Stores the scale clamped to 1.0 .. 1.3; a non-finite value gives 1.0. */
void setTextScale (float scale);
