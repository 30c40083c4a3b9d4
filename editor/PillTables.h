#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The choices of the footer's and the hint bar's pills and the values behind them. The
    footer, the hint bar, the keyboard cycles and the display-state restore share these. */

// Footer pills.
extern const juce::StringArray viewModeItems;
extern const juce::StringArray channelModeItems;
extern const juce::StringArray verticalScaleItems;
extern const juce::StringArray timeDivisionItems;
extern const juce::StringArray waterfallFftItems;
extern const juce::StringArray waterfallSpeedItems;
extern const juce::StringArray waterfallColourItems;

// Hint-bar analysis pills.
extern const juce::StringArray fftSizeItems;
extern const juce::StringArray overlapItems;
extern const juce::StringArray decayItems;
extern const juce::StringArray slopeItems;
extern const juce::StringArray smoothingItems;

/** Values by pill index. */
inline constexpr std::array<float, 5> verticalScaleFactors { 0.5f, 0.75f, 1.0f, 2.0f, 5.0f };
inline constexpr std::array<int, 9> fftOrders { 8, 9, 10, 11, 12, 13, 14, 15, 16 };
inline constexpr std::array<int, 6> overlapFactors { 2, 4, 8, 16, 32, 64 };
inline constexpr std::array<float, 4> curveDecays { 0.0f, 0.85f, 0.95f, 0.99f };
inline constexpr std::array<float, 5> slopesDb { 0.0f, 1.5f, 3.0f, 4.5f, 6.0f };
inline constexpr std::array<int, 3> waterfallFftOrders { 11, 12, 13 };
inline constexpr std::array<int, 4> waterfallScrollSpeeds { 30, 60, 120, 240 };

/** 2, 8, 16, 32, 64 give their index; anything else (4 included) gives 1. */
int overlapFactorToIndex (int factor);

/** Index of the first decay strictly closer than the tolerance, else 2 ("Med"). */
int curveDecayToIndex (float value, float tolerance);

/** Index of the first slope strictly closer than the tolerance, else 0 ("0"). */
int slopeDbToIndex (float value, float tolerance);

/** Waterfall FFT order and scroll speed (rows per second) for a pill index, clamped to the table. */
int waterfallFftOrderForIndex (int index);
int waterfallScrollSpeedForIndex (int index);

/** "REF", two blanks and the name padded to nine characters; a longer name keeps six and "...". */
juce::String formatReferenceLabel (const juce::String& name);
