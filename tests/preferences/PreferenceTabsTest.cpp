/*
 * Tests the four preference pages one at a time, each built straight on the fixture's fake
 * spectrum, real oscilloscope, parameter host and temporary settings rather than through the whole
 * panel. The analyzer page is checked for how its Nyquist switch, range sliders and transient
 * length reach the spectrum and parameters. The display page is checked for its selector mappings
 * and for applying and writing each change at once, the system page for opening without writing,
 * and the keys page for labels, capture, conflicts, reset and layout. Callbacks handed to the
 * pages are lambdas that record what they were told, so tests assert both values and order.
 */
#include "PreferencesFixture.h"

#include "preferences/KeysTab.h"
#include "preferences/LookTab.h"
#include "preferences/SpectrumTab.h"
#include "preferences/SystemTab.h"
#include "ui/SettingsAccessors.h"
#include "ui/Theme.h"

#include <cmath>
#include <limits>

namespace
{
    struct PreferenceTabsTest : PreferencesFixture {};

    // Goes through uitest::clickAndWait so the button's handlers have run before the test reads
    // the result.
    void click (juce::Button& button)
    {
        uitest::clickAndWait (button);
    }
}

//==============================================================================
TEST_F (PreferenceTabsTest, AnalyzerToNyquistDisablesMaxHzWhichShowsTheEffectiveBound)
{
    // A user bound below the Nyquist one, to show it is kept while the switch is on and comes back
    // when it is turned off.
    spectrum.maxFreq = 18000.0f;
    std::vector<bool> told;
    std::function<void (bool)> callback = [&told] (bool on) { told.push_back (on); };
    // The callback is passed by pointer; told collects each value the page reports for the Nyquist
    // switch.
    SpectrumTab tab (spectrum, host.parameters, &callback);

    EXPECT_FALSE (tab.maxHzSlider.isEnabled());
    // With the switch on, the disabled slider shows the Nyquist bound, not the stored 18000.
    EXPECT_EQ (tab.maxHzSlider.getValue(), 24000.0);

    tab.minHzSlider.setValue (40.0, juce::sendNotificationSync);
    EXPECT_EQ (spectrum.minFreq, 40.0f);
    EXPECT_EQ (spectrum.maxFreq, 18000.0f);   // the stored user bound survives

    click (tab.nyquistToggle);
    EXPECT_FALSE (spectrum.followNyquist);
    EXPECT_TRUE (tab.maxHzSlider.isEnabled());
    EXPECT_EQ (tab.maxHzSlider.getValue(), 18000.0);
    // Turning the switch off reports false once and puts the stored 18000 back on the now enabled
    // slider.
    EXPECT_EQ (told, std::vector<bool> { false });

    tab.maxHzSlider.setValue (12000.0, juce::sendNotificationSync);
    EXPECT_EQ (spectrum.maxFreq, 12000.0f);

    // At 384 kHz the bound is shown clamped into the slider's range.
    spectrum.sampleRate = 384000.0f;
    // Switching back on shows the Nyquist bound again: half of 384000 is 192000, above the
    // slider's top of 96000, so 96000 is shown.
    click (tab.nyquistToggle);
    EXPECT_EQ (tab.maxHzSlider.getValue(), 96000.0);

    // Crossed level sliders go to the spectrum as they are; the spectrum keeps its top above.
    tab.minDbSlider.setValue (-20.0, juce::sendNotificationSync);
    // Maximum set below the minimum.
    tab.maxDbSlider.setValue (-24.0, juce::sendNotificationSync);
    EXPECT_EQ (spectrum.minDb, -20.0f);
    // The spectrum lifts its top to 1 dB above the minimum, -19, while both sliders keep -20 and
    // -24 as entered.
    EXPECT_EQ (spectrum.maxDb, -19.0f);
    EXPECT_EQ (tab.minDbSlider.getValue(), -20.0);
    EXPECT_EQ (tab.maxDbSlider.getValue(), -24.0);
}

