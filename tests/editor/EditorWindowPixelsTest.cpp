// What the editor's window shows, as opposed to a fresh picture of it: the window keeps its
// pixels and paints again only what was asked to be repainted.

#include "EditorFixture.h"

#include "preferences/PreferencePanel.h"
#include "ui/PixelAlignedCachedImage.h"

namespace
{
    using editortest::clickThroughPeer;

    struct EditorWindowPixels : EditorFixture {};

    /** Pixels of the column that differ between what the window shows and the settings
        window's own fresh picture, over the settings window's height. */
    int strayPixels (const juce::Image& shown, const juce::Image& own, juce::Point<int> ownOrigin, juce::Range<int> columns)
    {
        int stray = 0;
        for (int x = columns.getStart(); x < columns.getEnd(); ++x)
            for (int y = 0; y < own.getHeight(); ++y)
                if (shown.getPixelAt (x, ownOrigin.y + y) != own.getPixelAt (x - ownOrigin.x, y))
                    ++stray;
        return stray;
    }
}

// Lines added to and removed from the Guidelines page grow and shrink its card inside a window
// that keeps its size. Where nothing else on the editor repaints (the column of the side
// panel's divider, between the spectrum and the loudness panel, both of which do), the card
// must still show itself and not what was there before.
TEST_F (EditorWindowPixels, GuidelinesCardIsWholeAfterLinesAreAddedAndRemoved)
{
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "needs a display";

    for (const auto& [theme, themeName] : { std::pair<int, const char*> { 0, "dark" }, { 1, "light" } })
    {
        SCOPED_TRACE (themeName);
        writeSettings ({ { "uiTheme", theme }, { "editorWidth", 1278 }, { "editorHeight", 695 }, { "lufsVisible", true } });
        auto& e = openOnDisplay();
        ASSERT_EQ (e.getWidth(), 1278);
        ASSERT_TRUE (e.lufsPanel.isVisible());
        ASSERT_TRUE (e.divider.isVisible());

        // The content root keeps what the window shows the way the window's buffer does, and
        // a render of the editor reads it from there.
        PixelAlignedCachedImage::install (e.getContentRoot(), true);
        uitest::render (e);

        clickThroughPeer (e.header->getSettingsButton());
        auto* window = e.getPreferencePanel();
        ASSERT_NE (window, nullptr);
        clickThroughPeer (*window->tabButtons[2]);
        ASSERT_EQ (window->getCurrentTab(), 2);
        auto& tab = window->refLinesTab;
        const auto lines = e.spectrum.getCount();
        ASSERT_LE (lines, 4);

        const auto divider = e.getLocalArea (&e.getContentRoot(), e.divider.getBounds());
        const auto origin = e.getLocalArea (window, window->getLocalBounds()).getTopLeft();
        ASSERT_TRUE (divider.getX() > origin.x && divider.getRight() < origin.x + window->getWidth());

        const auto expectWhole = [&] (const char* step, int expectedLines)
        {
            SCOPED_TRACE (step);
            ASSERT_EQ (e.spectrum.getCount(), expectedLines);
            uitest::pumpMessages (100);
            const auto shown = uitest::render (e);
            const auto own = uitest::render (*window);
            uitest::savePng (shown, juce::String ("editor-guidelines-") + step + "-" + themeName);
            EXPECT_EQ (strayPixels (shown, own, origin, divider.getHorizontalRange()), 0)
                << "the divider's column, x " << divider.getX() << " to " << divider.getRight();
        };

        clickThroughPeer (tab.addButton);
        clickThroughPeer (tab.addButton);
        expectWhole ("two-added", lines + 2);

        clickThroughPeer (tab.rows[(size_t) lines + 1].removeButton);
        expectWhole ("one-removed", lines + 1);

        editor.reset();
    }
}
