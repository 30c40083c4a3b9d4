/*
 * Exercises a dropdown pill: its drawing in an accent colour, its disabled look, silent
 * programmatic selection, the mapping of menu results to indices and notifications, and the timing
 * and lifetime rules around its popup menu. The fixture builds the pill with three entries and an
 * accent, sets theme 2, makes the pill visible and records every onChange index.
 * menuOpensOnRelease drives a release; if a modal menu appeared, it dismisses the menu and waits
 * until the desktop window count drops back. It also stores the release and dismissal times that
 * the reopen test compares. The destructor dismisses any menu still open and pumps messages, so no
 * popup outlives a test.
 */
#include "support/ComponentTestSupport.h"

#include "ui/DropdownPill.h"
#include "ui/PixelAlignedCachedImage.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

namespace
{
    // The accent given to the pill. The tests look for this exact colour in the label, the divider
    // and the chevron.
    constexpr juce::uint32 accent = 0xff45b97cu;

    struct DropdownPillTest : ::testing::Test
    {
        DropdownPillTest()
        {
            setTheme (2);
            pill->setBounds (0, 0, 160, 28);
            pill->setVisible (true);
            // Indices are kept in the order they arrive, so tests can check both how often and
            // with what the pill notified.
            pill->onChange = [this] (int index) { changes.push_back (index); };
        }

        ~DropdownPillTest() override
        {
            juce::PopupMenu::dismissAllActiveMenus();
            uitest::pumpMessages (50);
        }

        juce::Image shot (const juce::String& name)
        {
            auto image = uitest::render (*pill);
            uitest::savePng (image, "dropdown-" + name, 4);
            return image;
        }

        // An open popup menu shows up as an extra modal component, so this count is how opening is
        // detected.
        static int openMenus() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

        // Releases the mouse on the pill; when a menu opens, dismisses it again as a click
        // outside would, letting the result reach the pill.
        bool menuOpensOnRelease()
        {
            const auto before = openMenus();
            // The menu adds a desktop window. Waiting for this count to return later marks the
            // moment the menu's result has been delivered.
            const auto windows = juce::Desktop::getInstance().getNumComponents();
            // The time is read just before the release so the reopen test can compare it with the
            // previous dismissal.
            releasedAt = juce::Time::getMillisecondCounter();
            pill->mouseUp (uitest::mouseEvent (*pill, { 20.0f, 14.0f }));
            // A menu counts as opened only if the modal count rose during this release.
            const auto opened = openMenus() > before;

            if (opened)
            {
                // The menu's window goes in the same message that hands the result over.
                dismissedAt = juce::Time::getMillisecondCounter();
                juce::PopupMenu::dismissAllActiveMenus();
                uitest::waitFor ([windows] { return juce::Desktop::getInstance().getNumComponents() == windows; });
            }

            return opened;
        }

        uitest::ThemeGuard guard;
        // Three entries, so valid indices are 0 to 2.
        std::unique_ptr<DropdownPill> pill = std::make_unique<DropdownPill> (juce::StringArray { "MMMM", "Two", "Three" }, accent);
        std::vector<int> changes;
        // Millisecond counter readings. The reopen test subtracts them as unsigned values.
        juce::uint32 releasedAt = 0, dismissedAt = 0;
    };
}

TEST_F (DropdownPillTest, ShowsTheSelectionDividerAndChevronInTheAccent)
{
    // The pill must paint through a PixelAlignedCachedImage.
    EXPECT_NE (dynamic_cast<PixelAlignedCachedImage*> (pill->getCachedComponentImage()), nullptr);

    auto image = shot ("normal");
    EXPECT_EQ (image.getPixelAt (3, 14), juce::Colour (Theme::pillBackground));
    // More than 10 exact-accent pixels within x 0 to 79 show that the label is drawn in the
    // accent.
    EXPECT_GT (uitest::countPixels (image, juce::Colour (accent), 2, { 0, 0, 80, 28 }), 10) << "label";
    const auto background = juce::Colour (Theme::pillBackground);
    const juce::Rectangle<int> chevronArea (140, 8, 12, 12);
    // Of the 144 pixels in the 12 by 12 area at x 140 to 151, more than 6 must differ from the
    // background, which means a chevron is drawn there.
    EXPECT_GT (chevronArea.getWidth() * chevronArea.getHeight() - uitest::countPixels (image, background, 2, chevronArea), 6)
        << "chevron at the right edge";

    // The divider: one pixel wide at 25 % of the accent (it may straddle two columns), rows 8 to 19.
    float greenExcess = 0.0f;

    // Columns 100 to 139 of middle row 14 are scanned. Any column that does not match the
    // background is taken as part of the divider.
    for (int x = 100; x < 140; ++x)
    {
        const auto mid = image.getPixelAt (x, 14);

        if (uitest::near (mid, background, 1))
            continue;

        // Summing the green excess over columns handles a line split across two columns. For
        // example, two columns each at half coverage add up to one full column.
        greenExcess += (float) mid.getGreen() - (float) background.getGreen();
        // Each divider column must look the same at row 8 and show background at rows 7 and 20, so
        // the line spans rows 8 to 19.
        EXPECT_TRUE (uitest::near (image.getPixelAt (x, 8), mid, 2)) << x;
        EXPECT_TRUE (uitest::near (image.getPixelAt (x, 7), background, 1)) << x;
        EXPECT_TRUE (uitest::near (image.getPixelAt (x, 20), background, 1)) << x;
    }

    const auto expectedExcess = 0.25f * ((float) juce::Colour (accent).getGreen() - (float) background.getGreen());
    // The expected value is a quarter of the accent's green excess over the background. A
    // tolerance of 4 covers rounding in each column.
    EXPECT_NEAR (greenExcess, expectedExcess, 4.0f);
}

