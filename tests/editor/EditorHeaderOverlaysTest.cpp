// The header and its overlays in the real editor: snapshot, about panel, hidden game and the
// performance readout, driven through the editor's window.

#include "ShellTestSupport.h"

#include "editor/AboutPanel.h"
#include "editor/HeaderMenus.h"
#include "editor/KeyAction.h"
#include "preferences/PreferencePanel.h"

namespace
{
    using Key = juce::KeyPress;

    struct EditorHeaderOverlays : OnScreenEditor
    {
        void SetUp() override
        {
            if (! uitest::hasDisplay())
                GTEST_SKIP() << "needs a display";
            home.home().getChildFile ("Pictures").createDirectory();
        }

        AboutPanel* about() const
        {
            return dynamic_cast<AboutPanel*> (editor->getOverlay (TessaronAudioProcessorEditor::Overlay::about));
        }

        void openAboutFromTheHelpMenu()
        {
            clickCentre (editor->header->getHelpButton());
            juce::PopupMenu::dismissAllActiveMenus();
            uitest::waitFor ([] { return ! uitest::temporaryWindowShows(); });
            editor->header->handleHelpMenuResult (HeaderMenuIds::about);    // the item the user picks
        }

        /** "Save Preset..." chosen in the preset menu; the dialog once it shows. */
        juce::AlertWindow* openSaveDialog()
        {
            editor->header->handlePresetMenuResult (HeaderMenuIds::savePreset, {});
            uitest::waitFor ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; });
            return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        }

        /** Text typed through a window, as X11 delivers it: letters as lower-case keys. */
        static void type (juce::Component& window, const juce::String& text)
        {
            for (auto c : text)
            {
                const auto upper = juce::CharacterFunctions::isUpperCase (c);
                window.getPeer()->handleKeyPress (Key ((int) juce::CharacterFunctions::toLowerCase (c),
                                                     upper ? juce::ModifierKeys::shiftModifier : 0, c));
            }
        }

        void clickLogoLetter()
        {
            auto& logo = editor->header->getLogo();
            clickAt (logo, logo.getLetterArea().getCentre());
        }
    };

    juce::Image decode (const juce::File& file)
    {
        juce::FileInputStream in (file);
        return juce::PNGImageFormat().decodeImage (in);
    }
}

TEST_F (EditorHeaderOverlays, HeaderSitsOnTopWithItsPillsFlushRight)
{
    auto& e = openOnScreen();
    auto& header = *e.header;

    EXPECT_TRUE (header.isShowing());
    EXPECT_EQ (header.getBounds(), juce::Rectangle<int> (12, 0, 1076, 40));
    EXPECT_EQ (header.getHelpButton().getRight(), header.getWidth());
    EXPECT_EQ (header.getHelpButton().getX() - header.getSettingsButton().getRight(), 8);
    EXPECT_EQ (header.getSettingsButton().getX() - header.getSnapshotButton().getRight(), 8);
    EXPECT_LT (header.getPresetButton().getRight(), header.getSnapshotButton().getX());
    EXPECT_EQ (header.getLogo().getX(), 0);
    EXPECT_EQ (header.getLogo().getRight(), header.getPresetButton().getX());
    EXPECT_EQ (header.getPresetButton().getButtonText(), "Init");

    // The preset pill follows a parameter change within one tick.
    processor->parameters.getParameter ("gain")->setValueNotifyingHost (0.2f);
    e.timerCallback();
    EXPECT_EQ (header.getPresetButton().getButtonText(), "Init*");
    EXPECT_EQ (header.getHelpButton().getRight(), header.getWidth());

    // The plug-in's help menu has no audio settings.
    EXPECT_FALSE ((bool) header.onAudioSettingsRequested);

    uitest::savePng (e.createComponentSnapshot ({ 0, 0, e.getWidth(), 48 }), "editor-header", 2);
}

