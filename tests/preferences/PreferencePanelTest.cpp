/*
 * Tests PreferencePanel, the tabbed preferences window with Save, Cancel and Reset. The tests use
 * the fixture's makePanel, spectrum, host, stored settings and events log. Tab pages apply their
 * changes at once. Save writes the settings and closes, reporting through onSaved. Cancel restores
 * what each tab captured at opening and closes. Reset writes defaults and stays open on the same
 * tab. Once the panel is closing, further button clicks and cancelAndClose change nothing. Owner
 * callbacks can be bound after construction, and unbound ones are skipped.
 */
#include "PreferencesFixture.h"

#include "ui/SettingsAccessors.h"
#include "ui/Theme.h"

namespace
{
    struct PreferencePanelTest : PreferencesFixture {};

    /** Closes as the editor does: records it and nothing more (the editor deletes later). */
    void bindClose (PreferencePanel& panel, int& closes)
    {
        // closes is held by reference, so it must outlive the panel. Each test keeps both as
        // locals.
        panel.onClose = [&closes] { ++closes; };
    }

    void clickButton (juce::Button& button)
    {
        uitest::clickAndWait (button);
    }
}

TEST_F (PreferencePanelTest, LayoutAt620By550)
{
    auto panel = makePanel();

    // makePanel gives 620 by 550. 8 px margins leave a 596 px wide area, and pages sit at y 78
    // with a height of 464, ending at 542.
    EXPECT_EQ (panel->spectrumTab.getBounds(), juce::Rectangle<int> (8, 78, 596, 464));
    for (auto* tab : panel->tabs)
        EXPECT_EQ (tab->getBounds(), juce::Rectangle<int> (8, 78, 596, 464));

    // The button row sits at y 512. Save is 74 wide at 128, Cancel 4 px after it at 206, and Reset
    // fills from 284 to 604, the right margin.
    EXPECT_EQ (panel->saveButton.getBounds(), juce::Rectangle<int> (128, 512, 74, 30));
    EXPECT_EQ (panel->cancelButton.getBounds(), juce::Rectangle<int> (206, 512, 74, 30));
    EXPECT_EQ (panel->resetButton.getBounds(), juce::Rectangle<int> (284, 512, 320, 30));

    // Tab row at y 42, ideal widths, gaps of (A - S) / 6 clamped to 4..8, centred in A.
    int sum = 0;
    for (auto& b : panel->tabButtons)
        sum += b->getIdealWidth();

    ASSERT_LE (sum + 24, 596);
    // Six gaps, so seven buttons. If the ideal widths summed to 500, the gap would be 96 / 6 = 16,
    // clamped to 8, and the row would start at 8 + (596 - 48 - 500) / 2 = 32.
    const auto gap = std::clamp ((596 - sum) / 6, 4, 8);
    int x = 8 + (596 - 6 * gap - sum) / 2;

    for (auto& b : panel->tabButtons)
    {
        EXPECT_EQ (b->getBounds(), juce::Rectangle<int> (x, 42, b->getIdealWidth(), 28)) << b->getButtonText();
        x += b->getIdealWidth() + gap;
    }
}

TEST_F (PreferencePanelTest, NarrowWindowSharesTheTabRowEqually)
{
    auto panel = makePanel();

    for (int width : { 300, 120, 16, 0 })
    {
        panel->setSize (width, 550);
        // When the row no longer fits, A is the inner width less 8 more and each button gets (A -
        // 24) / 7, with 4 px gaps. For width 300: 284 - 8 = 276, so each is 36. For widths 16 and
        // 0, A and each are 0.
        const auto A = std::max (width - 16, 0) - std::min (8, std::max (width - 16, 0));
        const auto each = std::max ((A - 24) / 7, 0);

        int x = 8;
        for (auto& b : panel->tabButtons)
        {
            EXPECT_EQ (b->getX(), x) << width;
            EXPECT_EQ (b->getWidth(), each) << width;
            x += each + 4;
        }

        for (auto* button : { &panel->saveButton, &panel->cancelButton, &panel->resetButton })
        {
            EXPECT_GE (button->getWidth(), 0);
            // No button may end past the area, even when that area is empty.
            EXPECT_LE (button->getRight(), std::max (8 + A, 8)) << width;
        }
    }

    panel->setSize (620, 20);   // shorter than the margins: nothing negative
    for (auto* tab : panel->tabs)
        EXPECT_GE (tab->getHeight(), 0);
}

