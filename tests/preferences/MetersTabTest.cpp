/*
 * Tests MetersTab, the page for loudness scale limits, loudness target, reset-on-play and
 * goniometer mode. The tab takes pointers to four std::function callbacks and works with the five
 * keys in meterKeys. Construction reads the stored values, clamping the target, without writing or
 * calling anything. Slider and box changes, revert and resetToDefaults all write keys and call the
 * bound callbacks. The layout and contrast tests render the page in each theme.
 */
#include "preferences/MetersTab.h"

#include "PreferenceTestRig.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>

using tessaron::test::PreferenceTestBase;

namespace
{
    /** The four window callbacks, recording every call. */
    struct Callbacks
    {
        // Each callback counts its calls and keeps its last arguments. lastMode starts at -1 so a
        // mode that was never reported stays visible.
        std::function<void (float, float)> range;
        std::function<void (float)> target;
        std::function<void (bool)> resetOnPlay;
        std::function<void (GoniometerMode)> mode;

        int rangeCalls = 0, targetCalls = 0, resetCalls = 0, modeCalls = 0;
        float lastMin = 0, lastMax = 0, lastTarget = 0;
        bool lastReset = true;
        int lastMode = -1;

        Callbacks()
        {
            range = [this] (float lo, float hi) { ++rangeCalls; lastMin = lo; lastMax = hi; };
            target = [this] (float t) { ++targetCalls; lastTarget = t; };
            resetOnPlay = [this] (bool on) { ++resetCalls; lastReset = on; };
            mode = [this] (GoniometerMode m) { ++modeCalls; lastMode = (int) m; };
        }

        // The tab keeps the addresses of these four members, so a Callbacks must outlive its tab.
        // Each test declares cb before tab, so the tab is destroyed first.
        std::unique_ptr<MetersTab> makeTab() { return std::make_unique<MetersTab> (&range, &target, &resetOnPlay, &mode); }
        int total() const { return rangeCalls + targetCalls + resetCalls + modeCalls; }
    };

    using MetersTabTest = PreferenceTestBase;

    // These are the settings keys the tab owns. Tests remove them to start from defaults.
    const char* const meterKeys[] { "lufsScaleMin", "lufsScaleMax", "lufsTarget", "lufsResetOnPlay", "goniometerMode" };
}

