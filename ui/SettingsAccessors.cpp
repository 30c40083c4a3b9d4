/*
 * Maps typed preferences onto string keys of the per-user settings file. Most functions open one
 * ScopedSettings access of their own, read or write their keys, and writers save before the access
 * closes. The spectrum loader and saver instead keep one access for the whole group and pass the
 * open file to the theme-colour and guide-line helpers. Reads go through readFloat and
 * readIntInRange, so a non-finite or out-of-range stored value leaves the caller's value in place.
 * Trace colours are keyed by stem and theme index, and are stored only when they differ from that
 * theme's default.
 */
#include "ui/SettingsAccessors.h"

#include "ui/KeyCodeFolding.h"
#include "ui/RangeLimits.h"
#include "ui/ScopedSettings.h"
#include "ui/Theme.h"
#include "views/FftOrder.h"
#include "views/ISpectrumDisplaySettings.h"
#include "views/ReferenceLine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

namespace
{
    // Upper level used when minDb is stored but maxDb is not. A stored maxDb with no minDb is
    // never applied.
    constexpr float defaultMaxDb = 3.0f;
    // The same fallback for maxFreq when only minFreq is stored.
    constexpr float defaultMaxFreq = 20000.0f;
    // Inclusive upper bound of smoothingMode: a stored 0 through 3 is accepted, and 4 reads as
    // absent.
    constexpr int maxSmoothingMode = 3;

    // Settings written before "refLineCount" existed always held four lines with these slopes.
    constexpr int legacyLineCount = 4;
    // Indexed by line. Used only for files without refLineCount, and only for a line whose Slope
    // key is absent.
    constexpr float legacySlopes[legacyLineCount] { 0.0f, -3.0f, -4.5f, -6.0f };

    // Joined with a theme index by themeColourKey, e.g. sideColourStem with theme 2 gives
    // "sideColour_2". removeStoredThemeColours walks the same four stems.
    const char* const midColourStem = "midColour";
    const char* const sideColourStem = "sideColour";
    const char* const refMidColourStem = "refMidColour";
    const char* const refSideColourStem = "refSideColour";

    // A value that is not finite, even only once narrowed to float, reads as absent: a
    // hand-edited "nan" or "1e999" must not reach the spectrum.
    std::optional<float> readFloat (const juce::PropertiesFile& file, const juce::String& key)
    {
        if (! file.containsKey (key))
            return std::nullopt;

        // Narrowing before the check catches values such as 1e39, which are finite as a double but
        // infinite as a float.
        const auto value = static_cast<float> (file.getDoubleValue (key));

        if (! std::isfinite (value))
            return std::nullopt;

        return value;
    }

    // Mode-like values outside their range also read as absent.
    std::optional<int> readIntInRange (const juce::PropertiesFile& file, const juce::String& key, int lo, int hi)
    {
        if (! file.containsKey (key))
            return std::nullopt;

        const auto value = file.getIntValue (key);

        // Both bounds are inclusive: with lo 0 and hi 3, a stored 3 is kept, while -1 or 4 give
        // nullopt.
        if (value < lo || value > hi)
            return std::nullopt;

        return value;
    }

    juce::String lineKey (int index, const char* field)
    {
        // The field follows the number with no separator, e.g. index 2 and "Slope" give
        // "refLine2Slope".
        return "refLine" + juce::String (index) + field;
    }

    juce::Colour readColour (const juce::PropertiesFile& file, const juce::String& key)
    {
        // Colours are stored as the signed int of their ARGB bits, and the cast restores those
        // bits, e.g. -16711936 reads back as 0xff00ff00. An absent key would give 0, which is
        // transparent black, so callers check containsKey first.
        return juce::Colour (static_cast<juce::uint32> (file.getIntValue (key)));
    }

    int asStoredInt (juce::Colour colour)
    {
        // Reinterprets the 32 ARGB bits as an int, so opaque colours, whose top byte is 0xff, are
        // stored as negative numbers.
        return static_cast<int> (colour.getARGB());
    }

    bool loadBool (const char* key, bool defaultValue)
    {
        // Uses its own access, released on return. The default covers both a missing file and a
        // missing key.
        ScopedSettings settings;
        return settings ? settings->getBoolValue (key, defaultValue) : defaultValue;
    }

    void saveValue (const char* key, const juce::var& value)
    {
        ScopedSettings settings;

        if (! settings)
            return;

        settings->setValue (key, value);
        // Saved inside an access that read the file afresh, so a one-key write keeps the other
        // keys as they stood on disk.
        settings->saveIfNeeded();
    }