TEST_F (PreferencePanelTest, OpensOnAnalyzerAndTabButtonsSwitchPages)
{
    auto panel = makePanel();
    // A new panel opens on tab 0 with only its page visible. Index 3 is lookTab.
    EXPECT_EQ (panel->getCurrentTab(), 0);
    EXPECT_TRUE (panel->spectrumTab.isVisible());
    EXPECT_TRUE (panel->tabButtons[0]->getToggleState());

    for (int i = 1; i < PreferencePanel::numTabs; ++i)
        EXPECT_FALSE (panel->tabs[(size_t) i]->isVisible());

    clickButton (*panel->tabButtons[3]);
    EXPECT_EQ (panel->getCurrentTab(), 3);
    EXPECT_TRUE (panel->lookTab.isVisible());
    EXPECT_FALSE (panel->spectrumTab.isVisible());
    EXPECT_TRUE (panel->tabButtons[3]->getToggleState());
    EXPECT_FALSE (panel->tabButtons[0]->getToggleState());
}

TEST_F (PreferencePanelTest, SaveWritesThemeSpectrumAndKeysThenCloses)
{
    auto panel = makePanel();
    int closes = 0;
    bindClose (*panel, closes);
    panel->onSaved = [this] { events.push_back ("saved"); };

    panel->lookTab.themeBox.setSelectedId (3, juce::sendNotificationSync);   // Light
    panel->spectrumTab.minDbSlider.setValue (-70.0);
    // The code is edited straight on the tab's array. Save must carry it into the stored remaps.
    panel->keysTab.keyCodes[4] = 'Q';

    clickButton (panel->saveButton);

    EXPECT_EQ (closes, 1);
    EXPECT_EQ (events.back(), "saved");
    EXPECT_EQ (stored ("uiTheme"), "1");
    EXPECT_EQ (stored ("minDb").getDoubleValue(), -70.0);
    // followNyquist is written even though it was never touched.
    EXPECT_TRUE (hasKey ("followNyquist"));

    int codes[numKeyRemapSlots] {};
    loadKeyRemaps (codes);
    EXPECT_EQ (codes[4], 'Q');
    // Every remap slot is written, not only the edited one.
    for (int slot = 0; slot < numKeyRemapSlots; ++slot)
        EXPECT_TRUE (hasKey (("keyRemap_" + juce::String (slot)).toRawUTF8())) << slot;
    EXPECT_EQ (stored ("keyRemap_12"), "0");
}

TEST_F (PreferencePanelTest, CancelRestoresWhatTheTabsCapturedAndWritesNoTheme)
{
    setTheme (0);
    spectrum.setLevelRange (-80.0f, 0.0f);
    auto panel = makePanel();
    int closes = 0;
    bindClose (*panel, closes);
    std::vector<bool> nyquist;
    panel->onFollowNyquistChanged = [&nyquist] (bool on) { nyquist.push_back (on); };

    panel->lookTab.themeBox.setSelectedId (3, juce::sendNotificationSync);
    // The theme is applied before any Save: Theme::index already reads 1.
    EXPECT_EQ (Theme::index, 1);
    panel->lookTab.fillBox.setSelectedId (3, juce::sendNotificationSync);
    panel->spectrumTab.minDbSlider.setValue (-100.0);
    panel->spectrumTab.scaleBox.setSelectedId (2, juce::sendNotificationSync);
    uitest::clickAndWait (panel->spectrumTab.interpolationToggle);
    panel->spectrumTab.transientSlider.setValue (5.0);    // told asynchronously
    // The transient length reaches the host later, so the test waits for it before pressing
    // Cancel.
    uitest::waitFor ([&] { return std::abs (host.transientMs() - 5.0f) < 1.0e-4f; });
    EXPECT_NEAR (host.transientMs(), 5.0f, 1.0e-4f);

    clickButton (panel->cancelButton);

    EXPECT_EQ (closes, 1);
    EXPECT_EQ (Theme::index, 0);
    EXPECT_EQ (spectrum.fillMode, 0);
    EXPECT_FLOAT_EQ (spectrum.minDb, -80.0f);
    EXPECT_EQ (spectrum.frequencyScale, 0);
    EXPECT_FALSE (spectrum.interpolation);
    EXPECT_NEAR (host.transientMs(), 1.0f, 1.0e-4f);
    EXPECT_EQ (nyquist, std::vector<bool> { true });   // the opening state, told even though unchanged
    // Cancel writes no theme and no minDb keys.
    EXPECT_FALSE (hasKey ("uiTheme"));
    EXPECT_FALSE (hasKey ("minDb"));
    // The layout keys are written back with their opening values.
    EXPECT_TRUE (hasKey ("splitView"));
    EXPECT_TRUE (hasKey ("scopeDbCursor"));
    EXPECT_TRUE (hasKey ("splitSpectrum"));
}