TEST_F (PreferenceTabsTest, AnalyzerResetAndTransientLength)
{
    std::vector<bool> told;
    std::function<void (bool)> callback = [&told] (bool on) { told.push_back (on); };
    SpectrumTab tab (spectrum, host.parameters, &callback);

    // Reset reports the switch as on and sets the transient length to 2 ms on slider and
    // parameter, while a double-click on the slider goes to 1 ms.
    tab.resetToDefaults();
    EXPECT_EQ (told, std::vector<bool> { true });   // even though it was already on
    EXPECT_NEAR (host.transientMs(), 2.0f, 1.0e-4f);
    EXPECT_NEAR (tab.transientSlider.getValue(), 2.0, 1.0e-6);
    EXPECT_NEAR (tab.transientSlider.getDoubleClickReturnValue(), 1.0, 1.0e-6);
    EXPECT_EQ (tab.transientSlider.getTextFromValue (2.0), "2.0 ms");
}

// Typed into the slider's text box: a text that names no length leaves the slider and the
// parameter where they were; a number still sets them, limited to the range.
TEST_F (PreferenceTabsTest, TransientLengthTextThatNamesNoValueChangesNothing)
{
    // Built with a null callback, which this page accepts.
    SpectrumTab tab (spectrum, host.parameters, nullptr);
    juce::Label* box = nullptr;
    // The slider's editable text box is its Label child; the last one found is used.
    for (auto* child : tab.transientSlider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;
    ASSERT_NE (box, nullptr);

    // Cases run in order and each expects the value the ones before left: "4 ms" sets 4, the texts
    // naming no number keep it, "2.5" sets 2.5 and "-6" is raised to the lower limit of 0.1.
    const std::pair<const char*, float> cases[] = {
        { "4 ms", 4.0f }, { "abc", 4.0f }, { "", 4.0f }, { " ", 4.0f }, { "nan", 4.0f }, { "inf", 4.0f }, { "-", 4.0f },
        { "2.5", 2.5f }, { "-6", 0.1f },
    };
    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE (juce::String ("\"") + text + "\"");
        // Setting the label's text with a synchronous notification makes the slider read it as if
        // typed.
        box->setText (text, juce::sendNotificationSync);
        EXPECT_NEAR (tab.transientSlider.getValue(), expected, 1.0e-6);
        EXPECT_NEAR (host.transientMs(), expected, 1.0e-4f);
    }
}

//==============================================================================
TEST_F (PreferenceTabsTest, DisplaySelectorMappings)
{
    struct UiScale { float stored; juce::String shown; };
    // Stored scales show as one of the listed steps: 1.3 shows as 125%, 0.6 as 50%, and NaN falls
    // back to 100%.
    const UiScale scales[] { { 1.3f, "125%" }, { 0.6f, "50%" }, { std::numeric_limits<float>::quiet_NaN(), "100%" },
                             { 2.0f, "200%" }, { 1.5f, "150%" }, { 0.75f, "75%" }, { 1.0f, "100%" } };

    for (const auto& row : scales)
    {
        {
            // The settings handle ends with the inner block, before the tab below reads the value.
            ScopedSettings settings;
            settings->setValue ("uiScale", static_cast<double> (row.stored));
        }
        // A new tab for each row, since the stored scale is written before each one is built.
        LookTab tab (spectrum, &scope, nullptr, nullptr, nullptr, nullptr, {});
        EXPECT_EQ (tab.uiScaleBox.getText(), row.shown) << row.stored;
    }

    {
        ScopedSettings settings;
        settings->removeValue ("uiScale");
    }
    // A missing key also reads as 100%.
    LookTab missing (spectrum, &scope, nullptr, nullptr, nullptr, nullptr, {});
    EXPECT_EQ (missing.uiScaleBox.getText(), "100%");

    struct Text { float scale; juce::String shown; };
    // Text scales 1.3 and 1.0 show as stored, while 1.2 shows as 115%.
    for (const auto& row : { Text { 1.2f, "115%" }, Text { 1.3f, "130%" }, Text { 1.0f, "100%" } })
    {
        setTextScale (row.scale);
        LookTab tab (spectrum, &scope, nullptr, nullptr, nullptr, nullptr, {});
        EXPECT_EQ (tab.textSizeBox.getText(), row.shown) << row.scale;
    }

    // Ids convert to values and back for every theme, UI scale and fill mode; an unknown theme id
    // 7 gives theme 2 and an unknown fill mode 9 gives id 1.
    for (int theme : { 0, 1, 2 })
        EXPECT_EQ (LookTab::themeForId (LookTab::idForTheme (theme)), theme);
    EXPECT_EQ (LookTab::themeForId (7), 2);

    for (int id = 1; id <= 6; ++id)
        EXPECT_EQ (LookTab::idForUiScale (LookTab::uiScaleForId (id)), id);

    for (int mode : { 0, 1, 2 })
        EXPECT_EQ (LookTab::fillModeForId (LookTab::idForFillMode (mode)), mode);
    EXPECT_EQ (LookTab::idForFillMode (9), 1);
}