    void saveBool (const char* key, bool value)
    {
        saveValue (key, value);
    }

    juce::String keyRemapKey (int slot)
    {
        return "keyRemap_" + juce::String (slot);
    }

    void loadGuideLines (const juce::PropertiesFile& file, IReferenceLineSettings& lines)
    {
        // There are three cases. A stored refLineCount sets the count, clamped to
        // 0..ReferenceLine::maxLines. A file without it but with refLine0Enabled is an older file
        // and gets four lines. With neither key, the settings' own count is left alone, but the
        // loop still visits indexes 0 to 3.
        const bool countStored = file.containsKey ("refLineCount");
        int count = legacyLineCount;

        if (countStored)
        {
            count = std::clamp (file.getIntValue ("refLineCount"), 0, ReferenceLine::maxLines);
            lines.setCount (count);
        }
        else if (file.containsKey (lineKey (0, "Enabled")))
        {
            lines.setCount (count);
        }

        // Each field is applied only when its key exists, so a partly written line keeps the
        // settings' own values for the rest.
        for (int i = 0; i < count; ++i)
        {
            if (const auto slope = readFloat (file, lineKey (i, "Slope")))
                lines.setSlope (i, *slope);
            else if (! countStored && i < legacyLineCount)
                lines.setSlope (i, legacySlopes[i]);

            if (file.containsKey (lineKey (i, "Enabled")))
                lines.setEnabled (i, file.getBoolValue (lineKey (i, "Enabled")));

            if (const auto anchor = readFloat (file, lineKey (i, "AnchorDb")))
                lines.setAnchorDb (i, *anchor);

            if (file.containsKey (lineKey (i, "Colour")))
                lines.setColour (i, readColour (file, lineKey (i, "Colour")));

            if (file.containsKey (lineKey (i, "Label")))
                lines.setLabel (i, file.getValue (lineKey (i, "Label")));
        }
    }

    void saveGuideLines (juce::PropertiesFile& file, const IReferenceLineSettings& lines)
    {
        const auto count = lines.getCount();
        file.setValue ("refLineCount", count);

        // Keys of lines beyond the count go, so the file never describes more lines than it says.
        for (int i = 0; i < ReferenceLine::maxLines; ++i)
        {
            if (i < count)
            {
                file.setValue (lineKey (i, "Enabled"), lines.isEnabled (i));
                file.setValue (lineKey (i, "Slope"), static_cast<double> (lines.getSlope (i)));
                file.setValue (lineKey (i, "AnchorDb"), static_cast<double> (lines.getAnchorDb (i)));
                file.setValue (lineKey (i, "Colour"), asStoredInt (lines.getColour (i)));
                file.setValue (lineKey (i, "Label"), lines.getLabel (i));
            }
            else
            {
                for (const auto* field : { "Enabled", "Slope", "AnchorDb", "Colour", "Label" })
                    file.removeValue (lineKey (i, field));
            }
        }
    }
}

//==============================================================================
void loadSpectrumDefaults (ISpectrumDisplaySettings& settings)
{
    // One access covers every read below. The open file is handed to loadThemeColours and
    // loadGuideLines rather than letting them open their own.
    ScopedSettings access;

    if (! access)
        return;

    const auto& file = *access.get();

    // Applied only when minDb is stored. With minDb -90 and no maxDb, the pair tried is (-90, 3).
    if (const auto minDb = readFloat (file, "minDb"))
        if (const auto range = levelRangeLimits.limit (*minDb, readFloat (file, "maxDb").value_or (defaultMaxDb)))
            settings.setLevelRange (range->first, range->second);

    if (const auto minFreq = readFloat (file, "minFreq"))
        if (const auto range = frequencyRangeLimits.limit (*minFreq, readFloat (file, "maxFreq").value_or (defaultMaxFreq)))
            settings.setFrequencyRange (range->first, range->second);

    // Unlike the other flags, this one is always set: to true when the key is absent.
    settings.setFollowNyquist (file.getBoolValue ("followNyquist", true));

    loadThemeColours (file, settings);

    if (const auto mode = readIntInRange (file, "smoothingMode", 0, maxSmoothingMode))
        settings.setSmoothingMode (*mode);

    // A hand-edited order could ask for a transform far larger than the analysis can hold.
    if (file.containsKey ("fftOrder"))
        settings.setFftOrder (FftOrder::clamp (file.getIntValue ("fftOrder")));

    if (file.containsKey ("overlapFactor"))
        settings.setOverlapFactor (file.getIntValue ("overlapFactor"));

    if (const auto decay = readFloat (file, "curveDecay"))
        settings.setCurveDecay (*decay);

    if (const auto slope = readFloat (file, "slopeDb"))
        settings.setSlopeDb (*slope);

    // A fillMode within none..solid wins. Otherwise, including an out-of-range fillMode, the older
    // solidFill flag maps true to solid and false to none. With neither key, the fill mode is left
    // as it is.
    if (const auto fill = readIntInRange (file, "fillMode", static_cast<int> (FillMode::none), static_cast<int> (FillMode::solid)))
        settings.setFillMode (*fill);
    else if (file.containsKey ("solidFill")) // older files stored only solid or no fill
        settings.setFillMode (static_cast<int> (file.getBoolValue ("solidFill") ? FillMode::solid : FillMode::none));

    if (file.containsKey ("showTooltip"))
        settings.setShowTooltip (file.getBoolValue ("showTooltip"));

    if (file.containsKey ("interpolation"))
        settings.setInterpolation (file.getBoolValue ("interpolation"));

    if (file.containsKey ("curveSimplify"))
        settings.setCurveSimplify (file.getBoolValue ("curveSimplify"));

    if (file.containsKey ("frequencyScale"))
    {
        // Any stored number other than the linear value reads as logarithmic, so a hand-edited 7
        // gives a logarithmic scale.
        const bool linear = file.getIntValue ("frequencyScale") == static_cast<int> (FrequencyScale::linear);
        settings.setFrequencyScale (static_cast<int> (linear ? FrequencyScale::linear : FrequencyScale::logarithmic));
    }

    loadGuideLines (file, settings);
}

