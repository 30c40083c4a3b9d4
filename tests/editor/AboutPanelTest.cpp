/*
 * Drives AboutPanel, built with a version string and a site address at 360 x 300, through
 * keyboard, mouse, layout and rendering checks. The fixture counts onClose calls and swaps the
 * panel launcher's start for a recorder, so following the link records the command instead of
 * starting a process. Separate tests cover font growth under a larger text scale, a full-window
 * backdrop that catches outside clicks, and WebPages building its addresses from the site setting.
 */
#include "support/ComponentTestSupport.h"
#include "support/TempHome.h"

#include "../services/ServiceTestSettings.h"

#include "editor/AboutPanel.h"
#include "editor/HeaderBar.h"
#include "editor/WebPages.h"
#include "ui/PanelBackdrop.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

namespace
{
    struct AboutPanelTest : ::testing::Test
    {
        AboutPanelTest()
        {
            setTheme (0);
            panel.setBounds (0, 0, 360, 300);
            panel.onClose = [this] { ++closes; };
            // Returning true reports the launch as successful.
            panel.launcher.start = [this] (const juce::StringArray& command) { launched.add (command.joinIntoString (" ")); return true; };
        }

        uitest::ThemeGuard guard;
        AboutPanel panel { "Version 1.3.2", "https://www.example.org/" };
        int closes = 0;
        juce::StringArray launched;
    };
}

