/*
 * Tests the header bar's help and preset menus, its pill layout, update badge, click and logo
 * callbacks and hover hints, plus the standalone audio-settings opener. Menus are flattened by
 * rowsOf and textsOf into plain rows, so a whole menu can be compared against one expected list.
 * Each fixture builds a 1076×40 header under theme 0. Its settings opener counts calls, and its
 * calibration opener fails the test if it is ever called.
 */
#include "support/ComponentTestSupport.h"

#include "editor/HeaderBar.h"
#include "editor/HeaderMenus.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

namespace
{
    // One top-level popup item reduced to the fields the tests compare: its text, its id and its
    // enabled, ticked and separator flags.
    struct MenuRow
    {
        juce::String text;
        int id;
        bool enabled, ticked, separator;
    };

    // Walks the items in menu order with the iterator's default, which does not descend into
    // submenus; separators are kept as rows.
    std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuRow> rows;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            rows.push_back ({ item.text, item.itemID, item.isEnabled, item.isTicked, item.isSeparator });
        }
        return rows;
    }

    // Separators become "---", so an expected list also shows where each separator sits.
    juce::StringArray textsOf (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;
        for (const auto& row : rowsOf (menu))
            texts.add (row.separator ? "---" : row.text);
        return texts;
    }

    struct HeaderBarTest : ::testing::Test
    {
        HeaderBarTest()
        {
            setTheme (0);
            // At this width the rightmost pill, 28 px wide, lands at x 1048 (1076 − 28), as the
            // layout test expects.
            header.setBounds (0, 0, 1076, 40);
        }

        uitest::ThemeGuard guard;
        int settingsOpened = 0;
        // The first callback is the settings opener and the second is the calibration opener;
        // FAIL() makes any call to the second a test failure.
        HeaderBar header { [this] { ++settingsOpened; }, [] { FAIL() << "the calibration opener is never used"; } };
    };
}

TEST_F (HeaderBarTest, HelpMenuHasThreeItemsInThePlugInAndAudioSettingsInTheStandalone)
{
    // Without an audio-settings callback the menu has four rows; setting one adds a separator and
    // "Audio Settings...".
    EXPECT_EQ (textsOf (header.createHelpMenu()),
               juce::StringArray ({ "About Tessaron", "Check for Updates", "---", "Manual" }));

    header.onAudioSettingsRequested = [] {};
    EXPECT_EQ (textsOf (header.createHelpMenu()),
               juce::StringArray ({ "About Tessaron", "Check for Updates", "---", "Manual", "---", "Audio Settings..." }));

    // Ids skip separators: rows 0, 1, 3 and 5 carry ids 1 to 4.
    const auto rows = rowsOf (header.createHelpMenu());
    EXPECT_EQ (rows[0].id, 1);
    EXPECT_EQ (rows[1].id, 2);
    EXPECT_EQ (rows[3].id, 3);
    EXPECT_EQ (rows[5].id, 4);
}

TEST_F (HeaderBarTest, EachHelpChoiceFiresItsCallbackAndBothUpdateTextsOpenTheDownloadPage)
{
    std::vector<juce::String> calls;
    header.onAboutRequested = [&] { calls.push_back ("about"); };
    header.onDownloadPageRequested = [&] { calls.push_back ("download"); };
    header.onManualRequested = [&] { calls.push_back ("manual"); };

    // Ids 0, 4 and 99 must fire none of the three callbacks, and 4 must not fail with no
    // audio-settings handler set, so only 1, 2 and 3 add to the calls.
    for (int id : { 0, 1, 2, 3, 4, 99 })
        header.handleHelpMenuResult (id);

    header.setUpdateStatus (true, "1.4.0");
    // With an update cached, id 2 is relabelled but still opens the download page, giving the
    // fourth call.
    header.handleHelpMenuResult (2);
    EXPECT_EQ (calls, (std::vector<juce::String> { "about", "download", "manual", "download" }));
}

TEST_F (HeaderBarTest, CachedUpdateRelabelsTheEntryAndDrawsTheBadge)
{
    // The badge centre is sampled before any update, and it must not yet be within 8 of the accent
    // green.
    const auto badge = header.getBadgeBounds().getCentre().toInt();
    const juce::Colour green (Theme::accentGreen);
    EXPECT_FALSE (uitest::near (uitest::render (header).getPixelAt (badge.x, badge.y), green, 8));

    header.setUpdateStatus (true, "1.4.0");
    EXPECT_TRUE (header.isUpdateAvailable());
    EXPECT_EQ (textsOf (header.createHelpMenu())[1], "Update available: 1.4.0");

    const auto image = uitest::render (header);
    EXPECT_TRUE (uitest::near (image.getPixelAt (badge.x, badge.y), green, 8));
    uitest::savePng (image, "header-update", 2);

    const auto help = header.getHelpButton().getBounds();
    // The badge is anchored to the help pill: with the help pill at (1048, 6, 28, 28) it sits at x
    // 1068, y 8.
    EXPECT_FLOAT_EQ (header.getBadgeBounds().getX(), (float) help.getRight() - 8.0f);
    EXPECT_FLOAT_EQ (header.getBadgeBounds().getY(), (float) help.getY() + 2.0f);

    // Clearing the status restores the original label.
    header.setUpdateStatus (false, {});
    EXPECT_EQ (textsOf (header.createHelpMenu())[1], "Check for Updates");
}