void saveSpectrumDefaults (const ISpectrumDisplaySettings& settings)
{
    ScopedSettings access;

    if (! access)
        return;

    auto& file = *access.get();

    // Every key is written, so the file holds the complete group after a save. Range checks happen
    // only on the next load.
    file.setValue ("minDb", static_cast<double> (settings.getMinDb()));
    file.setValue ("maxDb", static_cast<double> (settings.getMaxDb()));
    file.setValue ("minFreq", static_cast<double> (settings.getMinFreq()));
    file.setValue ("maxFreq", static_cast<double> (settings.getMaxFreq()));
    file.setValue ("followNyquist", settings.getFollowNyquist());

    // The palette on show is the one of Theme::index, so its accents are that theme's defaults.
    const auto theme = Theme::index;
    // A colour equal to its theme default removes its key. For example, a primary colour equal to
    // Theme::accentGreen leaves no "midColour_<theme>" key.
    writeThemeColour (file, midColourStem, theme, settings.getPrimaryColour(), juce::Colour (Theme::accentGreen));
    writeThemeColour (file, sideColourStem, theme, settings.getSecondaryColour(), juce::Colour (Theme::accentYellow));
    writeThemeColour (file, refMidColourStem, theme, settings.getReferencePrimaryColour(), juce::Colour (Theme::lightBlue));
    writeThemeColour (file, refSideColourStem, theme, settings.getReferenceSecondaryColour(), juce::Colour (Theme::accentPink));

    file.setValue ("smoothingMode", settings.getSmoothingMode());
    file.setValue ("fftOrder", settings.getFftOrder());
    file.setValue ("overlapFactor", settings.getOverlapFactor());
    file.setValue ("curveDecay", static_cast<double> (settings.getCurveDecay()));
    file.setValue ("slopeDb", static_cast<double> (settings.getSlopeDb()));

    file.setValue ("fillMode", settings.getFillMode());
    file.setValue ("showTooltip", settings.getShowTooltip());
    file.setValue ("interpolation", settings.getInterpolation());
    file.setValue ("curveSimplify", settings.getCurveSimplify());
    file.setValue ("frequencyScale", settings.getFrequencyScale());

    saveGuideLines (file, settings);

    // Written while the access, and so both locks, is still held.
    file.saveIfNeeded();
}

void loadThemeColours (const juce::PropertiesFile& file, IColorSettings& colours)
{
    const auto theme = Theme::index;

    // Reads each stem for Theme::index only, e.g. "midColour" with theme 1 reads "midColour_1".
    // Keys of other themes are neither read nor touched, and an absent key leaves its setter
    // uncalled.
    const auto apply = [&] (const char* stem, void (IColorSettings::*setter) (juce::Colour))
    {
        const auto key = themeColourKey (stem, theme);

        if (file.containsKey (key))
            (colours.*setter) (readColour (file, key));
    };

    apply (midColourStem, &IColorSettings::setPrimaryColour);
    apply (sideColourStem, &IColorSettings::setSecondaryColour);
    apply (refMidColourStem, &IColorSettings::setReferencePrimaryColour);
    apply (refSideColourStem, &IColorSettings::setReferenceSecondaryColour);
}

