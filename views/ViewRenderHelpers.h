#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Helpers for the views' cached layers: images kept in physical pixels, shifted by the
    component's sub-pixel screen phase, so that they stay crisp at fractional scales.
    "scale" is the component's transform scale times the scale of its display. */

/** Cleared ARGB image of round(w·scale) × round(h·scale) pixels, each at least 1. */
juce::Image makeScaledImage (int w, int h, float scale);

/** Cleared ARGB image of ceil(w·scale + phase.x) × ceil(h·scale + phase.y) pixels, each at least 1. */
juce::Image makeAlignedImage (int w, int h, float scale, juce::Point<float> phase);

/** Stores the component's current scale in lastScale and returns true when it moved by more than 0.01. */
bool updateRenderScale (const juce::Component& component, float& lastScale);

/** Stores the component's sub-pixel screen phase in lastPhase and returns true when it moved by more than 0.01. */
bool updatePixelPhase (const juce::Component& component, juce::Point<float>& lastPhase);

/** Draws an image made by makeAlignedImage so that its pixels land on physical pixels. */
void drawAlignedImage (juce::Graphics& g, const juce::Image& image, float scale, juce::Point<float> phase);

/** The value with exactly that many decimals; one that rounds to zero reads without a sign
    ("0.0", never "-0.0"). */
juce::String formatFixed (double value, int decimals);

/** Rounds to the nearest integer, halves to even, as the meters' layouts measure. */
inline int roundHalfEven (float v) { return (int) std::nearbyint (v); }

/** The views' label font: the monospaced face in its Light weight, height × the text scale. */
juce::Font lightFont (float size);

/** The stored "curveDrawOrder" setting as written, empty when unset or unreadable. */
juce::String loadCurveDrawOrder();