TEST_F (AboutPanelTest, EscapeAndReturnCloseButNotWithModifiers)
{
    using K = juce::KeyPress;
    // Escape and Return close the panel and report the key as handled.
    EXPECT_TRUE (panel.keyPressed (K (K::escapeKey)));
    EXPECT_TRUE (panel.keyPressed (K (K::returnKey)));
    EXPECT_EQ (closes, 2);

    // With a modifier held, or for any other key, the panel returns false and leaves the key for
    // others.
    EXPECT_FALSE (panel.keyPressed (K (K::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (panel.keyPressed (K (K::returnKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE (panel.keyPressed (K (K::escapeKey, juce::ModifierKeys::altModifier, 0)));
    EXPECT_FALSE (panel.keyPressed (K ('a')));
    EXPECT_EQ (closes, 2);

    panel.getCloseButton().triggerClick();
    // triggerClick delivers the click asynchronously, so the count is checked only after messages
    // have run.
    uitest::waitFor ([this] { return closes == 3; });
    EXPECT_EQ (closes, 3);
}

TEST_F (AboutPanelTest, RowsSitWhereTheLayoutPutsThem)
{
    // These fixed positions hold for the 360 x 300 bounds the fixture sets.
    EXPECT_EQ (panel.getLabel (0).getBounds(), juce::Rectangle<int> (12, 98, 336, 28));
    EXPECT_EQ (panel.getLabel (1).getY(), 126);
    EXPECT_EQ (panel.getLabel (2).getY(), 146);
    EXPECT_EQ (panel.getDividerBounds(), juce::Rectangle<int> (32, 176, 296, 1));
    EXPECT_EQ (panel.getLink().getY(), 189);
    EXPECT_EQ (panel.getLabel (3).getY(), 213);
    EXPECT_EQ (panel.getLabel (4).getY(), 229);
    EXPECT_EQ (panel.getCloseButton().getBounds(), juce::Rectangle<int> (143, 260, 74, 28));

    EXPECT_EQ (panel.getLabel (0).getText(), "Tessaron");
    EXPECT_EQ (panel.getLabel (1).getText(), "Spectrum Analyzer");
    EXPECT_EQ (panel.getLabel (2).getText(), "Version 1.3.2");
    EXPECT_TRUE (panel.getLabel (3).getText().contains ("OrvelAudio"));
    EXPECT_TRUE (panel.hasLogo());
    EXPECT_TRUE (panel.isOpaque());

    const auto image = uitest::render (panel);
    // Checks the strip above the title label, which starts at y 98, for enough accent-green pixels
    // to show a drawn logo.
    EXPECT_GT (uitest::countPixels (image, juce::Colour (Theme::accentGreen), 40, { 0, 30, 360, 60 }), 50) << "the logo";
    uitest::savePng (image, "about", 2);
}

TEST_F (AboutPanelTest, LinkShowsTheHostAndOpensThePageWithoutAShell)
{
    EXPECT_TRUE (panel.getLink().isVisible());
    // The button shows only the host, without scheme or trailing slash.
    EXPECT_EQ (panel.getLink().getButtonText(), "www.example.org");

    panel.getLink().triggerClick();
    uitest::waitFor ([this] { return ! launched.isEmpty(); });
    // A single entry means exactly one launch, with the opener and the address passed as separate
    // command words.
    EXPECT_EQ (launched, juce::StringArray ({ "xdg-open https://www.example.org/" }));

    // An empty site address hides the link.
    AboutPanel withoutSite ("Version 1.3.2", "");
    EXPECT_FALSE (withoutSite.getLink().isVisible());
}

TEST_F (AboutPanelTest, LargerTextScaleGrowsFontsButNotRows)
{
    setTextScale (1.3f);
    AboutPanel scaled ("Version 1.3.2", "https://www.example.org/");
    scaled.setBounds (0, 0, 360, 300);
    EXPECT_NEAR (scaled.getLabel (0).getFont().getHeight(), 26.0f, 0.01f);
    // The larger font fits inside the same row bounds as the unscaled fixture panel.
    EXPECT_EQ (scaled.getLabel (0).getBounds(), panel.getLabel (0).getBounds());
}

TEST_F (AboutPanelTest, BackdropClickClosesThePanelAndReachesNothingElse)
{
    juce::Component contentRoot;
    contentRoot.setBounds (0, 0, 1100, 600);
    contentRoot.setVisible (true);
    HeaderBar header { [] {}, [] {} };
    int snapshots = 0;
    header.onSnapshotRequested = [&] { ++snapshots; };
    header.setBounds (12, 0, 1076, 40);
    contentRoot.addAndMakeVisible (header);

    auto backdrop = makePanelBackdrop();
    backdrop->onClick = [this] { if (panel.onClose) panel.onClose(); };
    // The backdrop is added after the header, so it sits above it and covers the whole root.
    contentRoot.addAndMakeVisible (*backdrop);
    contentRoot.addAndMakeVisible (panel);
    backdrop->setBounds (contentRoot.getLocalBounds());
    panel.setBounds (370, 150, 360, 300);

    const auto pill = header.getSnapshotButton().getBounds().getCentre() + header.getPosition();
    auto* target = contentRoot.getComponentAt (pill);
    // The point on the header's snapshot button must reach the backdrop, not the header.
    ASSERT_EQ (target, backdrop.get());

    uitest::click (*target, pill.toFloat(), pill.toFloat());
    uitest::pumpMessages (50);
    EXPECT_EQ (closes, 1);
    // The click closes the panel once and never reaches the snapshot button.
    EXPECT_EQ (snapshots, 0);

    // Inside the panel the clicks go to the panel, not the backdrop.
    const auto* inside = contentRoot.getComponentAt (juce::Point<int> (380, 160));
    EXPECT_TRUE (inside == &panel || panel.isParentOf (inside));
}

TEST (WebPages, PagesFollowTheSiteSettingAndOpenNothingWithoutIt)
{
    tessaron::test::TempHome home;
    ExternalLauncher launcher;
    juce::StringArray launched;
    launcher.start = [&] (const juce::StringArray& command) { launched.add (command.joinIntoString (" ")); return true; };

    // With no site setting, every address is empty and open refuses to launch anything.
    tessaron::test::setSetting ("siteBaseUrl", "");
    EXPECT_EQ (WebPages::downloadPageUrl(), "");
    EXPECT_FALSE (WebPages::open (launcher, WebPages::manualPageUrl()));
    EXPECT_TRUE (launched.isEmpty());

    tessaron::test::setSetting ("siteBaseUrl", "https://www.example.org");
    // The page paths are appended to the configured base, and hostOf strips the scheme and path.
    EXPECT_EQ (WebPages::downloadPageUrl(), "https://www.example.org/plugins/tessaron.html#download");
    EXPECT_EQ (WebPages::manualPageUrl(), "https://www.example.org/documentation.html");
    EXPECT_EQ (WebPages::hostOf (WebPages::homePageUrl()), "www.example.org");
    EXPECT_TRUE (WebPages::open (launcher, WebPages::manualPageUrl()));
    EXPECT_EQ (launched, juce::StringArray ({ "xdg-open https://www.example.org/documentation.html" }));

    // The launcher returns false for a non-web address and for a folder that does not exist.
    EXPECT_FALSE (launcher.openWebPage ("file:///etc/passwd"));
    EXPECT_FALSE (launcher.showFolder (juce::File ("/nonexistent/folder")));
}
