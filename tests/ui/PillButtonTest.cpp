/*
 * Tests the pill toggle button by rendering it with the shared UI test helpers and probing single
 * pixels or counting pixels of one colour. The fixture selects theme 2, sizes the pill to 120×32
 * and makes it visible. shot() renders the current state and saves each image under a name, so
 * every test changes some state and then takes a new shot. The tests cover the cached-image
 * install and click toggling, body and label colours per state, a disabled ancestor, icon
 * colouring across toggle, enablement and a theme switch, and the ideal width. The guard member is
 * declared before the pill, so it is built first and destroyed last.
 */
#include "support/ComponentTestSupport.h"

#include "ui/PillButton.h"
#include "ui/PixelAlignedCachedImage.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

namespace
{
    // A 10×10 viewBox filled entirely by one black rect. The tests expect the accent at the icon's
    // centre, not black, so drawing the icon must replace its own fill colour.
    const juce::String squareIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect x="0" y="0" width="10" height="10" fill="#000000"/></svg>)";

    // Passed to the pill's constructor and searched for in shots. An exact match of this colour
    // marks label or icon pixels drawn in the accent.
    constexpr juce::uint32 pillAccent = 0xff45b97cu;

    struct PillButtonTest : ::testing::Test
    {
        PillButtonTest()
        {
            // Members are built before this body runs, so the guard already exists when theme 2 is
            // selected.
            setTheme (2);
            // These bounds fix the coordinates the tests probe: x 3 lies inside the body near the
            // left edge, y 16 is the vertical centre, and (60, 16) is the centre where the icon
            // lands.
            pill.setBounds (0, 0, 120, 32);
            pill.setVisible (true);
        }

        // Renders anew on every call, so state set since the last shot shows up. It writes a PNG
        // named "pill-" plus the given name and returns the image for probing.
        juce::Image shot (const juce::String& name)
        {
            auto image = uitest::render (pill);
            uitest::savePng (image, "pill-" + name, 4);
            return image;
        }

        uitest::ThemeGuard guard;
        PillButton pill { "MWMW", pillAccent, 20.0f };
    };
}

// The pill must carry a PixelAlignedCachedImage from construction, and one click must both turn
// the toggle on and fire onClick exactly once.
TEST_F (PillButtonTest, InstallsThePixelAlignedCacheAndTogglesOnClick)
{
    EXPECT_NE (dynamic_cast<PixelAlignedCachedImage*> (pill.getCachedComponentImage()), nullptr);
    EXPECT_EQ (pill.getButtonText(), "MWMW");

    int clicks = 0;
    pill.onClick = [&clicks] { ++clicks; };
    uitest::click (pill, { 10.0f, 10.0f }, { 10.0f, 10.0f });
    EXPECT_TRUE (pill.getToggleState());
    EXPECT_EQ (clicks, 1);
}

TEST_F (PillButtonTest, BodyAndLabelColoursInEachState)
{
    const auto base = juce::Colour (Theme::pillBackground);

    auto normal = shot ("normal");
    EXPECT_EQ (normal.getPixelAt (3, 16), base);
    EXPECT_GT (uitest::countPixels (normal, juce::Colour (pillAccent)), 10) << "label in the accent";

    // Hover lifts the body by brighter(0.1) and then shades it. Near the top (y 2) it is 0.06
    // brighter again, and near the bottom (y 29) it is 0.14 darker, each within a tolerance of 4
    // per channel.
    pill.setState (juce::Button::buttonOver);
    auto hovered = shot ("hovered");
    const auto lifted = base.brighter (0.1f);
    EXPECT_TRUE (uitest::near (hovered.getPixelAt (3, 2), lifted.brighter (0.06f), 4));
    EXPECT_TRUE (uitest::near (hovered.getPixelAt (3, 29), lifted.darker (0.14f), 4));
    // Hover is reset so that the toggled shot shows the toggle state alone.
    pill.setState (juce::Button::buttonNormal);

    pill.setToggleState (true, juce::dontSendNotification);
    auto toggled = shot ("toggled");
    EXPECT_TRUE (uitest::near (toggled.getPixelAt (3, 16), juce::Colour (pillAccent).withAlpha ((juce::uint8) 0x2e), 6))
        << "translucent accent (channels round at low alpha)";
    EXPECT_GT (uitest::countPixels (toggled, juce::Colour (Theme::brightText)), 10) << "toggled label in bright text";
    // Toggling moves the label from the accent to bright text, so no pixel may match the accent
    // exactly any more.
    EXPECT_EQ (uitest::countPixels (toggled, juce::Colour (pillAccent)), 0);

    // Disabling happens with the toggle still on. This shows that disabling removes the toggled
    // fill but keeps the toggled label colour.
    pill.setEnabled (false);
    auto disabled = shot ("toggled-disabled");
    EXPECT_EQ (disabled.getPixelAt (3, 16).getAlpha(), 0) << "no fill while disabled";
    EXPECT_GT (uitest::countPixels (disabled, juce::Colour (Theme::brightText)), 10) << "still bright, full alpha";
}