TEST_F (PreferenceTabsTest, DisplayChangesApplyAndWriteAtOnce)
{
    setTheme (0);
    std::vector<std::string> order;
    std::function<void (float)> onUi = [&] (float s) { order.push_back ("ui " + juce::String (s).toStdString()); };
    std::function<void (float)> onText = [&] (float s) { order.push_back ("text " + juce::String (s).toStdString()); };
    std::function<void (bool)> onHints = [&] (bool on) { order.push_back (on ? "hints on" : "hints off"); };
    std::function<void (bool)> onPiano = [&] (bool on) { order.push_back (on ? "piano on" : "piano off"); };
    // Each handler appends to order, so the reset's calls can be checked in sequence.
    LookTab tab (spectrum, &scope, &onUi, &onText, &onHints, &onPiano, [&] { order.push_back ("theme"); });

    // Brightness reaches the spectrum, the scope and the settings file in the one call.
    tab.brightnessSlider.setValue (1.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (spectrum.brightness, 1.5f);
    EXPECT_FLOAT_EQ (scope.getBrightness(), 1.5f);
    EXPECT_NEAR (stored ("displayBrightness").getDoubleValue(), 1.5, 1.0e-6);

    click (tab.splitScopeToggle);
    EXPECT_TRUE (scope.isSplitView());
    EXPECT_EQ (stored ("splitView"), "1");

    click (tab.dbCursorToggle);
    EXPECT_FALSE (scope.isDbCursor());
    EXPECT_EQ (stored ("scopeDbCursor"), "0");

    click (tab.pianoKeysToggle);
    EXPECT_EQ (stored ("pianoKeyboard"), "1");
    EXPECT_EQ (order.back(), "piano on");

    // Fill id 2 is mode 1; it reaches the spectrum but no key is written.
    tab.fillBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (spectrum.fillMode, 1);
    EXPECT_FALSE (hasKey ("fillMode"));   // stored by the window's Save

    // Reset: theme handler, then UI scale, then text scale, in that order.
    order.clear();
    tab.resetToDefaults();
    // The theme handler comes first, then both scales at 1, then hints on and piano off.
    EXPECT_EQ (order, (std::vector<std::string> { "theme", "ui 1", "text 1", "hints on", "piano off" }));
    EXPECT_EQ (Theme::index, 2);
    // Reset leaves theme 2 and removes the stored theme key rather than writing it.
    EXPECT_FALSE (hasKey ("uiTheme"));
    EXPECT_FALSE (scope.isSplitView());
    EXPECT_TRUE (scope.isDbCursor());
    EXPECT_FLOAT_EQ (scope.getBrightness(), 1.0f);
    EXPECT_EQ (stored ("uiScale").getDoubleValue(), 1.0);
    EXPECT_EQ (stored ("bandHints"), "1");
}

TEST_F (PreferenceTabsTest, DisplayWithoutOscilloscopeReadsAndWritesTheKeys)
{
    {
        ScopedSettings settings;
        settings->setValue ("splitView", true);
        settings->setValue ("scopeDbCursor", false);
    }

    // With no oscilloscope, the toggles read their state from the settings keys and write it back
    // there.
    LookTab tab (spectrum, nullptr, nullptr, nullptr, nullptr, nullptr, {});
    EXPECT_TRUE (tab.splitScopeToggle.getToggleState());
    EXPECT_FALSE (tab.dbCursorToggle.getToggleState());

    click (tab.splitScopeToggle);
    EXPECT_EQ (stored ("splitView"), "0");
    // revert writes back the value the key held when the tab opened.
    tab.revert();
    EXPECT_EQ (stored ("splitView"), "1");
    EXPECT_TRUE (tab.splitScopeToggle.getToggleState());
}

//==============================================================================
TEST_F (PreferenceTabsTest, SystemOpensWithoutWritingAndResetAlwaysTells)
{
    std::vector<bool> told;
    std::function<void (bool)> callback = [&told] (bool on) { told.push_back (on); };
    SystemTab tab (&callback);

    // Opening shows consent off (id 1) and high DPI as id 2 and creates no settings file.
    EXPECT_EQ (tab.analyticsBox.getSelectedId(), 1);
    EXPECT_EQ (tab.highDpiBox.getSelectedId(), 2);
    EXPECT_FALSE (ScopedSettings::getSettingsFile().existsAsFile());

    tab.analyticsBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (loadAnalyticsConsent());
    // Consent is written at once, and revert leaves it as written.
    tab.revert();
    EXPECT_TRUE (loadAnalyticsConsent());

    // Reset turns consent off and high DPI on and reports true once, even though nothing else told
    // the callback before.
    tab.resetToDefaults();
    EXPECT_FALSE (loadAnalyticsConsent());
    EXPECT_TRUE (loadHighDpiSpectrum());
    EXPECT_EQ (told, std::vector<bool> { true });
    EXPECT_EQ (tab.analyticsBox.getSelectedId(), 1);

    // At text scale 1.3 the label column grows from 120 to 120 × 1.3 = 156, pushing the boxes
    // right; the first card is two 30-high rows with 4 between plus 16 of insets, 80, and the
    // second box starts at 8 + 30 + 4 = 42.
    setTextScale (1.3f);
    tab.applyTheme();
    tab.setSize (596, 464);
    EXPECT_EQ (tab.sections.front(), juce::Rectangle<int> (0, 0, 596, 80));
    EXPECT_EQ (tab.analyticsBox.getBounds(), juce::Rectangle<int> (8 + 156, 8, 580 - 156, 30));
    EXPECT_EQ (tab.highDpiBox.getY(), 42);
}

//==============================================================================
TEST_F (PreferenceTabsTest, KeyCodeLabels)
{
    struct Row { int code; juce::String label; };
    const Row rows[] {
        { 8, "Bksp" }, { 9, "Tab" }, { 13, "Return" }, { 32, "Space" }, { 33, "!" }, { 'A', "A" }, { '1', "1" },
        { 126, "~" }, { juce::KeyPress::leftKey, "Left" }, { juce::KeyPress::upKey, "Up" },
        { juce::KeyPress::rightKey, "Right" }, { juce::KeyPress::downKey, "Down" }, { juce::KeyPress::deleteKey, "Del" },
        { juce::KeyPress::F1Key, "F1" }, { juce::KeyPress::F12Key, "F12" }, { juce::KeyPress::homeKey, "home" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (keyCodeToLabel (row.code), row.label) << row.code;
}

TEST_F (PreferenceTabsTest, KeysCaptureFoldsConflictsColourAndEscapeKeeps)
{
    KeysTab tab;
    tab.applyTheme();
    // The colour a key button has when it shares its key with no other row.
    const auto idle = juce::Colour (Theme::panelBackground).brighter (0.15f);
    auto colourOf = [&tab] (int row) { return tab.rows[(size_t) row].button.findColour (juce::TextButton::buttonColourId); };

    for (int row = 0; row < KeysTab::numActions; ++row)
    {
        if (row != KeysTab::unnamedAction)
        {
            EXPECT_EQ (colourOf (row), idle) << row;
        }
    }

    // Row 12's button is never added to the page.
    EXPECT_EQ (tab.rows[12].button.getParentComponent(), nullptr);

    // A lower-case letter is stored upper case; the same key on two rows colours both.
    EXPECT_TRUE (tab.onKeyCaptured (4, juce::KeyPress ('r')));
    EXPECT_EQ (tab.keyCodes[4], 'R');
    EXPECT_EQ (tab.rows[4].button.getButtonText(), "R");
    EXPECT_EQ (colourOf (4), juce::Colour (KeysTab::conflictColour));
    EXPECT_EQ (colourOf (2), juce::Colour (KeysTab::conflictColour));

    // Modifiers are dropped; changing one row clears both.
    EXPECT_TRUE (tab.onKeyCaptured (4, juce::KeyPress ('z', juce::ModifierKeys::shiftModifier, 'Z')));
    EXPECT_EQ (tab.keyCodes[4], 'Z');
    EXPECT_EQ (colourOf (4), idle);
    EXPECT_EQ (colourOf (2), idle);

    // Escape keeps the old code.
    EXPECT_TRUE (tab.onKeyCaptured (4, juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (tab.keyCodes[4], 'Z');
    EXPECT_EQ (tab.rows[4].button.getButtonText(), "Z");

    // Row 12 (code 0) never conflicts, even with another row set to 0.
    tab.keyCodes[18] = 0;
    // Code 0 on row 18 matches row 12 yet marks no conflict.
    tab.refreshConflicts();
    EXPECT_EQ (colourOf (18), idle);

    // Without a keyboard layer a click arms nothing.
    tab.beginCapture (3);
    // No capture starts: captureIndex stays -1 and the button still shows G.
    EXPECT_EQ (tab.captureIndex, -1);
    EXPECT_EQ (tab.rows[3].button.getButtonText(), "G");
}

TEST_F (PreferenceTabsTest, KeysResetWritesDefaultsAndTheSwitch)
{
    KeysTab tab;
    // Id 1 turns shortcuts off, and that is written at once.
    tab.shortcutsBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FALSE (loadKeyboardShortcutsEnabled());

    tab.keyCodes[0] = 'Q';
    // Reset turns shortcuts back on and writes the default codes; row 6 stores 9, which its button
    // shows as Tab, and row 12 stores 0.
    tab.resetToDefaults();
    EXPECT_TRUE (loadKeyboardShortcutsEnabled());
    EXPECT_EQ (tab.keyCodes[0], '1');
    EXPECT_EQ (stored ("keyRemap_6"), "9");
    EXPECT_EQ (stored ("keyRemap_12"), "0");
    EXPECT_EQ (tab.rows[6].button.getButtonText(), "Tab");
}

TEST_F (PreferenceTabsTest, KeysLayoutKeepsTheButtonRowClear)
{
    KeysTab tab;
    tab.setSize (596, 464);
    ASSERT_EQ (tab.sections.size(), 2u);
    // Two cards: the switch row, 30 + 16 = 46 high, then the list 8 below it at 54, running to
    // 426, with the viewport inset 8 inside it.
    EXPECT_EQ (tab.sections[0], juce::Rectangle<int> (0, 0, 596, 46));
    EXPECT_EQ (tab.shortcutsLabel.getBounds(), juce::Rectangle<int> (8, 8, 120, 30));
    EXPECT_EQ (tab.shortcutsBox.getBounds(), juce::Rectangle<int> (128, 8, 460, 30));
    EXPECT_EQ (tab.sections[1], juce::Rectangle<int> (0, 54, 596, 372));
    EXPECT_EQ (tab.viewport.getBounds(), juce::Rectangle<int> (8, 62, 580, 356));
    // 608 is 18 slots of 34 less the last 4 of gap; row 12 takes no slot, so row 18 sits in slot
    // 17 at 578.
    EXPECT_EQ (tab.listContent.getHeight(), 608);
    EXPECT_EQ (tab.rows[18].button.getY(), 17 * 34);

    setTextScale (1.3f);
    tab.resized();
    // At 1.3 the switch label grows to 156 while the row labels keep 120.
    EXPECT_EQ (tab.shortcutsLabel.getWidth(), 156);
    EXPECT_EQ (tab.rows[0].label.getWidth(), 120);
}