// The header's pills are push buttons: once a click's action is over, each looks as before.
TEST_F (EditorHeaderOverlays, NoHeaderPillStaysLitAfterItsAction)
{
    auto& e = openOnScreen();
    auto& header = *e.header;

    const auto finishMenu = []
    {
        ASSERT_TRUE (uitest::waitFor (uitest::temporaryWindowShows));
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (uitest::waitFor ([] { return ! uitest::temporaryWindowShows(); }));
    };

    struct Case
    {
        PillButton& pill;
        std::function<void()> finish;
    };

    const Case cases[] = {
        { header.getPresetButton(), finishMenu },
        { header.getSnapshotButton(), [&] { ASSERT_TRUE (uitest::waitFor ([&] { return snapshots().size() == 1; })); } },
        { header.getSettingsButton(), [&]
          {
              ASSERT_NE (e.getPreferencePanel(), nullptr);
              e.getPreferencePanel()->cancelAndClose();
              ASSERT_TRUE (uitest::waitFor ([&] { return e.getPreferencePanel() == nullptr; }));
          } },
        { header.getHelpButton(), finishMenu },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pill.getName().toStdString());
        const auto restAway = [&] { mouseAt (header.getLogo(), { 2.0f, 2.0f }, {}, juce::Time::currentTimeMillis()); };

        restAway();
        const auto before = uitest::render (c.pill);
        clickCentre (c.pill);
        c.finish();
        restAway();

        EXPECT_FALSE (c.pill.getToggleState());
        const auto after = uitest::render (c.pill);
        EXPECT_TRUE (uitest::samePixels (before, after));
        if (! uitest::samePixels (before, after))
            uitest::savePng (after, "header-pill-after-" + c.pill.getName(), 4);
    }
}

