/*
 * Tests the hint bar: where its five analysis pills sit, how binding shows and writes analyser
 * settings, hover hints routed through a HintManager, and how the gesture and help text are drawn.
 * The fixture uses theme 2 and a 1100×24 bar. The manager's change callback is the only path that
 * hands content to the bar. The bar is put on the desktop only when a display exists, and tests
 * that need real menus or pointer moves skip otherwise.
 */
#include "BarTestSupport.h"

#include "editor/HintBar.h"
#include "support/FakeSpectrumSettings.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

namespace
{
    struct HintBarFixture : ::testing::Test
    {
        HintBarFixture()
        {
            setTheme (2);
            bar.setBounds (0, 0, 1100, 24);
            hints.defaultContent = { "HOVER", "To see tooltips" };
            // The change callback is set before the bar is attached, so the bar sees every hint
            // the manager publishes.
            hints.setOnChange ([this] (const HintManager::HintContent& c) { bar.setHint (c); });
            bar.setHintManager (&hints);

            onScreen = uitest::hasDisplay();

            if (onScreen)
            {
                bar.addToDesktop (juce::ComponentPeer::windowIsTemporary);
                bar.setVisible (true);
                // Pumping messages lets the temporary window's peer appear before the pointer is
                // moved.
                uitest::pumpMessages (50);
                bartest::leave (bar); // the pointer may still rest where an earlier test left it
            }
        }

        // Gesture and text returned as a pair, so one comparison checks both.
        std::pair<juce::String, juce::String> shown() const { return { bar.getHint().gesture, bar.getHint().text }; }

        uitest::ThemeGuard guard;
        HintManager hints;
        HintBar bar;
        FakeSpectrumSettings settings;
        bool onScreen = false;
    };

// Used as the first statement of a test body; GTEST_SKIP returns from that test when nothing is on
// screen.
#define NEEDS_DISPLAY() if (! onScreen) GTEST_SKIP() << "needs a display"

    using Shown = std::pair<juce::String, juce::String>;
}

TEST_F (HintBarFixture, PillsStandInGroupsFromTheRightEdge)
{
    // The FFT pill's right edge is at 1080, 20 px in from the bar's end.
    EXPECT_EQ (bar.fftPill.getBounds(), juce::Rectangle<int> (1016, 2, 64, 20));
    EXPECT_EQ (bar.overlapPill.getBounds(), juce::Rectangle<int> (900, 2, 64, 20));
    EXPECT_EQ (bar.smoothingPill.getBounds(), juce::Rectangle<int> (552, 2, 64, 20));
    EXPECT_EQ (bar.fftPill.accent, Theme::interactiveBlue);

    bar.setAnalysisControlsVisible (false);
    for (auto* pill : { &bar.fftPill, &bar.overlapPill, &bar.decayPill, &bar.slopePill, &bar.smoothingPill })
        EXPECT_FALSE (pill->isVisible());

    // Hidden pills leave the whole width to the text; nothing is drawn at their place.
    bar.setHint ({ "CLICK", juce::String::repeatedString ("Long help text ", 12) });
    // The bar's fill is the window background at alpha 0xf2, and pixels within 3 of it count as
    // empty.
    const auto background = juce::Colour (Theme::windowBackground).withAlpha ((juce::uint8) 0xf2);
    auto image = uitest::render (bar);
    // Fewer empty pixels than the area holds between x 1000 and 1076 means the long text was drawn
    // into the hidden pills' place.
    EXPECT_LT (uitest::countPixels (image, background, 3, { 1000, 0, 76, 24 }), 76 * 24) << "text reaches the right";
    EXPECT_EQ (uitest::countPixels (image, background, 3, { 1088, 0, 12, 24 }), 12 * 24) << "but stops 12 px short";

    bar.setAnalysisControlsVisible (true);
    image = uitest::render (bar);
    EXPECT_EQ (uitest::countPixels (image, background, 3, { 512, 0, 8, 24 }), 8 * 24)
        << "the text stops eight pixels before the smoothing label";
}

TEST_F (HintBarFixture, BindingShowsTheAnalysersValues)
{
    // The FFT index is the order minus 8: order 13 gives index 5, and index 8 later gives order
    // 16.
    settings.fftOrder = 13;
    settings.overlap = 3;
    settings.decay = 0.9f;
    settings.slope = -3.0f;
    settings.smoothing = 2;
    // An empty save callback: binding alone must never call it.
    bar.bindAnalysisPills (settings, {});

    EXPECT_EQ (bar.fftPill.getSelectedIndex(), 5);
    EXPECT_EQ (bar.overlapPill.getSelectedIndex(), 1) << "4x";
    EXPECT_EQ (bar.decayPill.getSelectedIndex(), 2) << "Med";
    EXPECT_EQ (bar.slopePill.getSelectedIndex(), 0) << "0";
    EXPECT_EQ (bar.smoothingPill.getSelectedIndex(), 2);
    EXPECT_EQ (settings.decay, 0.9f) << "binding only shows, it never writes";
}

