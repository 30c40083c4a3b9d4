#include "PreferencesFixture.h"

#include "ui/TessaronLnfHolder.h"
#include "ui/Theme.h"

#include <functional>

namespace
{
    struct PreferencePicturesTest : PreferencesFixture {};

    /** The part of the picture that a control of the panel covers. */
    juce::Rectangle<int> areaOf (PreferencePanel& panel, juce::Component& control)
    {
        return panel.getLocalArea (&control, control.getLocalBounds());
    }
}

// Every built page at the window's size in the editor, Dark and Light, for a person to look
// at; each picture must also show the one thing named for its page.
TEST_F (PreferencePicturesTest, EveryBuiltTabInDarkAndLight)
{
    const auto lookAndFeel = getSharedLookAndFeel();
    using Check = std::function<void (PreferencePanel&, const juce::Image&)>;
    struct Page { int index; const char* name; Check shows; };

    const Page pages[] {
        { 0, "analyzer", [] (PreferencePanel& panel, const juce::Image& image)
          {
              // Following Nyquist, "Max Hz" is disabled: its thumb is dimmed, Min Hz's is not.
              const auto thumb = juce::Colour (Theme::interactiveBlue).darker (0.2f);
              ASSERT_FALSE (panel.spectrumTab.maxHzSlider.isEnabled());
              EXPECT_GT (uitest::countPixels (image, thumb, 6, areaOf (panel, panel.spectrumTab.minHzSlider)), 4);
              EXPECT_EQ (uitest::countPixels (image, thumb, 6, areaOf (panel, panel.spectrumTab.maxHzSlider)), 0);
          } },
        { 3, "display", [] (PreferencePanel& panel, const juce::Image& image)
          {
              EXPECT_GT (uitest::countPixels (image, juce::Colour (Theme::text), 40, areaOf (panel, panel.lookTab.themeBox)), 3)
                  << "the theme's name";
          } },
        { 5, "system", [] (PreferencePanel& panel, const juce::Image& image)
          {
              EXPECT_GT (uitest::countPixels (image, juce::Colour (Theme::text), 40, areaOf (panel, panel.systemTab.analyticsBox)), 3)
                  << "the analytics choice";
          } },
        { 6, "keys", [] (PreferencePanel& panel, const juce::Image& image)
          {
              // "G" given to a second action: both rows that hold it are marked.
              const juce::Colour conflict (KeysTab::conflictColour);
              int marked = 0;

              for (auto& row : panel.keysTab.rows)
                  if (row.button.isVisible() && row.button.findColour (juce::TextButton::buttonColourId) == conflict)
                  {
                      ++marked;
                      EXPECT_GT (uitest::countPixels (image, conflict, 4, areaOf (panel, row.button)), 20);
                  }

              EXPECT_EQ (marked, 2);
          } },
    };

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

            EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (Theme::panelBackground));
            SCOPED_TRACE (juce::String (page.name) + " " + themeName);
            page.shows (*panel, image);
        }
    }
}
