#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** Where the editor's children go, worked out without any component so the rules can be
    checked on their own. All rectangles are in content-root pixels (before the UI scale). */
namespace EditorLayout
{
    constexpr int minWidth = 1100, minHeight = 600, maxWidth = 2200, maxHeight = 1200;
    constexpr int minSideWidth = 160, maxSideWidth = 320, defaultSideWidth = 180;
    constexpr int headerHeight = 40, footerHeight = 52, hintBarHeight = 24, referenceHeight = 56;
    constexpr int sideMargin = 12, dividerWidth = 5;

    struct Flags
    {
        bool fullscreen = false;
        int viewMode = 0;
        bool meteringVisible = false;
        bool lufsVisible = false;
        bool refPanelVisible = false;
        int sidePanelWidth = defaultSideWidth;
    };

    struct Result
    {
        juce::Rectangle<int> header, footer, hintBar, view, referencePanel, divider, sidePanel;
        bool showsChrome = true;       // header and footer
        bool showsReference = false;
        bool showsDivider = false;
    };

    /** The main layout: normal (header, view row with optional side column, reference strip,
        footer, hint bar) or full screen (views and hint bar only). */
    Result layout (juce::Rectangle<int> area, const Flags& flags);

    // Overlay places inside a content root of the given size.
    juce::Rectangle<int> preferencesBounds (juce::Rectangle<int> area);
    juce::Rectangle<int> calibrationBounds (juce::Rectangle<int> area);
    juce::Rectangle<int> aboutBounds (juce::Rectangle<int> area);
    juce::Rectangle<int> performanceBounds();

    /** Stored editor size clamped to the limits, in unscaled pixels. */
    juce::Point<int> clampEditorSize (int width, int height);

    /** A size in unscaled pixels times the UI scale, each side to the nearest integer. */
    juce::Point<int> scaledSize (juce::Point<int> unscaled, float scale);

    /** The size after the UI scale changed from oldScale to newScale. */
    juce::Point<int> rescaledSize (juce::Point<int> current, float oldScale, float newScale);

    /** The editor's smallest and largest sizes at the scale. */
    juce::Point<int> minimumSize (float scale);
    juce::Point<int> maximumSize (float scale);

    /** A size at the scale cut down to the room, the screen pixels the editor may fill, but
        never outside the scale's own limits: a room below the minimum still gets the minimum. */
    juce::Point<int> sizeWithinRoom (juce::Point<int> size, float scale, juce::Point<int> room);

    int clampSidePanelWidth (int width);

    /** The UI scales on offer, smallest first. */
    constexpr std::array<float, 6> offeredUiScales { 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f };

    /** True when the editor's minimum size at the scale fits the room, the screen pixels the
        editor may fill on its display. */
    bool uiScaleFits (float scale, juce::Point<int> room);

    /** The scale to show for the one wanted: itself when it fits the room, else the largest
        scale on offer below it that fits, else the smallest on offer. */
    float usableUiScale (float wanted, juce::Point<int> room);

    /** Why the scales on offer that do not fit the room are left out; empty when all fit. */
    juce::String unfitUiScalesHint (juce::Point<int> room);

    /** Side-column width after a divider drag of delta screen pixels (positive to the left). */
    int draggedSidePanelWidth (int width, float delta, float uiScale);

    /** "uiTheme" as stored to the palette index on show. */
    int themeFromSetting (int stored);

    /** "textScale" as stored to the text scale applied. */
    float textScaleFromSetting (double stored);
}