TEST_F (PreferencePanelTest, ResetWritesDefaultsAndKeepsTheWindowOpenOnItsTab)
{
    setTheme (1);
    spectrum.setLevelRange (-60.0f, -6.0f);
    spectrum.followNyquist = false;
    auto panel = makePanel();
    int closes = 0;
    bindClose (*panel, closes);
    clickButton (*panel->tabButtons[5]);

    clickButton (panel->resetButton);

    // Reset neither closes nor changes the tab. The theme goes to index 2, and every default, from
    // key remaps to analytics consent, is stored.
    EXPECT_EQ (closes, 0);
    EXPECT_FALSE (panel->isClosing());
    EXPECT_EQ (panel->getCurrentTab(), 5);
    EXPECT_EQ (Theme::index, 2);
    EXPECT_EQ (stored ("uiTheme"), "2");
    EXPECT_EQ (stored ("minDb").getDoubleValue(), -90.0);
    EXPECT_EQ (stored ("maxDb").getDoubleValue(), 3.0);
    EXPECT_TRUE (spectrum.followNyquist);
    EXPECT_NEAR (host.transientMs(), 2.0f, 1.0e-4f);
    EXPECT_EQ (stored ("keyRemap_0"), "49");
    EXPECT_EQ (stored ("analyticsConsent"), "0");

    // Reset then Cancel: the tabs revert on screen, what Reset wrote stays.
    clickButton (panel->cancelButton);
    EXPECT_EQ (closes, 1);
    // Cancel brings back the values captured at opening on screen, theme 1 and floor -60, while
    // Reset's stored values stay.
    EXPECT_EQ (Theme::index, 1);
    EXPECT_FLOAT_EQ (spectrum.minDb, -60.0f);
    EXPECT_EQ (stored ("uiTheme"), "2");
    EXPECT_EQ (stored ("minDb").getDoubleValue(), -90.0);
}

// After Save the window stays in the editor's slot until a posted message deletes it; an Escape,
// a SETTINGS press or the About opener in that time must not revert what was just saved.
TEST_F (PreferencePanelTest, NothingRunsOnceTheWindowIsClosing)
{
    setTheme (0);
    auto panel = makePanel();
    int closes = 0;
    bindClose (*panel, closes);

    panel->lookTab.themeBox.setSelectedId (3, juce::sendNotificationSync);            // Light
    uitest::clickAndWait (panel->lookTab.splitSpectrumToggle);    // "Split Spectrum" on, written at once
    ASSERT_TRUE (spectrum.splitSpectrum);

    clickButton (panel->saveButton);
    ASSERT_EQ (closes, 1);
    EXPECT_TRUE (panel->isClosing());

    // Reads every stored property as one description, so any write after Save, even of an
    // unrelated key, changes the comparison.
    const auto snapshot = [] {
        ScopedSettings settings;
        return settings->getAllProperties().getDescription();
    };
    const auto savedFile = snapshot();

    panel->cancelAndClose();          // Escape, SETTINGS again, the About opener
    clickButton (panel->cancelButton);
    clickButton (panel->resetButton);
    clickButton (panel->saveButton);

    // None of the four later actions closes again or changes the theme, the split toggle, the
    // stored file or the host's transient.
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (Theme::index, 1);
    EXPECT_TRUE (spectrum.splitSpectrum);
    EXPECT_EQ (stored ("uiTheme"), "1");
    EXPECT_EQ (stored ("splitSpectrum"), "1");
    EXPECT_EQ (snapshot(), savedFile);
    EXPECT_NEAR (host.transientMs(), 1.0f, 1.0e-4f);

    // The next window starts afresh on "Analyzer".
    panel.reset();
    auto next = makePanel();
    EXPECT_FALSE (next->isClosing());
    EXPECT_EQ (next->getCurrentTab(), 0);
    EXPECT_EQ (next->lookTab.themeBox.getSelectedId(), 3);
}