TEST_F (DropdownPillTest, DisabledPillIsOutlinedAndFaded)
{
    pill->setEnabled (false);
    auto image = shot ("disabled");
    // The expected disabled label colour is dimText at alpha 0x4c, laid over the pill background.
    const auto faded = juce::Colour (Theme::dimText).withAlpha ((juce::uint8) 0x4c);
    EXPECT_EQ (image.getPixelAt (3, 14), juce::Colour (Theme::pillBackground));
    EXPECT_EQ (uitest::countPixels (image, juce::Colour (accent)), 0);
    pill->setEnabled (true);
    // The pill is briefly enabled to capture the top-edge pixel at (80, 0). The disabled pixel
    // must be brighter than it, which shows an outline.
    const auto enabledEdge = uitest::render (*pill).getPixelAt (80, 0);
    EXPECT_GT (image.getPixelAt (80, 0).getBrightness(), enabledEdge.getBrightness()) << "outline on the top edge";
    EXPECT_GT (uitest::countPixels (image, juce::Colour (Theme::pillBackground).overlaidWith (faded), 3), 10) << "faded label";
    // The pill is disabled again so the release below tests the disabled state: no menu may open.
    pill->setEnabled (false);
    EXPECT_FALSE (menuOpensOnRelease());
}

TEST_F (DropdownPillTest, SetSelectedIndexShowsWithoutNotifying)
{
    // Index 7 is past the three entries. It is still stored and returned, the label is drawn
    // empty, and onChange is not called.
    pill->setSelectedIndex (7);
    EXPECT_EQ (pill->getSelectedIndex(), 7);
    auto image = shot ("out-of-range");
    EXPECT_EQ (uitest::countPixels (image, juce::Colour (accent), 2, { 0, 0, 100, 28 }), 0) << "empty label";
    EXPECT_TRUE (changes.empty());
}

TEST_F (DropdownPillTest, MenuResultsPickOrDismiss)
{
    // Results are one-based. A result of 0 is a dismissal and leaves the selection at 0, while 3
    // selects index 2.
    pill->onMenuResult (0);
    EXPECT_EQ (pill->getSelectedIndex(), 0);
    EXPECT_TRUE (changes.empty()) << "dismissal changes nothing";

    pill->onMenuResult (3);
    // Repeating the same result notifies again even though the index does not change.
    pill->onMenuResult (3);
    EXPECT_EQ (pill->getSelectedIndex(), 2);
    EXPECT_EQ (changes, (std::vector<int> { 2, 2 })) << "picking the current entry notifies again";
}

TEST_F (DropdownPillTest, ReleaseRightAfterAMenuClosedDoesNotReopen)
{
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "menus need a display";

    // With no earlier close recorded, the first release opens the menu at once.
    EXPECT_TRUE (menuOpensOnRelease()) << "never had a menu: opens at once";
    EXPECT_TRUE (changes.empty()) << "dismissed";

    // The dismissal recorded the close time: a release straight after it does not reopen.
    // Only a release that surely came within 200 ms of the close decides; a loaded machine
    // may be slower than that, and then the menu rightly opens and the attempt is repeated.
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        // dismissedAt was read before the dismissal call, so it is no later than the actual close.
        const auto closedNoEarlierThan = dismissedAt;
        const auto reopened = menuOpensOnRelease();

        // releasedAt is read after the close, so the unsigned difference is the time elapsed. For
        // example, a close at 1000 and a release at 1050 gives 50, which is under 200, so the menu
        // must stay shut and the loop ends.
        if (releasedAt - closedNoEarlierThan < 200)
        {
            EXPECT_FALSE (reopened);
            break;
        }

        // If the release was slow and no menu opened, there is no new dismissal time to measure
        // from, so the loop stops.
        if (! reopened)
            break;
    }

    // Waiting more than 200 ms after the last close lets the next release open the menu again.
    juce::Thread::sleep (210);
    EXPECT_TRUE (menuOpensOnRelease());
}

TEST_F (DropdownPillTest, MenuClosingAfterThePillIsGoneDoesNothing)
{
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "menus need a display";

    const auto before = openMenus();
    pill->mouseUp (uitest::mouseEvent (*pill, { 20.0f, 14.0f }));
    ASSERT_GT (openMenus(), before);
    // The pill is destroyed while its menu is still open.
    pill.reset();

    // The menu notices its target is gone and reports a dismissal to the dead pill's handler.
    juce::PopupMenu::dismissAllActiveMenus();
    // Messages are pumped for 300 ms so the menu's asynchronous result runs. changes must stay
    // empty, showing that nothing reached the destroyed pill.
    uitest::pumpMessages (300);
    EXPECT_TRUE (changes.empty());
}
