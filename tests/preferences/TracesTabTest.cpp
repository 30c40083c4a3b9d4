/*
 * Tests a preferences page that edits four trace colours and, when it is given a spectrum, the
 * spectrum's layer stacking order. The fixture owns a spectrum analyzer and an oscilloscope view,
 * and its callback copies the spectrum's four colours into the scope and counts each call, as the
 * editor's binding would. Each test builds the page with makeTab and picks colours by handing a
 * selector to a swatch. It then checks the spectrum, the scope, the swatches, the callback count
 * and the stored settings after a pick, Reset, Cancel, Save, a theme change, or with no spectrum.
 * Settings go through the test base's store, has and stored helpers, with keys built by
 * themeColourKey from a stem and a theme index.
 */
#include "preferences/TracesTab.h"

#include "PreferenceTestRig.h"
#include "ui/SettingsAccessors.h"
#include "views/oscilloscope/OscilloscopeView.h"
#include "views/spectrum/SpectrumAnalyzer.h"

#include <gtest/gtest.h>

using tessaron::test::PreferenceTestBase;

namespace
{
    // With themes 0, 1 and 2 these four stems give the twelve colour keys that the reset test
    // expects to be removed.
    const char* const stems[] { "midColour", "sideColour", "refMidColour", "refSideColour" };

    /** What the editor's onColoursChanged binding does: the oscilloscope takes the spectrum's colours. */
    struct TracesTabTest : PreferenceTestBase
    {
        SpectrumAnalyzer spectrum;
        OscilloscopeView scope;
        std::function<void()> onColoursChanged;
        int colourCalls = 0;

        TracesTabTest()
        {
            // The theme is set before the spectrum themes itself, so every test starts from theme
            // 0's colours unless it changes them.
            setTheme (0);
            spectrum.applyTheme();
            // Captures this, so it is only valid while the fixture lives; each tab is a local of a
            // test body and is destroyed first.
            onColoursChanged = [this]
            {
                ++colourCalls;
                scope.primaryColour = spectrum.getPrimaryColour();
                scope.secondaryColour = spectrum.getSecondaryColour();
                scope.referencePrimaryColour = spectrum.getReferencePrimaryColour();
                scope.referenceSecondaryColour = spectrum.getReferenceSecondaryColour();
            };
        }

        std::unique_ptr<TracesTab> makeTab()
        {
            // The constructor test passes nullptr for the last three arguments and gets no
            // stacking panel, so the spectrum passed here is what enables the stacking editor.
            auto tab = std::make_unique<TracesTab> (spectrum, &onColoursChanged, &spectrum, &scope);
            tab->applyTheme();
            // The layout test's expected rectangles are measured against this 596 by 464 size.
            tab->setSize (596, 464);
            return tab;
        }

        /** A change in the swatch's selector, as the open box reports it. */
        static void pick (ColourSwatch& swatch, juce::Colour colour)
        {
            // A throwaway selector holds the colour, set without notification, so the swatch hears
            // only the direct changeListenerCallback call below.
            juce::ColourSelector selector (juce::ColourSelector::showColourAtTop | juce::ColourSelector::showSliders
                                           | juce::ColourSelector::showColourspace);
            selector.setCurrentColour (colour, juce::dontSendNotification);
            swatch.changeListenerCallback (&selector);
        }

        static bool anyColourKey()
        {
            // Three themes times four stems: true as soon as any one of the twelve keys is stored.
            for (int t = 0; t < 3; ++t)
                for (auto* stem : stems)
                    if (has (themeColourKey (stem, t)))
                        return true;
            return false;
        }
    };
}