TEST_F (PreferencePanelTest, CallbacksBoundAfterConstructionAreSeenAndUnboundOnesSkipped)
{
    auto panel = makePanel();

    // Nothing bound: every change still applies and writes.
    uitest::clickAndWait (panel->lookTab.bandHintsToggle);
    panel->systemTab.highDpiBox.setSelectedId (1, juce::sendNotificationSync);
    // With nothing bound, the hints toggle still stores "0" and high-DPI box id 1 stores "0".
    EXPECT_EQ (stored ("bandHints"), "0");
    EXPECT_EQ (stored ("highDpiSpectrum"), "0");

    std::vector<std::string> seen;
    panel->onBandHintsChanged = [&seen] (bool on) { seen.push_back (on ? "hints on" : "hints off"); };
    panel->onHighDpiChanged = [&seen] (bool on) { seen.push_back (on ? "dpi on" : "dpi off"); };
    panel->onFollowNyquistChanged = [&seen] (bool on) { seen.push_back (on ? "nyquist on" : "nyquist off"); };
    panel->onUiScaleChanged = [&seen] (float s) { seen.push_back ("scale " + juce::String (s).toStdString()); };

    uitest::clickAndWait (panel->lookTab.bandHintsToggle);
    panel->systemTab.highDpiBox.setSelectedId (2, juce::sendNotificationSync);
    uitest::clickAndWait (panel->spectrumTab.nyquistToggle);
    panel->lookTab.uiScaleBox.setSelectedId (4, juce::sendNotificationSync);

    // The calls are sorted so the check does not depend on their order. uiScaleBox id 4 reports a
    // scale of 1.25.
    std::sort (seen.begin(), seen.end());
    EXPECT_EQ (seen, (std::vector<std::string> { "dpi on", "hints on", "nyquist off", "scale 1.25" }));
}

TEST_F (PreferencePanelTest, ThemeChangeReThemesTabsAndTheOwnerButKeepsButtonAccents)
{
    setTheme (0);
    auto panel = makePanel();
    const auto accent = panel->saveButton.accent;
    events.clear();

    panel->lookTab.themeBox.setSelectedId (3, juce::sendNotificationSync);
    // The owner hears exactly one "theme" event, and labels take the new brightText, while the
    // buttons keep the accent they were built with.
    EXPECT_EQ (events, std::vector<std::string> { "theme" });
    EXPECT_EQ (panel->lookTab.themeLabel.findColour (juce::Label::textColourId), juce::Colour (Theme::brightText));
    EXPECT_EQ (panel->saveButton.accent, accent);

    // Text size: the scale is set before the handler runs, then the owner hears it.
    std::vector<std::string> order;
    float fontSeen = 0.0f;
    panel->onTextScaleChanged = [&] (float) { order.push_back ("text"); };
    events.clear();
    panel->lookTab.textSizeBox.setSelectedId (3, juce::sendNotificationSync);
    fontSeen = panel->lookTab.themeLabel.getFont().getHeight();
    EXPECT_FLOAT_EQ (Theme::textScale, 1.3f);
    // Box id 3 sets a text scale of 1.3, so a 14 px label font becomes 18.2. The owner also logs
    // one "theme" event before onTextScaleChanged fires.
    EXPECT_NEAR (fontSeen, 14.0f * 1.3f, 0.01f);
    EXPECT_EQ (events, std::vector<std::string> { "theme" });
    EXPECT_EQ (order, std::vector<std::string> { "text" });
    EXPECT_NEAR (stored ("textScale").getDoubleValue(), 1.3, 1.0e-6);

    setTextScale (1.15f);
    panel->refreshTextScale();
    // refreshTextScale lets the box follow a scale changed elsewhere: 1.15 selects id 2.
    EXPECT_EQ (panel->lookTab.textSizeBox.getSelectedId(), 2);
}

// Over the real spectrum view: what the pages change reaches it, Cancel takes it back, Save stores it.
TEST_F (PreferencePanelTest, OverTheRealSpectrum)
{
    // spectrumView fills two constructor arguments, so page changes land on the real view.
    PreferencePanel panel (spectrumView, host.parameters, spectrumView, &scope, {});
    panel.setSize (620, 550);
    // The floor is taken before any change so Cancel's restore can be checked against it.
    const auto openingFloor = spectrumView.getMinDb();

    panel.spectrumTab.minDbSlider.setValue (-66.0, juce::sendNotificationSync);
    panel.lookTab.fillBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (spectrumView.getMinDb(), -66.0f);
    // Fill box id 3 gives fill mode 2.
    EXPECT_EQ (spectrumView.getFillMode(), 2);

    panel.cancelAndClose();
    EXPECT_FLOAT_EQ (spectrumView.getMinDb(), openingFloor);
    EXPECT_EQ (spectrumView.getFillMode(), 0);

    // A second panel over the same view: Save stores maxDb -6 and leaves this panel closing.
    PreferencePanel second (spectrumView, host.parameters, spectrumView, &scope, {});
    second.spectrumTab.maxDbSlider.setValue (-6.0, juce::sendNotificationSync);
    uitest::clickAndWait (second.saveButton);
    EXPECT_EQ (stored ("maxDb").getDoubleValue(), -6.0);
    EXPECT_TRUE (second.isClosing());
}