TEST_F (HintBarFixture, ChoosingAPillSetsTheAnalyserAndSaves)
{
    NEEDS_DISPLAY();
    int saves = 0;
    bar.bindAnalysisPills (settings, [&saves] { ++saves; });

    // chooseFromMenu opens the pill's menu on screen and picks the row at that index.
    ASSERT_TRUE (bartest::chooseFromMenu (bar.smoothingPill, 3));
    EXPECT_EQ (bar.smoothingPill.getSelectedIndex(), 3);
    EXPECT_EQ (settings.smoothing, 3) << "1/12";
    EXPECT_EQ (saves, 1);

    // Each case pairs a pill and menu index with a check on the setting it should write.
    const std::tuple<DropdownPill*, int, std::function<bool()>> cases[] = {
        { &bar.fftPill, 8, [this] { return settings.fftOrder == 16; } },
        { &bar.overlapPill, 5, [this] { return settings.overlap == 64; } },
        { &bar.decayPill, 1, [this] { return settings.decay == 0.85f; } },
        { &bar.slopePill, 4, [this] { return settings.slope == 6.0f; } },
    };

    for (const auto& [pill, index, check] : cases)
    {
        ASSERT_TRUE (bartest::chooseFromMenu (*pill, index));
        EXPECT_TRUE (check()) << index;
    }

    // One save per choice: the smoothing choice plus four cases.
    EXPECT_EQ (saves, 5);
}

TEST_F (HintBarFixture, HoveringAPillShowsItsHelp)
{
    NEEDS_DISPLAY();
    EXPECT_EQ (shown(), Shown ("HOVER", "To see tooltips"));

    const std::pair<DropdownPill*, const char*> cases[] = {
        { &bar.fftPill, "FFT size  |  large = fine lows" },
        { &bar.overlapPill, "FFT overlap  |  higher = smoother, more CPU" },
        { &bar.decayPill, "Peak decay speed" },
        { &bar.slopePill, "Spectrum tilt (dB/oct)" },
        { &bar.smoothingPill, "Octave smoothing" },
    };

    for (const auto& [pill, text] : cases)
    {
        bartest::mouseAt (*pill, { 10.0f, 10.0f });
        EXPECT_EQ (shown(), Shown ("CLICK", text));
    }

    bartest::leave (bar);
    EXPECT_EQ (shown(), Shown ("HOVER", "To see tooltips"));

    // Leaving brings back whatever else is pushed.
    auto other = hints.push ({ "CLICK | KEY Z", "Freeze / resume display" }, 20);
    bartest::mouseAt (bar.decayPill, { 10.0f, 10.0f });
    // Hovering pushes the pill's hint, but an earlier hint of equal priority keeps the top.
    EXPECT_EQ (shown().first, "CLICK | KEY Z") << "an earlier hint of equal priority stays on top";
    bartest::leave (bar);
    EXPECT_EQ (shown(), Shown ("CLICK | KEY Z", "Freeze / resume display"));
    other.reset();
    EXPECT_EQ (shown(), Shown ("HOVER", "To see tooltips"));

    // The bar's own area pushes nothing.
    bartest::mouseAt (bar, { 40.0f, 12.0f });
    EXPECT_EQ (shown(), Shown ("HOVER", "To see tooltips"));
}

TEST_F (HintBarFixture, Pictures)
{
    // The gesture is set in bright text, the help in dim text; both start at the left.
    const auto ink = [] (const juce::Image& image, juce::uint32 colour, juce::Rectangle<int> area)
    {
        return uitest::countPixels (image, juce::Colour (colour), 40, area);
    };

    bar.bindAnalysisPills (settings, {});
    bar.setHint ({ "CLICK | KEY Z", "Freeze / resume display" });
    const auto spectrum = uitest::render (bar);
    uitest::savePng (spectrum, "hintbar-spectrum");
    // At scale 2 the image is 48 px high, which the text-only check's area relies on.
    uitest::savePng (uitest::render (bar, 2.0f), "hintbar-spectrum@2x");
    EXPECT_GT (ink (spectrum, Theme::brightText, { 0, 0, 150, 24 }), 10) << "the gesture";
    EXPECT_GT (ink (spectrum, Theme::dimText, { 150, 0, 250, 24 }), 10) << "the help text";

    bar.setAnalysisControlsVisible (false);
    bar.setHint ({ "DRAG", "Move the time window  |  ALT+double-click resets the offset  |  wheel zooms the window" });
    const auto scope = uitest::render (bar);
    uitest::savePng (scope, "hintbar-scope");
    EXPECT_GT (ink (scope, Theme::dimText, { 300, 0, 200, 24 }), 10) << "the whole help text";
    EXPECT_GT (ink (scope, Theme::brightText, { 0, 0, 60, 24 }), 10) << "the gesture";

    bar.setHint ({ "", "Snapshot saved" });
    const auto textOnly = uitest::render (bar, 2.0f);
    uitest::savePng (textOnly, "hintbar-text-only@2x");
    EXPECT_GT (ink (textOnly, Theme::dimText, { 0, 0, 300, 48 }), 10);
    // An empty gesture draws no bright text anywhere.
    EXPECT_EQ (ink (textOnly, Theme::brightText, textOnly.getBounds()), 0) << "no gesture";
}