void writeThemeColour (juce::PropertiesFile& file, const juce::String& stem, int themeIndex,
                       juce::Colour colour, juce::Colour themeDefault)
{
    const auto key = themeColourKey (stem, themeIndex);

    // Compared as raw ARGB, so a colour that differs from the default only in alpha is still
    // stored.
    if (colour.getARGB() == themeDefault.getARGB())
        file.removeValue (key);
    else
        file.setValue (key, asStoredInt (colour));
}

juce::String themeColourKey (const juce::String& stem, int themeIndex)
{
    return stem + "_" + juce::String (themeIndex);
}

void removeStoredThemeColours()
{
    ScopedSettings settings;

    if (! settings)
        return;

    // Themes 0 to 2 times four stems gives twelve keys removed, followed by a single save.
    for (int theme = 0; theme < 3; ++theme)
        for (const auto* stem : { midColourStem, sideColourStem, refMidColourStem, refSideColourStem })
            settings->removeValue (themeColourKey (stem, theme));

    settings->saveIfNeeded();
}

//==============================================================================
void loadMeteringPanelLayout (int& width, bool& visible, int defaultWidth)
{
    ScopedSettings settings;
    // Both values come from one access. With no file, the width falls back to defaultWidth and the
    // panel is hidden.
    width = settings ? settings->getIntValue ("meteringPanelW", defaultWidth) : defaultWidth;
    visible = settings ? settings->getBoolValue ("meteringVisible", false) : false;
}

void loadMeteringPanelLayout (int& width, bool& visible)
{
    // Passes width as its own default, so the caller pre-fills it and an absent key leaves it
    // unchanged.
    loadMeteringPanelLayout (width, visible, width);
}

bool loadLufsVisible()
{
    return loadBool ("lufsVisible", false);
}

void loadLufsScaleRange (float& minimum, float& maximum)
{
    ScopedSettings settings;

    if (! settings)
        return;

    const auto storedMin = readFloat (*settings.get(), "lufsScaleMin");
    const auto storedMax = readFloat (*settings.get(), "lufsScaleMax");

    // Equal values are refused too, e.g. -40 and -40. On any refusal both outputs keep the
    // caller's values; neither is changed alone.
    if (! storedMin || ! storedMax || ! (*storedMin < *storedMax))
        return;

    // A pair the limits reject likewise leaves both values untouched.
    if (const auto range = loudnessScaleLimits.limit (*storedMin, *storedMax))
    {
        minimum = range->first;
        maximum = range->second;
    }
}

void loadLufsTarget (float& target)
{
    ScopedSettings settings;

    if (! settings)
        return;

    // Only finiteness is checked; no range limit applies to the target.
    if (const auto stored = readFloat (*settings.get(), "lufsTarget"))
        target = *stored;
}

void saveLufsTarget (float target)
{
    ScopedSettings settings;

    if (! settings)
        return;

    settings->setValue ("lufsTarget", static_cast<double> (target));
    settings->saveIfNeeded();
}

bool loadLufsResetOnPlay()
{
    return loadBool ("lufsResetOnPlay", false);
}

int loadGoniometerMode()
{
    ScopedSettings settings;

    if (! settings)
        return 0;

    const auto mode = settings->getIntValue ("goniometerMode", 0);
    // Only an exact 1 gives 1; a stored 2 or -1 gives 0.
    return mode == 1 ? 1 : 0;
}

void saveLufsScaleRange (float minimum, float maximum)
{
    ScopedSettings settings;

    if (! settings)
        return;

    // Both ends are set in one access and saved together, so the file never holds a new minimum
    // with an old maximum.
    settings->setValue ("lufsScaleMin", static_cast<double> (minimum));
    settings->setValue ("lufsScaleMax", static_cast<double> (maximum));
    settings->saveIfNeeded();
}

void saveLufsResetOnPlay (bool on)   { saveBool ("lufsResetOnPlay", on); }
void saveGoniometerMode (int mode)   { saveValue ("goniometerMode", mode); }

bool loadSplitView()
{
    return loadBool ("splitView", false);
}

void saveSplitView (bool split)
{
    saveBool ("splitView", split);
}

bool loadScopeDbCursor()
{
    return loadBool ("scopeDbCursor", true);
}

void saveScopeDbCursor (bool on)
{
    saveBool ("scopeDbCursor", on);
}

void saveSplitSpectrum (bool split)
{
    saveBool ("splitSpectrum", split);
}