TEST_F (EditorHeaderOverlays, StandaloneOffersAudioSettings)
{
    auto& e = openOnScreen (juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_TRUE ((bool) e.header->onAudioSettingsRequested);
}

TEST_F (EditorHeaderOverlays, SnapshotButtonAndKeyWriteTwiceTheContentWithTheCaption)
{
    auto& e = openOnScreen();
    e.snapshotAction.writer.clock = [] { return juce::Time (2026, 11, 13, 14, 5, 9, 0, true); };

    clickCentre (e.header->getSnapshotButton());
    ASSERT_EQ (snapshots().size(), 1);
    const auto first = snapshots()[0];
    EXPECT_EQ (first.getFileName(), "Tessaron-20261213-140509.png");
    EXPECT_EQ (hint(), "Saved to Pictures/Tessaron");
    ASSERT_EQ (launched.size(), 1);
    EXPECT_TRUE (launched[0].endsWith (first.getParentDirectory().getFullPathName())) << launched[0];

    const auto image = decode (first);
    EXPECT_EQ (image.getFormat(), juce::Image::RGB);
    EXPECT_EQ (image.getWidth(), 2200);
    EXPECT_EQ (image.getHeight(), 1260);

    // E in the same second: a second file beside the first.
    EXPECT_TRUE (press ('e'));
    ASSERT_EQ (snapshots().size(), 2);
    EXPECT_EQ (hint(), "Saved to Pictures/Tessaron");

    // At a larger UI scale the picture keeps the content's own size.
    e.setUiScale (1.5f);
    e.snapshotAction.writer.clock = [] { return juce::Time (2026, 11, 13, 14, 6, 0, 0, true); };
    EXPECT_TRUE (press ('E'));
    EXPECT_EQ (hint(), "Saved to Pictures/Tessaron");
    const auto scaled = home.home().getChildFile ("Pictures/Tessaron/Tessaron-20261213-140600.png");
    ASSERT_TRUE (scaled.existsAsFile());
    const auto scaledImage = decode (scaled);
    EXPECT_EQ (scaledImage.getWidth(), 2200);
    EXPECT_EQ (scaledImage.getHeight(), 1260);
    uitest::savePng (scaledImage, "editor-snapshot");

    // The success hint goes after 2.5 seconds.
    uitest::waitFor ([this] { return hint() != "Saved to Pictures/Tessaron"; });
    EXPECT_NE (hint(), "Saved to Pictures/Tessaron");
}

TEST_F (EditorHeaderOverlays, AboutPanelRefusesSnapshotsAndClosesOnEscapeReturnAndBackdrop)
{
    auto& e = openOnScreen();

    openAboutFromTheHelpMenu();
    ASSERT_NE (about(), nullptr);
    EXPECT_TRUE (about()->isShowing());
    EXPECT_EQ (about()->getBounds(), juce::Rectangle<int> (370, 150, 360, 300));
    // Other programs' windows on a shared display can move the focus meanwhile.
    if (e.getPeer()->isFocused())
    {
        EXPECT_TRUE (about()->hasKeyboardFocus (true));
    }
    uitest::savePng (e.createComponentSnapshot (e.getLocalBounds()), "editor-about");

    // E with the panel open: refused, nothing written.
    EXPECT_TRUE (press ('e'));
    EXPECT_EQ (hint(), "Close the panel first");
    EXPECT_EQ (e.hintBar.getHint().gesture, "KEY E");
    EXPECT_TRUE (snapshots().isEmpty());

    // Shift+Escape leaves it; Escape closes it.
    about()->grabKeyboardFocus();
    press (Key (Key::escapeKey, juce::ModifierKeys::shiftModifier, 0));
    uitest::pumpMessages (50);
    ASSERT_NE (about(), nullptr);
    EXPECT_TRUE (about()->isVisible());
    EXPECT_TRUE (press (Key (Key::escapeKey)));
    uitest::waitFor ([&] { return about() == nullptr; });
    EXPECT_EQ (about(), nullptr);
    EXPECT_EQ (e.getBackdrop(), nullptr);

    // The refusal hint stays until the next snapshot request.
    EXPECT_EQ (hint(), "Close the panel first");

    // Return closes it too.
    openAboutFromTheHelpMenu();
    ASSERT_NE (about(), nullptr);
    about()->grabKeyboardFocus();
    EXPECT_TRUE (press (Key (Key::returnKey)));
    uitest::waitFor ([&] { return about() == nullptr; });
    EXPECT_EQ (about(), nullptr);

    // Escape with the focus elsewhere in the editor reaches the panel's close too.
    openAboutFromTheHelpMenu();
    ASSERT_NE (about(), nullptr);
    e.grabKeyboardFocus();
    EXPECT_TRUE (press (Key (Key::escapeKey)));
    uitest::waitFor ([&] { return about() == nullptr; });
    EXPECT_EQ (about(), nullptr);

    // A click on the SNAPSHOT pill lands on the backdrop: the panel closes, nothing is saved.
    openAboutFromTheHelpMenu();
    ASSERT_NE (about(), nullptr);
    clickCentre (e.header->getSnapshotButton());
    EXPECT_FALSE (about() != nullptr && about()->isVisible());
    uitest::waitFor ([&] { return about() == nullptr; });
    EXPECT_EQ (about(), nullptr);
    EXPECT_TRUE (snapshots().isEmpty());
    EXPECT_TRUE (launched.isEmpty());
    EXPECT_EQ (hint(), "Close the panel first");
}

// Return and Escape close the panel wherever the focus is, before the key of an action:
// a focused button would take Return as its click, Hold the key given to it. Other keys
// keep reaching their actions under the panel.
TEST_F (EditorHeaderOverlays, ReturnAndEscapeCloseTheAboutPanelWhereverTheFocusIs)
{
    writeSettings ({ { "siteBaseUrl", "https://www.example.org" } });
    auto& e = openOnScreen (juce::AudioProcessor::wrapperType_Standalone);
    auto& hold = e.footer.holdButton;

    using Target = std::function<juce::Component& (AboutPanel&)>;
    const std::vector<std::pair<const char*, Target>> targets {
        { "panel", [] (AboutPanel& panel) -> juce::Component& { return panel; } },
        { "Close pill", [] (AboutPanel& panel) -> juce::Component& { return panel.getCloseButton(); } },
        { "link", [] (AboutPanel& panel) -> juce::Component& { return panel.getLink(); } },
        { "help pill", [&] (AboutPanel&) -> juce::Component& { return e.header->getHelpButton(); } },
        { "HOLD pill", [&] (AboutPanel&) -> juce::Component& { return hold; } },
        { "editor", [&] (AboutPanel&) -> juce::Component& { return e; } },
    };

    for (const auto holdKey : { (int) 'H', Key::returnKey })
    {
        e.controller.keyCodes[(size_t) KeyAction::hold] = holdKey;

        for (const auto& [name, target] : targets)
            for (const auto key : { Key::returnKey, Key::escapeKey })
            {
                SCOPED_TRACE (std::string (name) + (key == Key::returnKey ? ", Return" : ", Escape")
                              + (holdKey == Key::returnKey ? ", Return given to Hold" : ""));
                openAboutFromTheHelpMenu();
                ASSERT_NE (about(), nullptr);
                auto& focused = target (*about());
                ASSERT_TRUE (focused.isShowing());
                ASSERT_TRUE (uitest::focusAndWait (focused));

                EXPECT_TRUE (press (Key (key)));
                EXPECT_TRUE (uitest::waitFor ([&] { return about() == nullptr; })) << "the panel stayed";
                EXPECT_FALSE (hold.getToggleState()) << "Hold toggled";
                EXPECT_FALSE (uitest::temporaryWindowShows()) << "a menu opened";
                EXPECT_TRUE (launched.isEmpty()) << "the link opened its page";
                launched.clear();
                juce::PopupMenu::dismissAllActiveMenus();
                if (hold.getToggleState())
                    uitest::clickAndWait (hold);
            }
    }

    // Return given to Hold and the panel closed, Return is Hold's again.
    EXPECT_TRUE (press (Key (Key::returnKey)));
    EXPECT_TRUE (hold.getToggleState());

    // A key of another action still acts under the open panel, which stays.
    openAboutFromTheHelpMenu();
    ASSERT_NE (about(), nullptr);
    EXPECT_TRUE (press ('v'));
    EXPECT_EQ (e.getViewMode(), 1);
    EXPECT_TRUE (about() != nullptr && about()->isVisible());
}

TEST_F (EditorHeaderOverlays, LogoLetterOpensTheGameWhichSwallowsKeysAndClosesOnEscape)
{
    auto& e = openOnScreen();

    clickLogoLetter();
    auto* game = e.getGameOverlay();
    ASSERT_NE (game, nullptr);
    EXPECT_TRUE (game->isShowing());
    EXPECT_EQ (game->getBounds(), e.getContentRoot().getLocalBounds());
    game->pollKeys = [] { return SpaceInvadersOverlay::Game::Keys {}; };
    uitest::pumpMessages (200);
    uitest::savePng (e.createComponentSnapshot (e.getLocalBounds()), "editor-game");

    // No snapshot while it is open, and no key reaches the shortcuts, wherever the focus is.
    EXPECT_TRUE (press ('v'));
    e.grabKeyboardFocus();
    EXPECT_TRUE (press ('v'));
    EXPECT_TRUE (press ('e'));
    EXPECT_TRUE (press (Key (Key::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    uitest::pumpMessages (50);
    EXPECT_EQ (e.getViewMode(), 0);
    EXPECT_TRUE (snapshots().isEmpty());
    ASSERT_NE (e.getGameOverlay(), nullptr);

    e.takeSnapshot();
    EXPECT_EQ (hint(), "Close the panel first");

    // Escape on the editor closes it.
    EXPECT_TRUE (press (Key (Key::escapeKey)));
    uitest::waitFor ([&] { return e.getGameOverlay() == nullptr; });
    EXPECT_EQ (e.getGameOverlay(), nullptr);
    EXPECT_TRUE (e.hasKeyboardFocus (false));

    // Escape on the game itself closes it.
    clickLogoLetter();
    ASSERT_NE (e.getGameOverlay(), nullptr);
    EXPECT_TRUE (press (Key (Key::escapeKey)));
    uitest::waitFor ([&] { return e.getGameOverlay() == nullptr; });
    EXPECT_EQ (e.getGameOverlay(), nullptr);

    // The game covers the logo, so the second letter click comes through the header's callback.
    clickLogoLetter();
    ASSERT_NE (e.getGameOverlay(), nullptr);
    e.header->getLogo().onLetterClicked();
    uitest::waitFor ([&] { return e.getGameOverlay() == nullptr; });
    EXPECT_EQ (e.getGameOverlay(), nullptr);
}

TEST_F (EditorHeaderOverlays, PShowsAndHidesThePerformanceReadout)
{
    auto& e = openOnScreen();
    EXPECT_FALSE (e.performanceDisplay.isVisible());
    EXPECT_EQ (e.performanceDisplay.stats, &processor->cpuStats);

    EXPECT_TRUE (press ('p'));
    EXPECT_TRUE (e.isPerformanceVisible());
    EXPECT_TRUE (e.performanceDisplay.isShowing());
    EXPECT_EQ (e.performanceDisplay.getBounds(), juce::Rectangle<int> (2, 2, 210, 178));
    uitest::waitFor ([&] { return e.performanceDisplay.getLines()[2].startsWith ("CPU: "); });    // its first tick
    EXPECT_TRUE (e.performanceDisplay.getLines()[2].startsWith ("CPU: "));
    uitest::savePng (e.createComponentSnapshot (e.getLocalBounds()), "editor-performance");

    EXPECT_TRUE (press ('P'));
    EXPECT_FALSE (e.performanceDisplay.isVisible());
}

// Close messages posted just before the editor goes find nothing to do.
TEST_F (EditorHeaderOverlays, CloseMessagesAfterTheEditorIsGoneDoNothing)
{
    openOnScreen();
    openAboutFromTheHelpMenu();
    ASSERT_NE (about(), nullptr);
    about()->onClose();
    editor->removeFromDesktop();
    editor.reset();
    uitest::pumpMessages (100);

    openOnScreen();
    clickLogoLetter();
    ASSERT_NE (editor->getGameOverlay(), nullptr);
    editor->getGameOverlay()->onClose();
    editor->header->getLogo().onLetterClicked();
    editor->removeFromDesktop();
    editor.reset();
    uitest::pumpMessages (100);
    SUCCEED();
}

// The header's "Save Preset..." in the editor: typing goes into the name at once, Return
// saves and the pill drops its mark; then the keys are the editor's again.
TEST_F (EditorHeaderOverlays, SavePresetTakesTypingAtOnceAndHandsTheKeysBack)
{
    auto& e = openOnScreen (juce::AudioProcessor::wrapperType_Standalone);
    processor->parameters.getParameter ("gain")->setValueNotifyingHost (0.3f);
    e.timerCallback();
    ASSERT_EQ (e.header->getPresetButton().getButtonText(), "Init*");

    auto* dialog = openSaveDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "");
    auto* field = dialog->getTextEditor ("name");
    ASSERT_TRUE (uitest::waitFor ([&] { return field->hasKeyboardFocus (false); }));

    type (*dialog, "Mix B");
    EXPECT_EQ (field->getText(), "Mix B");
    uitest::savePng (uitest::render (*dialog), "save-preset-typed", 2);
    EXPECT_TRUE (dialog->getPeer()->handleKeyPress (Key (Key::returnKey)));

    const auto file = home.configHome().getChildFile ("OrvelAudio/Tessaron/Presets/Mix B.xml");
    EXPECT_TRUE (uitest::waitFor ([&] { return file.existsAsFile(); }));
    EXPECT_EQ (e.header->getPresetButton().getButtonText(), "Mix B");
    e.timerCallback();
    EXPECT_EQ (e.header->getPresetButton().getButtonText(), "Mix B");

    ASSERT_TRUE (uitest::waitFor ([&] { return juce::Component::getCurrentlyModalComponent() == nullptr && e.hasKeyboardFocus (true); }));
    EXPECT_TRUE (press ('v'));
    EXPECT_EQ (e.getViewMode(), 1);

    // Saved again: the name opens selected, and what is typed replaces it.
    auto* again = openSaveDialog();
    ASSERT_NE (again, nullptr);
    auto* name = again->getTextEditor ("name");
    ASSERT_TRUE (uitest::waitFor ([&] { return name->hasKeyboardFocus (false); }));
    EXPECT_EQ (name->getHighlightedRegion(), juce::Range<int> (0, 5));
    type (*again, "C");
    EXPECT_EQ (name->getText(), "C");
    EXPECT_TRUE (again->getPeer()->handleKeyPress (Key (Key::escapeKey)));
}

// The Delete confirmation opens over the editor where the Save dialog does, not centred on the
// header strip, where it rose above the window over its title bar.
TEST_F (EditorHeaderOverlays, DeleteConfirmationOpensOverTheEditorAsTheSaveDialogDoes)
{
    auto& e = openOnScreen (juce::AudioProcessor::wrapperType_Standalone);
    e.setTopLeftPosition (200, 150);
    ASSERT_TRUE (e.presetManager.savePreset ("P"));
    e.header->refreshPresetName();

    auto* save = openSaveDialog();
    ASSERT_NE (save, nullptr);
    const auto saveCentre = save->getScreenBounds().getCentre();
    EXPECT_TRUE (save->getPeer()->handleKeyPress (Key (Key::escapeKey)));
    ASSERT_TRUE (uitest::waitFor ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));

    e.header->handlePresetMenuResult (HeaderMenuIds::deletePreset, {});
    ASSERT_TRUE (uitest::waitFor ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }));
    auto* confirm = juce::Component::getCurrentlyModalComponent();
    const auto bounds = confirm->getScreenBounds();
    EXPECT_TRUE (e.getScreenBounds().contains (bounds)) << bounds.toString() << " over " << e.getScreenBounds().toString();
    EXPECT_LE (bounds.getCentre().getDistanceFrom (saveCentre), 2) << bounds.getCentre().toString() << " against " << saveCentre.toString();

    confirm->exitModalState (0);
    uitest::waitFor ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
    EXPECT_TRUE (home.configHome().getChildFile ("OrvelAudio/Tessaron/Presets/P.xml").existsAsFile());
}

