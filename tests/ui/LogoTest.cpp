/*
 * Tests a logo component's hit area, its click handling, its bar colours and the wrapping of its
 * animation phase. The fixture sets theme 2 and 220 by 60 bounds, and records every
 * onAnimationToggled value; press calls mouseDown directly at a position. A click toggles the
 * animation unless it falls in the letter area. That area is only known after a paint, and it only
 * diverts clicks once onLetterClicked is set. While animating, the logo drops its cached image,
 * and timerCallback advances the phase.
 */
#include "support/ComponentTestSupport.h"

#include "ui/Logo.h"
#include "ui/PixelAlignedCachedImage.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

namespace
{
    struct LogoTest : ::testing::Test
    {
        LogoTest()
        {
            setTheme (2);
            logo.setBounds (0, 0, 220, 60);
            logo.onAnimationToggled = [this] (bool on) { toggles.push_back (on); };
        }

        void press (float x, float y) { logo.mouseDown (uitest::mouseEvent (logo, { x, y })); }

        uitest::ThemeGuard guard;
        Logo logo;
        std::vector<bool> toggles;
        int letterClicks = 0;
    };
}

TEST_F (LogoTest, HitAreaIsTheDesignWidthScaledByHeight)
{
    // At height 60 the hit area runs from x 0 to 220 inclusive. At height 30 the limit becomes
    // 110, because the width scales with height: 30 / 60 × 220 = 110.
    EXPECT_TRUE (logo.hitTest (0, 5));
    EXPECT_TRUE (logo.hitTest (220, 59));
    EXPECT_FALSE (logo.hitTest (221, 5));
    EXPECT_FALSE (logo.hitTest (-1, 5));

    logo.setSize (300, 30);
    EXPECT_TRUE (logo.hitTest (110, 0));
    EXPECT_FALSE (logo.hitTest (111, 0));
}

TEST_F (LogoTest, BeforeThePaintEveryClickTogglesTheAnimation)
{
    logo.onLetterClicked = [this] { ++letterClicks; };
    // Before any paint the letter area is empty, so every press toggles the animation.
    EXPECT_TRUE (logo.getLetterArea().isEmpty());
    EXPECT_NE (logo.getCachedComponentImage(), nullptr);

    press (105.0f, 30.0f);
    EXPECT_TRUE (logo.isAnimating());
    // The component is not cached while animating. Once the animation stops, a
    // PixelAlignedCachedImage is installed again.
    EXPECT_EQ (logo.getCachedComponentImage(), nullptr) << "not cached while animating";

    press (105.0f, 30.0f);
    EXPECT_FALSE (logo.isAnimating());
    EXPECT_NE (dynamic_cast<PixelAlignedCachedImage*> (logo.getCachedComponentImage()), nullptr);

    EXPECT_EQ (toggles, (std::vector<bool> { true, false }));
    // onLetterClicked is bound but never called, because no letter area exists yet.
    EXPECT_EQ (letterClicks, 0);
}

TEST_F (LogoTest, LetterClickCallsTheOwnerOnlyWhenBound)
{
    auto image = uitest::render (logo);
    uitest::savePng (image, "logo-rest", 4);

    const auto area = logo.getLetterArea();
    // At height 60 the letter area starts at x 102, spans the full height and is between 10 and 20
    // wide.
    EXPECT_FLOAT_EQ (area.getX(), 102.0f);
    EXPECT_FLOAT_EQ (area.getY(), 0.0f);
    EXPECT_FLOAT_EQ (area.getHeight(), 60.0f);
    EXPECT_GT (area.getWidth(), 10.0f);
    EXPECT_LT (area.getWidth(), 20.0f);

    // The letter is drawn in the accent inside its area; the rest of the name in bright text after it.
    EXPECT_GT (uitest::countPixels (image, juce::Colour (Theme::accentGreen), 2, area.toNearestInt()), 10);
    // The region from the letter's right edge over the next 100 columns must hold bright-text
    // pixels.
    EXPECT_GT (uitest::countPixels (image, juce::Colour (Theme::brightText), 2, { (int) area.getRight(), 0, 100, 60 }), 20);

    // The left edge counts as inside, but with no onLetterClicked bound the press toggles the
    // animation instead.
    press (area.getX(), 30.0f); // left edge is inside; nothing is bound yet
    EXPECT_TRUE (logo.isAnimating());
    // This press stops the animation again, so toggles is now true, false.
    press (area.getX(), 30.0f);

    logo.onLetterClicked = [this] { ++letterClicks; };
    press (area.getX(), 30.0f);
    // The bottom row, y 59, is also inside the area.
    press (area.getCentreX(), 59.0f);
    EXPECT_EQ (letterClicks, 2);
    // The right edge is outside, so this press toggles the animation: toggles ends as true, false,
    // true.
    press (area.getRight(), 30.0f); // right edge is outside
    EXPECT_EQ (letterClicks, 2);
    EXPECT_TRUE (logo.isAnimating());
    EXPECT_EQ (toggles, (std::vector<bool> { true, false, true }));
}

TEST_F (LogoTest, BarsTakeTheAccentWhileAnimatingAndThemeAtNextPaint)
{
    const juce::Point<int> barPixel (4, 30); // bar 0 spans x 0..9, y 14..49 at rest

    EXPECT_EQ (uitest::render (logo).getPixelAt (barPixel.x, barPixel.y), juce::Colour (Theme::brightText));

    press (5.0f, 5.0f);
    auto animating = uitest::render (logo);
    uitest::savePng (animating, "logo-animating", 4);
    EXPECT_EQ (animating.getPixelAt (barPixel.x, barPixel.y), juce::Colour (Theme::accentGreen));

    press (5.0f, 5.0f);
    // The theme changes while the logo is stopped, and the next render shows the new bar colour,
    // so the colour is read at paint time.
    setTheme (1);
    EXPECT_EQ (uitest::render (logo).getPixelAt (barPixel.x, barPixel.y), juce::Colour (0xff15181du));
}

TEST_F (LogoTest, PhaseWrapsAfterAWholeNumberOfPeriods)
{
    press (5.0f, 5.0f);
    ASSERT_TRUE (logo.isAnimating());

    float previous = 0.0f;

    // Each tick adds about 0.15 to the phase. After 4188 ticks the phase is about 628.2, still
    // below 200π ≈ 628.32. Tick 4189 reaches about 628.35 and wraps to about 0.03. previous keeps
    // the value from before the last tick.
    for (int tick = 1; tick <= 4189; ++tick)
    {
        previous = logo.getPhase();
        logo.timerCallback();
    }

    EXPECT_GT (previous, 628.0f);
    EXPECT_LT (logo.getPhase(), 0.15f);
    EXPECT_GT (logo.getPhase(), 0.0f);
    // sin (1.2 i + phase) is continuous across the wrap: 200π is a whole number of periods.
    EXPECT_NEAR (std::sin (previous + 0.15f), std::sin (logo.getPhase()), 1.0e-3f);

    press (5.0f, 5.0f);
    EXPECT_FALSE (logo.isAnimating());
}
