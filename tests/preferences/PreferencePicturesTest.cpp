#include "PreferencesFixture.h"

#include "ui/TessaronLnfHolder.h"
#include "ui/Theme.h"

namespace
{
    struct PreferencePicturesTest : PreferencesFixture {};
}

// Every built page at the window's size in the editor, Dark and Light, for a person to look at;
// the checks only make sure the page drew something over the panel background.
TEST_F (PreferencePicturesTest, EveryBuiltTabInDarkAndLight)
{
    const auto lookAndFeel = getSharedLookAndFeel();
    struct Page { int index; const char* name; };
    const Page pages[] { { 0, "analyzer" }, { 3, "display" }, { 5, "system" }, { 6, "keys" } };

    for (const auto& [theme, themeName] : { std::pair<int, const char*> { 0, "dark" }, { 1, "light" } })
    {
        setTheme (theme);
        lookAndFeel->lookAndFeel.applyTheme();

        for (const auto& page : pages)
        {
            auto panel = makePanel();
            panel->loadKeyBindings();
            if (page.index == 6)
                panel->keysTab.onKeyCaptured (5, juce::KeyPress ('g'));   // shows a conflict

            uitest::clickAndWait (*panel->tabButtons[(size_t) page.index]);
            ASSERT_EQ (panel->getCurrentTab(), page.index);

            const auto image = uitest::render (*panel);
            uitest::savePng (image, juce::String ("preferences-") + page.name + "-" + themeName);

            const auto background = juce::Colour (Theme::panelBackground);
            EXPECT_EQ (image.getPixelAt (2, 2), background);
            EXPECT_LT (uitest::countPixels (image, background, 2, { 8, 78, 596, 464 }), 596 * 464 * 97 / 100) << page.name;
        }
    }
}