TEST_F (HeaderBarTest, PillsSitFlushRightAndTheLogoTakesTheRest)
{
    const auto help = header.getHelpButton().getBounds();
    const auto settings = header.getSettingsButton().getBounds();
    const auto snapshot = header.getSnapshotButton().getBounds();
    const auto preset = header.getPresetButton().getBounds();

    // Pills are 28 px square with 8 px gaps from the right edge: 1048 − 8 − 28 = 1012, then 1012 −
    // 8 − 28 = 976.
    EXPECT_EQ (help, juce::Rectangle<int> (1048, 6, 28, 28));
    EXPECT_EQ (settings, juce::Rectangle<int> (1012, 6, 28, 28));
    EXPECT_EQ (snapshot, juce::Rectangle<int> (976, 6, 28, 28));
    // The preset pill keeps 12 px from the snapshot pill and takes its ideal width; the logo fills
    // from x 0 up to the preset pill.
    EXPECT_EQ (preset.getRight(), snapshot.getX() - 12);
    EXPECT_EQ (preset.getWidth(), header.getPresetButton().getIdealWidth());
    EXPECT_EQ (header.getLogo().getRight(), preset.getX());
    EXPECT_EQ (header.getLogo().getX(), 0);

    auto image = uitest::render (header);
    uitest::savePng (image, "header", 2);
}

TEST_F (HeaderBarTest, ClicksReachSnapshotAndTheSettingsOpener)
{
    int snapshots = 0;
    header.onSnapshotRequested = [&] { ++snapshots; };

    header.getSnapshotButton().triggerClick();
    header.getSettingsButton().triggerClick();
    // triggerClick posts its click as a message, so the counts only change once messages are
    // pumped.
    uitest::waitFor ([&] { return snapshots > 0 && settingsOpened > 0; });

    EXPECT_EQ (snapshots, 1);
    EXPECT_EQ (settingsOpened, 1);
}

TEST_F (HeaderBarTest, LogoRelaysItsTwoCallbacks)
{
    int letters = 0;
    std::vector<bool> animations;
    header.onLogoLetterClicked = [&] { ++letters; };
    header.onLogoAnimationToggled = [&] (bool on) { animations.push_back (on); };

    // The logo's callbacks are called directly; the test checks that the header forwards each one
    // unchanged.
    header.getLogo().onLetterClicked();
    header.getLogo().onAnimationToggled (true);
    EXPECT_EQ (letters, 1);
    EXPECT_EQ (animations, std::vector<bool> { true });
}

TEST_F (HeaderBarTest, HoverHintsFollowThePillUnderTheMouse)
{
    HintManager hints;
    hints.defaultContent = { "HOVER", "To see tooltips" };
    header.setHintManager (&hints);

    // Events are made at (2, 2) inside a child and sent to the header's own handlers, which pick
    // the hint by the event's component.
    const auto enter = [&] (juce::Component& c) { header.mouseEnter (uitest::mouseEvent (c, { 2.0f, 2.0f })); };
    const auto leave = [&] (juce::Component& c) { header.mouseExit (uitest::mouseEvent (c, { 2.0f, 2.0f })); };

    enter (header.getSnapshotButton());
    EXPECT_EQ (hints.getTop().gesture, "CLICK | KEY E");
    EXPECT_EQ (hints.getTop().text, "Save a PNG of this view");

    leave (header.getSnapshotButton());
    enter (header.getSettingsButton());
    EXPECT_EQ (hints.getTop().text, "Analyzer settings");

    enter (header.getPresetButton());
    EXPECT_EQ (hints.getTop().text, "Preset menu");
    enter (header.getHelpButton());
    EXPECT_EQ (hints.getTop().text, "Help menu");

    // The logo pushes no hint, so the help menu's hint stays on top.
    enter (header.getLogo());
    EXPECT_EQ (hints.getTop().text, "Help menu") << "the logo has no hint";

    leave (header.getHelpButton());
    EXPECT_EQ (hints.getTop().text, "To see tooltips");
}

// The preset menu lists "Init", a separator, then the saved presets with ids from 100, another
// separator, "Save Preset..." (id 50) and "Delete" (id 51). Delete is disabled while "Init" is
// current, and the current preset is ticked only when unmodified.
TEST (HeaderMenus, PresetMenuRows)
{
    using Rows = juce::StringArray;
    EXPECT_EQ (textsOf (buildPresetMenu ({}, "Init", false)),
               Rows ({ "Init", "---", "Save Preset...", "Delete \"Init\"" }));

    const auto initRows = rowsOf (buildPresetMenu ({}, "Init", false));
    EXPECT_FALSE (initRows.back().enabled);
    EXPECT_EQ (initRows.back().id, 51);
    EXPECT_EQ (initRows[2].id, 50);

    juce::Array<PresetManager::PresetInfo> list;
    list.add ({ "Bright", "/p/Bright.xml" });
    list.add ({ "Warm", "/p/Warm.xml" });
    EXPECT_EQ (textsOf (buildPresetMenu (list, "Warm", false)),
               Rows ({ "Init", "---", "Bright", "Warm", "---", "Save Preset...", "Delete \"Warm\"" }));

    auto rows = rowsOf (buildPresetMenu (list, "Warm", false));
    EXPECT_EQ (rows[2].id, 100);
    EXPECT_EQ (rows[3].id, 101);
    EXPECT_FALSE (rows[2].ticked);
    EXPECT_TRUE (rows[3].ticked);
    EXPECT_TRUE (rows.back().enabled);

    rows = rowsOf (buildPresetMenu (list, "Warm", true));
    EXPECT_FALSE (rows[3].ticked) << "no tick while modified";
}

#include "editor/StandaloneAudioSettings.h"

TEST (StandaloneAudioSettings, OutsideTheStandaloneProgramNothingOpens)
{
    // Inside the test program this reports that no audio-settings window opened.
    EXPECT_FALSE (showStandaloneAudioSettings());
}