// 200% needs 2200 x 1200: on the test's 1920 x 1080 display it is not offered, and the hint
// over the selector tells why.
TEST_F (EditorHeaderOverlays, OffersOnlyTheUiScalesThatFitTheDisplay)
{
    auto& e = openOnScreen (juce::AudioProcessor::wrapperType_Standalone);
    e.togglePreferences();
    auto* window = e.getPreferencePanel();
    ASSERT_NE (window, nullptr);
    clickCentre (*window->tabButtons[3]);    // "Display"
    auto& box = window->lookTab.uiScaleBox;
    ASSERT_TRUE (box.isShowing());

    for (int id = 1; id <= 6; ++id)
        EXPECT_EQ (box.isItemEnabled (id), id != 6) << box.getItemText (id - 1);

    mouseAt (box, box.getLocalBounds().getCentre().toFloat(), {}, juce::Time::currentTimeMillis());
    EXPECT_TRUE (hint().startsWith ("200%: too large for this display")) << hint();
    EXPECT_EQ (e.hintBar.getHint().gesture, "HOVER");

    window->cancelAndClose();
}

// In a host the focus handed back is no click: the keys stay the host's.
TEST_F (EditorHeaderOverlays, InAHostTheFocusHandedBackAfterSavePresetEngagesNothing)
{
    auto& e = openOnScreen (juce::AudioProcessor::wrapperType_VST3);
    auto* dialog = openSaveDialog();
    ASSERT_NE (dialog, nullptr);
    auto* field = dialog->getTextEditor ("name");
    ASSERT_TRUE (uitest::waitFor ([&] { return field->hasKeyboardFocus (false); }));
    EXPECT_TRUE (dialog->getPeer()->handleKeyPress (Key (Key::escapeKey)));

    ASSERT_TRUE (uitest::waitFor ([&] { return juce::Component::getCurrentlyModalComponent() == nullptr && e.hasKeyboardFocus (true); }));
    EXPECT_FALSE (e.keyboardEngagement.isEngaged());
    EXPECT_FALSE (press ('v'));
    EXPECT_EQ (e.getViewMode(), 0);
    EXPECT_TRUE (home.configHome().getChildFile ("OrvelAudio/Tessaron/Presets").findChildFiles (juce::File::findFiles, false).isEmpty());
}