// Four picks give four callback calls and change the live views only, with no colour key and no
// order key written.
TEST_F (TracesTabTest, SwatchChangeSetsTheSpectrumAnnouncesAndWritesNothing)
{
    auto tab = makeTab();
    const juce::Colour picked[] { juce::Colour (0xff102030), juce::Colour (0xff405060),
                                  juce::Colour (0xff708090), juce::Colour (0xffa0b0c0) };

    // Swatch i maps to mid, side, reference mid and reference side, in the order the expectations
    // below check.
    for (int i = 0; i < 4; ++i)
        pick (tab->swatches[(size_t) i], picked[i]);

    EXPECT_EQ (spectrum.getPrimaryColour(), picked[0]);
    EXPECT_EQ (spectrum.getSecondaryColour(), picked[1]);
    EXPECT_EQ (spectrum.getReferencePrimaryColour(), picked[2]);
    EXPECT_EQ (spectrum.getReferenceSecondaryColour(), picked[3]);
    EXPECT_EQ (scope.primaryColour, picked[0]);
    EXPECT_EQ (colourCalls, 4);
    EXPECT_FALSE (anyColourKey());
    EXPECT_FALSE (ScopedSettings::getSettingsFile().existsAsFile() && has ("curveDrawOrder"));
}

TEST_F (TracesTabTest, ResetInLightRemovesTheTwelveColourKeysAndStoresTheDefaultOrder)
{
    // Each theme gets a different value, so a key surviving for any one theme would be caught.
    for (int t = 0; t < 3; ++t)
        for (auto* stem : stems)
            store (themeColourKey (stem, t), 0x11223344 + t);
    // Theme index 3 lies outside the loop's range, so this key must survive; uiScale is an
    // unrelated key that must survive too.
    store ("midColour_3", 5);
    store ("uiScale", 1.25);
    // Reset then applies theme 1's defaults: accentGreen, accentYellow, lightBlue and accentPink,
    // and the order "1,2,0,3,4", whose first three entries reach the scope.
    setTheme (1);

    auto tab = makeTab();
    tab->resetToDefaults();

    EXPECT_FALSE (anyColourKey());
    EXPECT_TRUE (has ("midColour_3")) << "only the twelve keys go";
    EXPECT_TRUE (has ("uiScale"));
    EXPECT_EQ (stored ("curveDrawOrder").toString(), juce::String ("1,2,0,3,4"));
    EXPECT_EQ (spectrum.getPrimaryColour(), juce::Colour (Theme::accentGreen));
    EXPECT_EQ (spectrum.getSecondaryColour(), juce::Colour (Theme::accentYellow));
    EXPECT_EQ (spectrum.getReferencePrimaryColour(), juce::Colour (Theme::lightBlue));
    EXPECT_EQ (spectrum.getReferenceSecondaryColour(), juce::Colour (Theme::accentPink));
    EXPECT_EQ (tab->swatches[0].colour, juce::Colour (Theme::accentGreen));
    EXPECT_EQ (scope.traceOrder, std::vector<int> ({ 1, 2, 0 }));
    // Reset announces the four colour changes with a single call.
    EXPECT_EQ (colourCalls, 1);
}

TEST_F (TracesTabTest, CancelRestoresTheColoursButNotTheOrder)
{
    auto tab = makeTab();
    const auto opening = spectrum.getPrimaryColour();

    pick (tab->swatches[0], juce::Colour (0xff123456));
    auto& stacking = *tab->stackingPanel;
    // Dragging from y 96 up to y 24 moves a row up, which turns the layers into 0,2,1,3,4.
    stacking.mouseDown (uitest::mouseEvent (stacking, { 50.0f, 96.0f }));
    stacking.mouseDrag (uitest::mouseEvent (stacking, { 50.0f, 24.0f }));
    stacking.mouseUp (uitest::mouseEvent (stacking, { 50.0f, 24.0f }));
    ASSERT_EQ (spectrum.drawOrder.layers, std::vector<int> ({ 0, 2, 1, 3, 4 }));

    // Revert restores the opening colour everywhere, but the order stays as dragged and is already
    // stored, since the drag itself wrote it.
    tab->revert();
    EXPECT_EQ (spectrum.getPrimaryColour(), opening);
    EXPECT_EQ (tab->swatches[0].colour, opening);
    EXPECT_EQ (scope.primaryColour, opening);
    EXPECT_EQ (spectrum.drawOrder.layers, std::vector<int> ({ 0, 2, 1, 3, 4 }));
    EXPECT_EQ (stored ("curveDrawOrder").toString(), juce::String ("0,2,1,3,4"));
}