TEST_F (MetersTabTest, DraggingOneScaleEndPushesTheOther)
{
    struct Case { const char* name; double min, max; bool moveMin; double to; double wantMin, wantMax; };
    // Min and max stay at least 6 apart. Min to 0 under max 2 pushes max to 6. Max to -50 pushes
    // min to -56. Min at 6 pushes max to 12, its end. Min at -20 is already 22 below max, so
    // nothing else moves. In every case exactly one range call is made.
    const Case cases[] {
        { "min to 0 pushes max", -15, 2, true, 0, 0, 6 },
        { "max to -50 pushes min", -15, 2, false, -50, -56, -50 },
        { "min at +6 pushes max to its end", -15, 2, true, 6, 6, 12 },
        { "min inside the gap moves alone", -15, 2, true, -20, -20, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // With the keys removed, each case opens at the defaults -15 and 2.
        for (auto* key : meterKeys)
            removeKey (key);

        Callbacks cb;
        auto tab = cb.makeTab();
        (c.moveMin ? tab->minSlider : tab->maxSlider).setValue (c.to, juce::sendNotificationSync);

        EXPECT_DOUBLE_EQ (tab->minSlider.getValue(), c.wantMin);
        EXPECT_DOUBLE_EQ (tab->maxSlider.getValue(), c.wantMax);
        EXPECT_DOUBLE_EQ ((double) stored ("lufsScaleMin"), c.wantMin);
        EXPECT_DOUBLE_EQ ((double) stored ("lufsScaleMax"), c.wantMax);
        EXPECT_EQ (cb.rangeCalls, 1);
        EXPECT_FLOAT_EQ (cb.lastMin, (float) c.wantMin);
        EXPECT_FLOAT_EQ (cb.lastMax, (float) c.wantMax);
    }
}

TEST_F (MetersTabTest, OpensWithStoredValuesAndCancelWritesTheClampedTarget)
{
    // The stored pair is only 2 apart, and the target of -50 lies below the slider's range.
    // goniometerMode 1 should select box id 2, because box ids are the mode plus one.
    store ("lufsScaleMin", -20.0);
    store ("lufsScaleMax", -18.0);
    store ("lufsTarget", -50.0);
    store ("lufsResetOnPlay", true);
    store ("goniometerMode", 1);

    Callbacks cb;
    auto tab = cb.makeTab();
    EXPECT_EQ (cb.total(), 0) << "construction writes and announces nothing";
    EXPECT_DOUBLE_EQ (tab->minSlider.getValue(), -20.0);
    EXPECT_DOUBLE_EQ (tab->maxSlider.getValue(), -18.0);
    // The target opens clamped to -40, while the close min/max pair opens as stored.
    EXPECT_DOUBLE_EQ (tab->targetSlider.getValue(), -40.0);
    EXPECT_TRUE (tab->resetOnPlayToggle.getToggleState());
    EXPECT_EQ (tab->modeBox.getSelectedId(), 2);

    tab->revert();
    // revert writes the clamped target back and announces it through the callback.
    EXPECT_DOUBLE_EQ ((double) stored ("lufsTarget"), -40.0);
    EXPECT_FLOAT_EQ (cb.lastTarget, -40.0f);
    EXPECT_DOUBLE_EQ ((double) stored ("lufsScaleMin"), -20.0) << "revert keeps a pair closer than 6 LU";
    EXPECT_DOUBLE_EQ ((double) stored ("lufsScaleMax"), -18.0);
}

TEST_F (MetersTabTest, RevertAndResetWriteEveryKeyAndCallEveryCallback)
{
    // A revert with nothing changed, like a reset, must write all five keys and call each callback
    // exactly once. With the keys removed first, the values written are the defaults: -15, 2, -7,
    // false and 0.
    for (const auto reset : { false, true })
    {
        SCOPED_TRACE (reset ? "reset" : "revert without a change");
        for (auto* key : meterKeys)
            removeKey (key);

        Callbacks cb;
        auto tab = cb.makeTab();

        if (reset)
            tab->resetToDefaults();
        else
            tab->revert();

        for (auto* key : meterKeys)
            EXPECT_TRUE (has (key)) << key;

        EXPECT_EQ (cb.rangeCalls, 1);
        EXPECT_EQ (cb.targetCalls, 1);
        EXPECT_EQ (cb.resetCalls, 1);
        EXPECT_EQ (cb.modeCalls, 1);
        EXPECT_DOUBLE_EQ ((double) stored ("lufsScaleMin"), -15.0);
        EXPECT_DOUBLE_EQ ((double) stored ("lufsScaleMax"), 2.0);
        EXPECT_DOUBLE_EQ ((double) stored ("lufsTarget"), -7.0);
        EXPECT_FALSE ((bool) stored ("lufsResetOnPlay"));
        EXPECT_EQ ((int) stored ("goniometerMode"), 0);
    }
}

TEST_F (MetersTabTest, ResetPutsBackFactoryValuesAfterChanges)
{
    Callbacks cb;
    auto tab = cb.makeTab();
    tab->minSlider.setValue (-30, juce::sendNotificationSync);
    tab->targetSlider.setValue (-14, juce::sendNotificationSync);
    tab->resetOnPlayToggle.setToggleState (true, juce::sendNotificationSync);
    // Box id 2 reports mode 1 to the callback.
    tab->modeBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (cb.lastMode, 1);
    EXPECT_TRUE (cb.lastReset);

    tab->resetToDefaults();
    // Reset moves the controls as well as the keys: the sliders return to the defaults, the toggle
    // is off, and box id 1 stands for mode 0.
    EXPECT_DOUBLE_EQ (tab->minSlider.getValue(), -15.0);
    EXPECT_DOUBLE_EQ (tab->maxSlider.getValue(), 2.0);
    EXPECT_DOUBLE_EQ (tab->targetSlider.getValue(), -7.0);
    EXPECT_FALSE (tab->resetOnPlayToggle.getToggleState());
    EXPECT_EQ (tab->modeBox.getSelectedId(), 1);
    EXPECT_EQ (cb.lastMode, 0);
    EXPECT_FALSE (cb.lastReset);
    EXPECT_FLOAT_EQ (cb.lastTarget, -7.0f);
    EXPECT_EQ ((int) stored ("goniometerMode"), 0);
}

TEST_F (MetersTabTest, NoGoniometerSelectionWritesLissajous)
{
    store ("goniometerMode", 1);
    Callbacks cb;
    auto tab = cb.makeTab();
    // Id 0 leaves nothing selected. The tab then writes and reports mode 0.
    tab->modeBox.setSelectedId (0, juce::sendNotificationSync);
    EXPECT_EQ ((int) stored ("goniometerMode"), 0);
    EXPECT_EQ (cb.lastMode, 0);
}

TEST_F (MetersTabTest, UnboundCallbacksAreSkipped)
{
    std::function<void (float, float)> range;
    // Only range is bound, and it holds no target; the other three are null. resetToDefaults must
    // still finish and write the keys.
    auto tab = std::make_unique<MetersTab> (&range, nullptr, nullptr, nullptr);
    tab->resetToDefaults();
    EXPECT_TRUE (has ("goniometerMode"));
}

TEST_F (MetersTabTest, LayoutAndPictures)
{
    for (const auto theme : { 0, 1 })
    {
        setTheme (theme);
        Callbacks cb;
        auto tab = cb.makeTab();
        tab->applyTheme();
        // At 596 by 464 the sections stack with 4 px gaps: 0 to 114, then 118 to 198, and section
        // 3 at 286. Captions are 120 wide at x 8, and sliders run from 128 to 588, leaving an 8 px
        // right margin.
        tab->setSize (596, 464);

        ASSERT_EQ (tab->sections.size(), 4u);
        EXPECT_EQ (tab->sections[0], juce::Rectangle<int> (0, 0, 596, 114));
        EXPECT_EQ (tab->sections[1], juce::Rectangle<int> (0, 118, 596, 80));
        EXPECT_EQ (tab->sections[3], juce::Rectangle<int> (0, 286, 596, 80));
        EXPECT_EQ (tab->minCaption.getBounds(), juce::Rectangle<int> (8, 42, 120, 30));
        EXPECT_EQ (tab->minSlider.getBounds(), juce::Rectangle<int> (128, 42, 460, 30));
        EXPECT_EQ (juce::Colour (Theme::brightText), tab->minCaption.findColour (juce::Label::textColourId));

        savePage (*tab, theme == 0 ? "prefs-meters-dark" : "prefs-meters-light");
    }
}

// An unticked box must stand out from its card in every theme, not only by a shade.
TEST_F (MetersTabTest, UntickedBoxIsOutlinedOnItsCard)
{
    // Relative luminance: each channel is linearised by the sRGB curve (linear below 0.04045,
    // power 2.4 above) and then weighted 0.2126, 0.7152 and 0.0722.
    const auto luminance = [] (juce::Colour c)
    {
        const auto linear = [] (juce::uint8 v)
        {
            const auto s = (double) v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    };
    // The contrast ratio puts the lighter colour on top. It is 1 for equal colours and 21 for
    // black against white.
    const auto contrast = [&] (juce::Colour a, juce::Colour b)
    {
        const auto la = luminance (a), lb = luminance (b);
        return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
    };

    for (const auto theme : { 0, 1, 2 })
    {
        setTheme (theme);
        store ("lufsResetOnPlay", false);
        Callbacks cb;
        auto tab = cb.makeTab();
        tab->applyTheme();
        const auto image = renderPage (*tab);
        ASSERT_FALSE (tab->resetOnPlayToggle.getToggleState());

        const auto toggle = tab->resetOnPlayToggle.getBounds();
        // The pixel one step inside the toggle's top-left corner stands for the card colour.
        const auto card = image.getPixelAt (toggle.getX() + 1, toggle.getY() + 1);
        // The search starts at 1, the ratio of a colour with itself.
        double strongest = 1.0;

        // Only the toggle's leftmost 24 px columns are scanned. Some pixel there must reach a
        // ratio of at least 2 against the card.
        for (int y = toggle.getY(); y < toggle.getBottom(); ++y)
            for (int x = toggle.getX(); x < toggle.getX() + 24; ++x)
                strongest = std::max (strongest, contrast (image.getPixelAt (x, y), card));

        EXPECT_GE (strongest, 2.0) << "theme " << theme;
    }
}