TEST_F (PillButtonTest, DisabledAncestorDisablesThePill)
{
    // The pill stays enabled itself, and only the parent is disabled, so the pill has to take its
    // enablement from its ancestors. With the toggle off, its label shows as the accent at alpha
    // 0x4c.
    juce::Component parent;
    parent.addAndMakeVisible (pill);
    parent.setEnabled (false);

    auto image = shot ("parent-disabled");
    EXPECT_EQ (image.getPixelAt (3, 16).getAlpha(), 0);
    EXPECT_GT (uitest::countPixels (image, juce::Colour (pillAccent).withAlpha ((juce::uint8) 0x4c), 3), 5);
    // Detached before the local parent goes out of scope, so the fixture's pill ends up with no
    // parent link.
    parent.removeChildComponent (&pill);
}

TEST_F (PillButtonTest, IconColourFollowsEnablementAndAccentNotToggleState)
{
    pill.setIcon (squareIcon);
    const juce::Point<int> iconCentre (60, 16);

    auto image = shot ("icon");
    // Untoggled and enabled, the icon is drawn in the accent, like the label.
    EXPECT_EQ (image.getPixelAt (iconCentre.x, iconCentre.y), juce::Colour (pillAccent));

    pill.setToggleState (true, juce::dontSendNotification);
    image = shot ("icon-toggled");
    EXPECT_EQ (image.getPixelAt (iconCentre.x, iconCentre.y), juce::Colour (pillAccent)) << "toggling keeps the icon colour";

    // Disabled, the icon takes the accent at alpha 0x4c, the same colour a disabled label shows in
    // the ancestor test.
    pill.setEnabled (false);
    image = shot ("icon-toggled-disabled");
    EXPECT_TRUE (uitest::near (image.getPixelAt (iconCentre.x, iconCentre.y), juce::Colour (pillAccent).withAlpha ((juce::uint8) 0x4c), 5));

    // A theme switch: the owner re-applies its accent, the next paint recolours from the last colour.
    pill.setEnabled (true);
    setTheme (1);
    pill.accent = Theme::accentGreen;
    pill.setToggleState (false, juce::dontSendNotification);
    image = shot ("icon-light-theme");
    EXPECT_EQ (image.getPixelAt (iconCentre.x, iconCentre.y), juce::Colour (Theme::accentGreen));
    EXPECT_EQ (image.getPixelAt (3, 16), juce::Colour (Theme::pillBackground));

    // Icon box is a square of side h − 16, centred.
    EXPECT_EQ (uitest::countPixels (image, juce::Colour (Theme::accentGreen), 2, { 0, 16, 120, 1 }), 16);
}

// A second setIcon with text that is not XML leaves the earlier icon in place. An icon pill's
// ideal width equals its 32 px height.
TEST_F (PillButtonTest, TextThatIsNotXmlKeepsTheIcon)
{
    pill.setIcon (squareIcon);
    pill.setIcon ("this is not <svg");
    EXPECT_EQ (pill.getIdealWidth(), 32) << "still an icon pill";
}

TEST_F (PillButtonTest, IdealWidthGrowsWithTextScaleAndIconPillIsSquare)
{
    // The tests treat 16 px of the ideal width as fixed and the rest as scaling with text. For
    // example, 80 at scale 1 gives 16 + 64 × 1.3 ≈ 99 at 1.3, within the 2 px tolerance.
    const auto atOne = pill.getIdealWidth();
    setTextScale (1.3f);
    const auto atOnePointThree = pill.getIdealWidth();
    EXPECT_GT (atOnePointThree, atOne);
    EXPECT_NEAR (atOnePointThree - 16, (atOne - 16) * 1.3, 2.0);

    // With an icon, the width no longer follows the text and equals the height.
    pill.setIcon (squareIcon);
    EXPECT_EQ (pill.getIdealWidth(), pill.getHeight());
}