TEST_F (TracesTabTest, SaveWithADefaultColourRemovesItsKey)
{
    // Stored before applyTheme, so the spectrum opens with this custom mid colour.
    store ("midColour_0", (int) 0xff123456);
    spectrum.applyTheme();
    ASSERT_EQ (spectrum.getPrimaryColour(), juce::Colour (0xff123456));

    auto tab = makeTab();
    // Picking accentGreen, the stored-default mid colour, must remove its key on save, while the
    // non-default side colour keeps its key.
    pick (tab->swatches[0], juce::Colour (Theme::accentGreen));
    pick (tab->swatches[1], juce::Colour (0xff654321));
    saveSpectrumDefaults (spectrum);    // the window's Save

    EXPECT_FALSE (has ("midColour_0"));
    EXPECT_TRUE (has ("sideColour_0"));
}

// Reset then Cancel: the Traces page reverts first, then the Display page's theme revert makes the
// spectrum reload the stored colours, which Reset removed. The window then applies the Traces
// page's opening colours once more.
TEST_F (TracesTabTest, CancelAfterResetKeepsTheCustomColourOnScreen)
{
    const juce::Colour custom (0xff3366ff);
    store ("midColour_0", (int) custom.getARGB());
    spectrum.applyTheme();
    // Syncs the scope with the custom colour before the tab opens, so the colours the tab captures
    // as its opening ones include the custom colour.
    onColoursChanged();
    ASSERT_EQ (spectrum.getPrimaryColour(), custom);

    auto tab = makeTab();
    tab->resetToDefaults();
    EXPECT_EQ (spectrum.getPrimaryColour(), juce::Colour (Theme::accentGreen));

    tab->revert();              // tab 1
    setTheme (0);               // tab 3 puts the opening theme back ...
    spectrum.applyTheme();      // ... and the editor re-themes the views
    EXPECT_EQ (spectrum.getPrimaryColour(), juce::Colour (Theme::accentGreen)) << "what the mend is for";

    tab->applyOpeningColours(); // the window, once every page has reverted
    EXPECT_EQ (spectrum.getPrimaryColour(), custom);
    EXPECT_EQ (scope.primaryColour, custom);
    EXPECT_EQ (tab->swatches[0].colour, custom);
    EXPECT_FALSE (has ("midColour_0")) << "what Reset wrote stays";
}

TEST_F (TracesTabTest, ThemeChangeMovesTheSwatches)
{
    auto tab = makeTab();
    // The spectrum is re-themed before the tab, and swatch 2 then shows theme 1's reference mid
    // colour.
    setTheme (1);
    spectrum.applyTheme();
    tab->applyTheme();
    EXPECT_EQ (tab->swatches[2].colour, juce::Colour (Theme::lightBlue));
}

TEST_F (TracesTabTest, WithoutASpectrumThereIsNoStackingEditor)
{
    // With no callback, spectrum or scope, there is no stacking panel, Reset writes no order, and
    // the page still lays out two sections.
    TracesTab tab (spectrum, nullptr, nullptr, nullptr);
    tab.setSize (596, 464);
    EXPECT_EQ (tab.stackingPanel, nullptr);
    tab.resetToDefaults();
    EXPECT_FALSE (has ("curveDrawOrder"));
    EXPECT_EQ (tab.sections.size(), 2u);
}

TEST_F (TracesTabTest, LayoutAndPictures)
{
    // The layout is expected to be identical in both themes; only the saved picture's name
    // differs.
    for (const auto theme : { 0, 1 })
    {
        setTheme (theme);
        spectrum.applyTheme();
        auto tab = makeTab();

        ASSERT_EQ (tab->sections.size(), 2u);
        EXPECT_EQ (tab->sections[0], juce::Rectangle<int> (0, 0, 596, 182));
        EXPECT_EQ (tab->sections[1], juce::Rectangle<int> (0, 190, 596, 236));
        EXPECT_EQ (tab->swatches[0].getBounds(), juce::Rectangle<int> (128, 42, 460, 30));
        EXPECT_EQ (tab->stackingPanel->getBounds(), juce::Rectangle<int> (8, 232, 580, 186));
        EXPECT_EQ (tab->stackingPanel->getRows(), std::vector<int> ({ 0, 2, 1 }));

        savePage (*tab, theme == 0 ? "prefs-traces-dark" : "prefs-traces-light");
    }
}
