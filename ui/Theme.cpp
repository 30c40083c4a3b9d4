/*
 * Holds the program's colours and text scale as process-wide variables, starting on the balanced
 * palette. Three constant palettes share one layout, and setTheme copies the chosen one field by
 * field into the Theme variables, deriving brightText80 and giving pillBackground the window
 * background. setTextScale stores a clamped scale that font code multiplies into heights. Readers
 * such as the look-and-feel see a change only when they next read these variables.
 */
#include "ui/Theme.h"

#include <cmath>

namespace
{
    // Palettes are aggregate-initialised by position, so a new field must be added at the same
    // place in this list and in all three initialisers below.
    struct Palette
    {
        juce::uint32 windowBackground, panelBackground, controlBackground, border, secondarySurface,
                     dimText, mutedText, text, brightText, text70, pink70, accentGreen, accentYellow,
                     lightBlue, interactiveBlue, accentPink, olive;
    };

    constexpr Palette darkPalette { 0xff0d0f0d, 0xff111411, 0xff1a1f1a, 0xff2a2d2b, 0xff1e221e,
                                    0xff556055, 0xff666666, 0xffe0e0e0, 0xffffffff, 0xb3ffffff, 0xb3ffb6c1,
                                    0xff3dcc6e, 0xffffff00, 0xff4499ff, 0xff1e6ecc, 0xffff66aa, 0xff807820 };

    constexpr Palette lightPalette { 0xffffffff, 0xffffffff, 0xffb6b3ac, 0xff9c988f, 0xffaaa69e,
                                     0xff5c626d, 0xff888e99, 0xff2c313a, 0xff15181d, 0xb32c313a, 0xb3d47896,
                                     0xff165b33, 0xff885810, 0xff236f9e, 0xff1e5a8e, 0xffa53c80, 0xff6e747f };

    constexpr Palette balancedPalette { 0xff1a1c24, 0xff2c3038, 0xff363c46, 0xff474e58, 0xff3c4450,
                                        0xff8893a0, 0xff93a0af, 0xffd2dae4, 0xfff4f7fa, 0xb3f4f7fa, 0xb3ffb3c7,
                                        0xff45b97c, 0xffcf9a3d, 0xff5ea9f2, 0xff4c8bd8, 0xffe075ac, 0xff807820 };

    // Bright text at 80 per cent: the alpha byte lowered by 0x33.
    constexpr juce::uint32 withAlpha80 (juce::uint32 argb) noexcept
    {
        // The colour bits are kept and only the top byte changes: an alpha of 0xff becomes 0xcc,
        // which is 204 of 255, or 80 per cent.
        return (argb & 0x00ffffffu) | ((((argb >> 24) - 0x33u) & 0xffu) << 24);
    }
}

namespace Theme
{
    // The balanced palette, index 2, matching the initial colours below, so the variables are
    // consistent before setTheme is first called.
    int index = 2;
    float textScale = 1.0f;

    juce::uint32 windowBackground  = balancedPalette.windowBackground;
    // Every palette uses the window background for pills, here and in setTheme.
    juce::uint32 pillBackground    = balancedPalette.windowBackground;
    juce::uint32 panelBackground   = balancedPalette.panelBackground;
    juce::uint32 controlBackground = balancedPalette.controlBackground;
    juce::uint32 border            = balancedPalette.border;
    juce::uint32 secondarySurface  = balancedPalette.secondarySurface;
    juce::uint32 dimText           = balancedPalette.dimText;
    juce::uint32 mutedText         = balancedPalette.mutedText;
    juce::uint32 text              = balancedPalette.text;
    juce::uint32 brightText        = balancedPalette.brightText;
    // Derived from the bright text, so setTheme must recompute it whenever brightText changes.
    juce::uint32 brightText80      = withAlpha80 (balancedPalette.brightText);
    juce::uint32 text70            = balancedPalette.text70;
    juce::uint32 pink70            = balancedPalette.pink70;
    juce::uint32 accentGreen       = balancedPalette.accentGreen;
    juce::uint32 accentYellow      = balancedPalette.accentYellow;
    juce::uint32 lightBlue         = balancedPalette.lightBlue;
    juce::uint32 interactiveBlue   = balancedPalette.interactiveBlue;
    juce::uint32 accentPink        = balancedPalette.accentPink;
    juce::uint32 olive             = balancedPalette.olive;
}

void setTheme (int index)
{
    // The stored index always names the palette on show, so per-theme keys stay 0..2.
    Theme::index = (index == 1 || index == 2) ? index : 0;

    // Uses the same mapping as the stored index: any value other than 1 or 2, negative ones
    // included, selects the dark palette.
    const auto& p = index == 1 ? lightPalette
                  : index == 2 ? balancedPalette
                               : darkPalette;

    // Every Theme colour is overwritten, so no colour from an earlier palette survives a switch.
    Theme::windowBackground  = p.windowBackground;
    Theme::pillBackground    = p.windowBackground;
    Theme::panelBackground   = p.panelBackground;
    Theme::controlBackground = p.controlBackground;
    Theme::border            = p.border;
    Theme::secondarySurface  = p.secondarySurface;
    Theme::dimText           = p.dimText;
    Theme::mutedText         = p.mutedText;
    Theme::text              = p.text;
    Theme::brightText        = p.brightText;
    Theme::brightText80      = withAlpha80 (p.brightText);
    Theme::text70            = p.text70;
    Theme::pink70            = p.pink70;
    Theme::accentGreen       = p.accentGreen;
    Theme::accentYellow      = p.accentYellow;
    Theme::lightBlue         = p.lightBlue;
    Theme::interactiveBlue   = p.interactiveBlue;
    Theme::accentPink        = p.accentPink;
    Theme::olive             = p.olive;
}

void setTextScale (float scale)
{
    // A NaN or infinite value, or 0.8, gives 1.0; 1.5 gives 1.3; 1.15 is stored as is.
    if (! std::isfinite (scale) || scale < 1.0f)
        Theme::textScale = 1.0f;
    else if (scale > 1.3f)
        Theme::textScale = 1.3f;
    else
        Theme::textScale = scale;
}
