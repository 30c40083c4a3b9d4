#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <utility>

struct IColorSettings;
struct ISpectrumDisplaySettings;

/*  Typed readers and writers of the per-user settings file. Each function opens one
    ScopedSettings access of its own, except those that take an already open file. When the
    file cannot be opened, loaders give their defaults and savers write nothing. */

//==============================================================================
// Analyser defaults

/** Applies the stored analyser defaults (ranges, FFT, display options, trace colours of the
    current theme and guide lines) to the spectrum's settings; absent keys leave its values.
    The level and frequency ranges are held to what their controls offer (RangeLimits); a
    pair that still crosses is left out. */
void loadSpectrumDefaults (ISpectrumDisplaySettings& settings);

/** Writes the whole analyser group read back through the spectrum's getters. */
void saveSpectrumDefaults (const ISpectrumDisplaySettings& settings);

/** Applies the colours stored for the current theme (Theme::index) from an open access. */
void loadThemeColours (const juce::PropertiesFile& file, IColorSettings& colours);

/** Within an open access, stores one trace colour of a theme, or removes its key when the
    colour is that theme's default, so a later change of the default still reaches the user. */
void writeThemeColour (juce::PropertiesFile& file, const juce::String& stem, int themeIndex,
                       juce::Colour colour, juce::Colour themeDefault);

/** "<stem>_<themeIndex>". */
juce::String themeColourKey (const juce::String& stem, int themeIndex);

/** Removes the four trace colours of all three themes in one access, then saves. */
void removeStoredThemeColours();

//==============================================================================
// Interface and meter preferences

/** Width from "meteringPanelW" (defaultWidth when absent), visibility from "meteringVisible". */
void loadMeteringPanelLayout (int& width, bool& visible, int defaultWidth);

/** The same with the caller's default width passed in `width`. */
void loadMeteringPanelLayout (int& width, bool& visible);

bool loadLufsVisible();

/** Replaces both only when both keys are present, finite and minimum < maximum, each then
    limited to what its control offers. */
void loadLufsScaleRange (float& minimum, float& maximum);

/** Replaces the target only when the stored value is present and finite. */
void loadLufsTarget (float& target);
void saveLufsTarget (float target);

bool loadLufsResetOnPlay();

/** 0 (Lissajous) or 1 (Polar); any other stored value gives 0. */
int loadGoniometerMode();

/** The Meters tab's writers: each stores and saves at once. */
void saveLufsScaleRange (float minimum, float maximum);
void saveLufsResetOnPlay (bool on);
void saveGoniometerMode (int mode);

bool loadSplitView();
void saveSplitView (bool split);

bool loadScopeDbCursor();
void saveScopeDbCursor (bool on);

void saveSplitSpectrum (bool split);

/** (width, height) from "editorWidth" and "editorHeight", 1100 x 600 when absent; unclamped. */
std::pair<int, int> loadEditorSize();

/** The same, with the caller's values kept for absent keys. */
void loadEditorSize (int& width, int& height);

/** A finite stored scale above 0, clamped to 0.5..2; otherwise defaultScale. */
float loadUiScale (float defaultScale);

bool loadBandHints();
bool loadPianoKeyboard();

/** Reads "keyboardShortcutsEnabled" (default true) from the file and keeps it as the
    process-wide copy; an editor calls it when it opens. */
bool loadKeyboardShortcutsEnabled();

/** The process-wide copy, without opening the file: what the key handlers read. */
bool keyboardShortcutsEnabled() noexcept;

/** Stores "keyboardShortcutsEnabled", saves at once and replaces the process-wide copy. */
void saveKeyboardShortcutsEnabled (bool enabled);

bool loadHighDpiSpectrum();
bool loadAnalyticsConsent();

/** Number of remappable action slots ("keyRemap_0" .. "keyRemap_18"). */
constexpr int numKeyRemapSlots = 19;

/** Each stored "keyRemap_<slot>" replaces its slot's code, folded by foldKeyCode. */
void loadKeyRemaps (std::array<int, numKeyRemapSlots>& codes);
void loadKeyRemaps (int (&codes)[numKeyRemapSlots]);

//==============================================================================
// One-key writers of the preferences window: each opens the file, sets its key and saves at once.

void saveUiTheme (int index);
void saveUiScale (float scale);
void saveTextScale (float scale);
void saveDisplayBrightness (float brightness);
void saveBandHints (bool on);
void savePianoKeyboard (bool on);
void saveHighDpiSpectrum (bool on);
void saveAnalyticsConsent (bool consent);

/** Every "keyRemap_<slot>" set, then one save, so a quit in between never keeps half a table. */
void saveKeyRemap (const int (&codes)[numKeyRemapSlots]);
