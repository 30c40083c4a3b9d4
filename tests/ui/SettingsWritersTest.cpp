/*
 * Tests the settings writers against their readers and against the XML settings file, inside the
 * fixture's temporary home. Each write is checked two ways: through the matching loader or a raw
 * ScopedSettings lookup, and by parsing the file on disk again to find the key's entry. The
 * round-trip table pairs each writer with a predicate that is true only for its non-default value,
 * so writing true and then false proves that both directions persist.
 */
#include "ui/SettingsAccessors.h"

#include "support/TempHome.h"
#include "ui/ScopedSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
    struct SettingsWritersTest : testing::Test
    {
        // Held by the fixture, so it lives for the whole test, and each test constructs its own.
        tessaron::test::TempHome home;
    };

    int storedInt (const char* key, int fallback)
    {
        ScopedSettings settings;
        // A null ScopedSettings returns the caller's fallback instead of being dereferenced.
        return settings ? settings->getIntValue (key, fallback) : fallback;
    }

    double storedDouble (const char* key, double fallback)
    {
        ScopedSettings settings;
        return settings ? settings->getDoubleValue (key, fallback) : fallback;
    }

    /** The settings file as written to disk, parsed afresh. */
    std::unique_ptr<juce::XmlElement> fileOnDisk()
    {
        return juce::parseXML (ScopedSettings::getSettingsFile());
    }

    struct RoundTrip
    {
        std::string key;
        std::function<void (bool)> write;   // writes a non-default value when true, the default otherwise
        // True only when the stored value reads back as the one that write(true) stored.
        std::function<bool()> readsNonDefault;
    };
}

// Every writer reaches the disk at once, and what it wrote is what the reader of its key
// (with the reader's default and clamps) gives back; writing the default back also sticks.
TEST_F (SettingsWritersTest, EveryWriterRoundTripsThroughItsReader)
{
    // For the negated bool rows, write(true) stores false and the predicate negates the loader, so
    // true always means non-default. The uiTheme default here is 2 and its non-default value is 1.
    // The textScale and displayBrightness rows compare with a 1e-6 tolerance, because 1.15f
    // widened to double is not exactly 1.15.
    const RoundTrip table[] {
        { "uiTheme", [] (bool v) { saveUiTheme (v ? 1 : 2); }, [] { return storedInt ("uiTheme", 2) == 1; } },
        { "keyboardShortcutsEnabled", [] (bool v) { saveKeyboardShortcutsEnabled (! v); }, [] { return ! loadKeyboardShortcutsEnabled(); } },
        { "analyticsConsent", [] (bool v) { saveAnalyticsConsent (v); }, [] { return loadAnalyticsConsent(); } },
        { "highDpiSpectrum", [] (bool v) { saveHighDpiSpectrum (! v); }, [] { return ! loadHighDpiSpectrum(); } },
        { "scopeDbCursor", [] (bool v) { saveScopeDbCursor (! v); }, [] { return ! loadScopeDbCursor(); } },
        { "uiScale", [] (bool v) { saveUiScale (v ? 1.25f : 1.0f); }, [] { return loadUiScale (1.0f) == 1.25f; } },
        { "textScale", [] (bool v) { saveTextScale (v ? 1.15f : 1.0f); }, [] { return std::abs (storedDouble ("textScale", 1.0) - 1.15) < 1.0e-6; } },
        { "displayBrightness", [] (bool v) { saveDisplayBrightness (v ? 1.37f : 1.0f); }, [] { return std::abs (storedDouble ("displayBrightness", 1.0) - 1.37) < 1.0e-6; } },
        { "bandHints", [] (bool v) { saveBandHints (! v); }, [] { return ! loadBandHints(); } },
        { "pianoKeyboard", [] (bool v) { savePianoKeyboard (v); }, [] { return loadPianoKeyboard(); } },
    };

    for (const auto& row : table)
    {
        // Tags any failure inside this iteration with the row's key.
        SCOPED_TRACE (row.key);
        row.write (true);
        EXPECT_TRUE (row.readsNonDefault());

        const auto xml = fileOnDisk();
        ASSERT_NE (xml, nullptr);
        // The child named after the key shows that the value is in the file, not only in memory.
        EXPECT_NE (xml->getChildByAttribute ("name", row.key), nullptr);

        // Writing the default back must persist too, so the predicate has to flip to false.
        row.write (false);
        EXPECT_FALSE (row.readsNonDefault());
    }
}

TEST_F (SettingsWritersTest, KeyRemapWritesAllNineteenSlotsInOneSave)
{
    // Every slot gets a value up front. Slot 4 is then changed and slot 12 is set to 0 again, so a
    // zero code is also among the values that must be written and read back.
    int codes[numKeyRemapSlots] { '1', '2', 'R', 'G', 'Z', 'H', 9, 'S', 'D', 'O', 'F', 'W', 0, 'P', 'V', 'C', 'X', 'E', 'B' };
    codes[4] = 'Q';
    codes[12] = 0;
    saveKeyRemap (codes);

    const auto xml = fileOnDisk();
    ASSERT_NE (xml, nullptr);
    // Exactly numKeyRemapSlots children means this one save put every slot, and nothing else, into
    // the file.
    EXPECT_EQ (xml->getNumChildElements(), numKeyRemapSlots);

    for (int slot = 0; slot < numKeyRemapSlots; ++slot)
    {
        const auto* entry = xml->getChildByAttribute ("name", "keyRemap_" + juce::String (slot));
        ASSERT_NE (entry, nullptr) << slot;
        EXPECT_EQ (entry->getIntAttribute ("val", -1), codes[slot]) << slot;
    }

    int loaded[numKeyRemapSlots] {};
    // The -7 sentinel matches none of the codes, so any slot that loadKeyRemaps skipped would show
    // up as a mismatch.
    std::fill (std::begin (loaded), std::end (loaded), -7);
    loadKeyRemaps (loaded);

    for (int slot = 0; slot < numKeyRemapSlots; ++slot)
        EXPECT_EQ (loaded[slot], codes[slot]) << slot;
}

TEST_F (SettingsWritersTest, WritersLeaveOtherKeysAlone)
{
    {
        // Scoped so this handle is released before the writers below open their own.
        ScopedSettings settings;
        settings->setValue ("minDb", -72.0);
    }

    saveBandHints (false);
    saveUiTheme (0);

    // The 0.0 fallback differs from -72, so passing shows that minDb survived both writes.
    EXPECT_DOUBLE_EQ (storedDouble ("minDb", 0.0), -72.0);
    EXPECT_EQ (storedInt ("uiTheme", 2), 0);
}