std::pair<int, int> loadEditorSize()
{
    // Defaults are filled first. The reference overload replaces each one only when its key is
    // present.
    std::pair<int, int> size { 1100, 600 };
    loadEditorSize (size.first, size.second);
    return size;
}

void loadEditorSize (int& width, int& height)
{
    ScopedSettings settings;

    if (! settings)
        return;

    width = settings->getIntValue ("editorWidth", width);
    height = settings->getIntValue ("editorHeight", height);
}

float loadUiScale (float defaultScale)
{
    ScopedSettings settings;

    if (! settings || ! settings->containsKey ("uiScale"))
        return defaultScale;

    const auto scale = settings->getDoubleValue ("uiScale");

    // Zero, negative and non-finite values fall back to defaultScale instead of being clamped to
    // 0.5. Text that does not parse as a number reads as 0 and also falls back.
    if (! std::isfinite (scale) || scale <= 0.0)
        return defaultScale;

    // Positive values are clamped: 3.0 gives 2.0, and 0.2 gives 0.5.
    return static_cast<float> (std::clamp (scale, 0.5, 2.0));
}

bool loadBandHints()
{
    return loadBool ("bandHints", true);
}

bool loadPianoKeyboard()
{
    return loadBool ("pianoKeyboard", false);
}

namespace
{
    // The key path reads this copy, so a held key never opens the settings file.
    std::atomic<bool> shortcutsEnabledCopy { true };
}

bool loadKeyboardShortcutsEnabled()
{
    // Refreshes the shared copy on every call, so the last editor to open decides what the key
    // handlers see.
    const auto enabled = loadBool ("keyboardShortcutsEnabled", true);
    shortcutsEnabledCopy.store (enabled);
    return enabled;
}

bool keyboardShortcutsEnabled() noexcept
{
    // An atomic read that never opens the file. It gives true until a load or save has run.
    return shortcutsEnabledCopy.load();
}

void saveKeyboardShortcutsEnabled (bool enabled)
{
    // The copy changes first, so the handlers follow the new choice even when the file cannot be
    // opened and nothing is written.
    shortcutsEnabledCopy.store (enabled);
    saveBool ("keyboardShortcutsEnabled", enabled);
}

bool loadHighDpiSpectrum()
{
    return loadBool ("highDpiSpectrum", true);
}

bool loadAnalyticsConsent()
{
    return loadBool ("analyticsConsent", false);
}

void loadKeyRemaps (int (&codes)[numKeyRemapSlots])
{
    ScopedSettings settings;

    if (! settings)
        return;

    for (int slot = 0; slot < numKeyRemapSlots; ++slot)
    {
        const auto key = keyRemapKey (slot);

        // Absent slots keep the caller's code. Stored ones pass through foldKeyCode before they
        // replace it.
        if (! settings->containsKey (key))
            continue;

        codes[slot] = foldKeyCode (settings->getIntValue (key, codes[slot]));
    }
}

void loadKeyRemaps (std::array<int, numKeyRemapSlots>& codes)
{
    // Copied to a plain array and back, so both overloads share one reading loop. Slots with no
    // stored key come back unchanged.
    int plain[numKeyRemapSlots];
    std::copy (codes.begin(), codes.end(), plain);
    loadKeyRemaps (plain);
    std::copy (std::begin (plain), std::end (plain), codes.begin());
}

//==============================================================================
void saveUiTheme (int index)                       { saveValue ("uiTheme", index); }
// Stored unclamped; loadUiScale limits the value when it is read back.
void saveUiScale (float scale)                     { saveValue ("uiScale", static_cast<double> (scale)); }
void saveTextScale (float scale)                   { saveValue ("textScale", static_cast<double> (scale)); }
void saveDisplayBrightness (float brightness)      { saveValue ("displayBrightness", static_cast<double> (brightness)); }
void saveBandHints (bool on)                       { saveBool ("bandHints", on); }
void savePianoKeyboard (bool on)                   { saveBool ("pianoKeyboard", on); }
void saveHighDpiSpectrum (bool on)                 { saveBool ("highDpiSpectrum", on); }
void saveAnalyticsConsent (bool consent)           { saveBool ("analyticsConsent", consent); }

void saveKeyRemap (const int (&codes)[numKeyRemapSlots])
{
    ScopedSettings settings;

    if (! settings)
        return;

    // All slots are written, including ones that did not change.
    for (int slot = 0; slot < numKeyRemapSlots; ++slot)
        settings->setValue (keyRemapKey (slot), codes[slot]);

    settings->saveIfNeeded();
}
