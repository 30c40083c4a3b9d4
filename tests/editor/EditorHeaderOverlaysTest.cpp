// The header and its overlays in the real editor: snapshot, about panel, hidden game and the
// performance readout, driven through the editor's window.

#include "ShellTestSupport.h"

#include "editor/AboutPanel.h"
#include "editor/HeaderMenus.h"

namespace
{
    using K = juce::KeyPress;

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
            editor->header->handleHelpMenuResult (HeaderMenuIds::about);    // the item the user picks
            uitest::pumpMessages (50);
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
    const auto scaled = home.home().getChildFile ("Pictures/Tessaron/Tessaron-20261213-140600.png");
    ASSERT_TRUE (scaled.existsAsFile());
    const auto scaledImage = decode (scaled);
    EXPECT_EQ (scaledImage.getWidth(), 2200);
    EXPECT_EQ (scaledImage.getHeight(), 1260);
    uitest::savePng (scaledImage, "editor-snapshot");

    // The success hint goes after 2.5 seconds.
    EXPECT_EQ (hint(), "Saved to Pictures/Tessaron");
    uitest::pumpMessages (3000, [this] { return hint() != "Saved to Pictures/Tessaron"; });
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
    press (K (K::escapeKey, juce::ModifierKeys::shiftModifier, 0));
    uitest::pumpMessages (50);
    ASSERT_NE (about(), nullptr);
    EXPECT_TRUE (about()->isVisible());
    EXPECT_TRUE (press (K (K::escapeKey)));
    uitest::pumpMessages (100, [&] { return about() == nullptr; });
    EXPECT_EQ (about(), nullptr);
    EXPECT_EQ (e.getBackdrop(), nullptr);

    // The refusal hint stays until the next snapshot request.
    EXPECT_EQ (hint(), "Close the panel first");

    // Return closes it too.
    openAboutFromTheHelpMenu();
    ASSERT_NE (about(), nullptr);
    about()->grabKeyboardFocus();
    EXPECT_TRUE (press (K (K::returnKey)));
    uitest::pumpMessages (100, [&] { return about() == nullptr; });
    EXPECT_EQ (about(), nullptr);

    // Escape with the focus elsewhere in the editor reaches the panel's close too.
    openAboutFromTheHelpMenu();
    ASSERT_NE (about(), nullptr);
    e.grabKeyboardFocus();
    EXPECT_TRUE (press (K (K::escapeKey)));
    uitest::pumpMessages (100, [&] { return about() == nullptr; });
    EXPECT_EQ (about(), nullptr);

    // A click on the SNAPSHOT pill lands on the backdrop: the panel closes, nothing is saved.
    openAboutFromTheHelpMenu();
    ASSERT_NE (about(), nullptr);
    clickCentre (e.header->getSnapshotButton());
    EXPECT_FALSE (about() != nullptr && about()->isVisible());
    uitest::pumpMessages (100, [&] { return about() == nullptr; });
    EXPECT_EQ (about(), nullptr);
    EXPECT_TRUE (snapshots().isEmpty());
    EXPECT_TRUE (launched.isEmpty());
    EXPECT_EQ (hint(), "Close the panel first");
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
    EXPECT_TRUE (press (K (K::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    uitest::pumpMessages (50);
    EXPECT_EQ (e.getViewMode(), 0);
    EXPECT_TRUE (snapshots().isEmpty());
    ASSERT_NE (e.getGameOverlay(), nullptr);

    e.takeSnapshot();
    EXPECT_EQ (hint(), "Close the panel first");

    // Escape on the editor closes it.
    EXPECT_TRUE (press (K (K::escapeKey)));
    uitest::pumpMessages (100, [&] { return e.getGameOverlay() == nullptr; });
    EXPECT_EQ (e.getGameOverlay(), nullptr);
    EXPECT_TRUE (e.hasKeyboardFocus (false));

    // Escape on the game itself closes it.
    clickLogoLetter();
    ASSERT_NE (e.getGameOverlay(), nullptr);
    EXPECT_TRUE (press (K (K::escapeKey)));
    uitest::pumpMessages (100, [&] { return e.getGameOverlay() == nullptr; });
    EXPECT_EQ (e.getGameOverlay(), nullptr);

    // The game covers the logo, so the second letter click comes through the header's callback.
    clickLogoLetter();
    ASSERT_NE (e.getGameOverlay(), nullptr);
    e.header->getLogo().onLetterClicked();
    uitest::pumpMessages (100, [&] { return e.getGameOverlay() == nullptr; });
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
    uitest::pumpMessages (300);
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

// The header's "Save Preset..." in the editor: the dialog saves, the pill drops its mark.
TEST_F (EditorHeaderOverlays, SavePresetFromTheHeaderWritesTheFileAndClearsTheMark)
{
    auto& e = openOnScreen();
    processor->parameters.getParameter ("gain")->setValueNotifyingHost (0.3f);
    e.timerCallback();
    ASSERT_EQ (e.header->getPresetButton().getButtonText(), "Init*");

    e.header->handlePresetMenuResult (HeaderMenuIds::savePreset, {});
    uitest::pumpMessages (300, [] { return juce::Component::getCurrentlyModalComponent() != nullptr; });
    auto* dialog = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "");
    dialog->getTextEditor ("name")->setText ("Bus Check");
    dialog->exitModalState (1);
    uitest::pumpMessages (100);

    EXPECT_TRUE (home.configHome().getChildFile ("OrvelAudio/Tessaron/Presets/Bus Check.xml").existsAsFile());
    EXPECT_EQ (e.header->getPresetButton().getButtonText(), "Bus Check");
    e.timerCallback();
    EXPECT_EQ (e.header->getPresetButton().getButtonText(), "Bus Check");
}
