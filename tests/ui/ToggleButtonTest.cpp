/*
 * Exercises ToggleButton both as a plain framework toggle and as a split button with a dropdown
 * zone on its left. The SplitToggleButton fixture turns off the framework's own toggling, enables
 * custom click handling and the zone, and counts every callback. Each test drives the button with
 * uitest::click using separate press and release points, then checks the counters and the toggle
 * state. The look tests render the button and compare single pixels or pixel counts against Theme
 * colours and the accent. The last test pins the ideal-width arithmetic for the label, the leading
 * icon and the zone.
 */
#include "support/ComponentTestSupport.h"

#include "ui/PixelAlignedCachedImage.h"
#include "ui/Theme.h"
#include "ui/ToggleButton.h"
#include "ui/Typography.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // A single black rectangle that fills its whole viewBox. Wherever it is drawn it covers its
    // box, so a pixel at the icon's centre shows the tint the button applies. The tests expect the
    // accent or dim text there, never black.
    const juce::String toggleSquareIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect x="0" y="0" width="10" height="10" fill="#000000"/></svg>)";

    // Opaque accent handed to every button here; rendered pixels are compared with it exactly.
    constexpr juce::uint32 toggleAccent = 0xff4c8bd8u;

    // A split button as the footer bar makes it: own click handling, framework toggling off.
    struct SplitToggleButton : ::testing::Test
    {
        // With setClickingTogglesState (false) and customClickHandling set, the button does not
        // flip itself through the framework. The tests still see the toggle state change alongside
        // onToggle, so the custom path does both. onClick is cleared so only the three counted
        // callbacks can fire.
        SplitToggleButton()
        {
            setTheme (2);
            button.setBounds (0, 0, 120, 28);
            button.setVisible (true);
            button.setDropdownIcon (toggleSquareIcon, 10.0f);
            button.customClickHandling = true;
            button.hasDropdownZone = true;
            button.setClickingTogglesState (false);
            button.onClick = nullptr;
            button.onToggle = [this] { ++toggles; };
            button.onDropdownClick = [this] { ++zoneClicks; };
            button.onModifierClick = [this] (const juce::ModifierKeys& m) { ++modifierClicks; lastMods = m; };
        }

        // Renders the button in its current state, saves a copy for inspection under the given
        // name, and returns the image for pixel checks.
        juce::Image shot (const juce::String& name)
        {
            auto image = uitest::render (button);
            uitest::savePng (image, "toggle-" + name, 4);
            return image;
        }

        uitest::ThemeGuard guard;
        // The 14.0f matches the size later passed to Typography::scaledBoldMonoFont when the label
        // width is measured.
        ToggleButton button { "OUT", toggleAccent, 14.0f };
        // One counter per route a click can take: main-part toggle, dropdown zone, or modifier
        // click.
        int toggles = 0, zoneClicks = 0, modifierClicks = 0;
        juce::ModifierKeys lastMods;
    };
}

// Without custom handling the button is an ordinary framework toggle. Each click flips the state
// and fires onClick, but onToggle is never called. A shift-click at x = 70 toggles like any other
// click.
TEST (ToggleButtonPlain, BehavesAsAFrameworkToggle)
{
    ToggleButton button ("HOLD", toggleAccent, 14.0f);
    button.setBounds (0, 0, 80, 28);
    button.setVisible (true);
    // The button installs a PixelAlignedCachedImage as its component cache from construction,
    // before anything is painted.
    EXPECT_NE (dynamic_cast<PixelAlignedCachedImage*> (button.getCachedComponentImage()), nullptr);

    int clicks = 0, toggles = 0;
    button.onClick = [&clicks] { ++clicks; };
    button.onToggle = [&toggles] { ++toggles; };

    uitest::click (button, { 4.0f, 10.0f }, { 4.0f, 10.0f });
    EXPECT_TRUE (button.getToggleState());
    uitest::click (button, { 70.0f, 10.0f }, { 70.0f, 10.0f }, juce::ModifierKeys::shiftModifier);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (clicks, 2);
    EXPECT_EQ (toggles, 0);
}

// The zone is the icon size plus 16: 10 + 16 = 26 for the icon set in the fixture.
TEST_F (SplitToggleButton, ZoneIsDecidedByThePressPosition)
{
    EXPECT_FLOAT_EQ (button.getZoneWidth(), 26.0f);

    // The press at x = 10 lies inside the 26-pixel zone, so this counts as a zone click even
    // though the release at x = 100 is outside it.
    uitest::click (button, { 10.0f, 14.0f }, { 100.0f, 14.0f }); // press in zone, release outside it
    EXPECT_EQ (zoneClicks, 1);
    EXPECT_EQ (toggles, 0);
    EXPECT_FALSE (button.getToggleState());

    // The press at x = 60 lies in the main part, so the button toggles even though the release at
    // x = 5 is inside the zone.
    uitest::click (button, { 60.0f, 14.0f }, { 5.0f, 14.0f }); // press outside, release in zone
    EXPECT_EQ (zoneClicks, 1);
    EXPECT_EQ (toggles, 1);
    EXPECT_TRUE (button.getToggleState());
}

// Shift and alt go to onModifierClick wherever the press lands, including x = 5 inside the zone.
// Ctrl is not treated as a modifier click, so a ctrl-press in the zone still reaches
// onDropdownClick.
TEST_F (SplitToggleButton, ShiftOrAltWinsOverTheZoneButCtrlDoesNot)
{
    uitest::click (button, { 5.0f, 14.0f }, { 5.0f, 14.0f }, juce::ModifierKeys::shiftModifier);
    uitest::click (button, { 60.0f, 14.0f }, { 60.0f, 14.0f }, juce::ModifierKeys::altModifier);
    EXPECT_EQ (modifierClicks, 2);
    EXPECT_TRUE (lastMods.isAltDown());
    EXPECT_EQ (zoneClicks + toggles, 0);

    uitest::click (button, { 5.0f, 14.0f }, { 5.0f, 14.0f }, juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (zoneClicks, 1);
    EXPECT_EQ (modifierClicks, 2);

    // The callback may also be written without arguments.
    int plain = 0;
    // onModifierClick accepts a lambda without the ModifierKeys argument as well as one with it.
    button.onModifierClick = [&plain] { ++plain; };
    uitest::click (button, { 60.0f, 14.0f }, { 60.0f, 14.0f }, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (plain, 1);

    // With no modifier callback, a shift-click neither toggles nor falls through to any other
    // route.
    button.onModifierClick = nullptr;
    uitest::click (button, { 60.0f, 14.0f }, { 60.0f, 14.0f }, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (toggles, 0) << "unbound modifier click does nothing";
}

// A press in the zone with no dropdown callback does not fall back to toggling.
TEST_F (SplitToggleButton, ZoneWithoutCallbackDoesNothing)
{
    button.onDropdownClick = nullptr;
    uitest::click (button, { 5.0f, 14.0f }, { 5.0f, 14.0f });
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (toggles, 0);
}

// The Return key and triggerClick deliver the click asynchronously, so the test waits for the
// counter before checking it. Only a real mouse press chooses the zone.
TEST_F (SplitToggleButton, KeyboardOrAccessibilityClickNeverUsesAStalePressPosition)
{
    // Before any mouse press (press x still 0, inside the zone) the Return key toggles.
    EXPECT_TRUE (static_cast<juce::Component&> (button).keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    uitest::waitFor ([this] { return toggles > 0; });
    EXPECT_EQ (toggles, 1);
    EXPECT_EQ (zoneClicks, 0);

    // A real press at x = 5 records a press position inside the zone. The following triggerClick
    // must ignore that position and toggle.
    uitest::click (button, { 5.0f, 14.0f }, { 5.0f, 14.0f });
    ASSERT_EQ (zoneClicks, 1);

    // The accessibility press action is triggerClick(); the earlier press in the zone is stale.
    button.triggerClick();
    uitest::waitFor ([this] { return toggles > 1; });
    EXPECT_EQ (toggles, 2);
    EXPECT_EQ (zoneClicks, 1);
}

// hoverZone is 0 over the zone, 1 over the main part and −1 after the mouse leaves. Each rendered
// image must fill only the hovered side with the lifted colour, leave the other side transparent,
// and draw the divider in the border colour.
TEST_F (SplitToggleButton, HoverHighlightsOnlyTheHoveredPart)
{
    button.mouseEnter (uitest::mouseEvent (button, { 5.0f, 14.0f }));
    EXPECT_EQ (button.hoverZone, 0);
    button.mouseMove (uitest::mouseEvent (button, { 80.0f, 14.0f }));
    EXPECT_EQ (button.hoverZone, 1);

    // Puts the button in the over state so painting uses the hover look. hoverZone is then forced
    // to 0 to render the left side without moving the mouse.
    button.setState (juce::Button::buttonOver);
    auto right = shot ("hover-right");
    button.hoverZone = 0;
    auto left = shot ("hover-left");
    button.mouseExit (uitest::mouseEvent (button, { 200.0f, 14.0f }));
    EXPECT_EQ (button.hoverZone, -1);

    // Expected hover fill. Pixels may differ from it by up to 20 per channel, which allows for
    // blending at the rounded body.
    const auto lifted = juce::Colour (Theme::pillBackground).brighter (0.1f);
    // Row 3 lies inside the rounded body on both sides of the divider at x = 26.
    EXPECT_TRUE (uitest::near (right.getPixelAt (60, 3), lifted, 20));
    EXPECT_EQ (right.getPixelAt (15, 3).getAlpha(), 0);
    EXPECT_TRUE (uitest::near (left.getPixelAt (15, 3), lifted, 20));
    EXPECT_EQ (left.getPixelAt (60, 3).getAlpha(), 0);
    EXPECT_EQ (right.getPixelAt (26, 14), juce::Colour (Theme::border)) << "divider";
}

// (13, 14) is the middle of the zone: half of its 26-pixel width and half of the 28-pixel height.
TEST_F (SplitToggleButton, LeadingIconFollowsTheLitFlagAndOffIcon)
{
    const juce::Point<int> iconCentre (13, 14);

    auto image = shot ("unlit");
    EXPECT_EQ (image.getPixelAt (iconCentre.x, iconCentre.y), juce::Colour (Theme::dimText));

    // Setting secondaryState alone is enough to draw the leading icon in the accent.
    button.secondaryState = true;
    image = shot ("lit");
    EXPECT_EQ (image.getPixelAt (iconCentre.x, iconCentre.y), juce::Colour (toggleAccent));

    // The off icon is a flat bar; it replaces the leading square while not lit.
    button.setDropdownOffIcon (R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect x="0" y="4" width="10" height="2" fill="#000000"/></svg>)");
    // The off icon spans rows 4 to 6 of its 10-unit box. Pixel (9, 10) lies inside the square's
    // 10-pixel box around (13, 14) but outside the bar, while the centre pixel is still covered.
    button.lit = false;
    image = shot ("off-icon");
    EXPECT_EQ (image.getPixelAt (9, 10).getAlpha(), 0) << "the full square is not drawn";
    EXPECT_EQ (image.getPixelAt (iconCentre.x, iconCentre.y), juce::Colour (Theme::dimText));

    // An empty string removes the off icon, and the full square comes back in dim text.
    button.setDropdownOffIcon ({});
    image = shot ("off-icon-removed");
    EXPECT_EQ (image.getPixelAt (9, 10), juce::Colour (Theme::dimText));
}

// With a main icon set, no pixel uses the label colour, and the ideal width is 28 despite the
// 40-pixel bounds. When the button is disabled, the icon is checked against dim text at partial
// alpha.
TEST (ToggleButtonLook, MainIconHidesTheLabelAndDisabledFades)
{
    uitest::ThemeGuard guard;
    ToggleButton button ("FS", toggleAccent, 14.0f);
    button.setBounds (0, 0, 40, 28);
    button.setIcon (toggleSquareIcon);
    // dontSendNotification sets the state without callbacks. The icon's accent colour therefore
    // comes from the toggle state alone.
    button.setToggleState (true, juce::dontSendNotification);

    auto image = uitest::render (button);
    uitest::savePng (image, "toggle-main-icon", 4);
    EXPECT_EQ (image.getPixelAt (20, 14), juce::Colour (toggleAccent)) << "lit by the toggle state";
    EXPECT_EQ (uitest::countPixels (image, juce::Colour (Theme::text)), 0) << "no label";
    EXPECT_EQ (button.getIdealWidth(), 28);

    button.setEnabled (false);
    image = uitest::render (button);
    EXPECT_TRUE (uitest::near (image.getPixelAt (20, 14), juce::Colour (Theme::dimText).withAlpha ((juce::uint8) 0x4c), 5));
}

// A framed button is filled with the panel background and outlined on its top row. Its label is
// dim text when off, full text when on, and muted text when hovered off. The counts over 10 only
// show that the label uses that colour somewhere.
TEST (ToggleButtonLook, FramedButtonAndLabelColours)
{
    uitest::ThemeGuard guard;
    ToggleButton button ("MWMW", toggleAccent, 16.0f);
    button.setBounds (0, 0, 100, 28);
    button.framed = true;

    auto off = uitest::render (button);
    uitest::savePng (off, "toggle-framed-off", 4);
    EXPECT_EQ (off.getPixelAt (5, 14), juce::Colour (Theme::panelBackground));
    EXPECT_EQ (off.getPixelAt (50, 0), juce::Colour (Theme::border)) << "outline";
    EXPECT_GT (uitest::countPixels (off, juce::Colour (Theme::dimText)), 10);

    button.setToggleState (true, juce::dontSendNotification);
    auto on = uitest::render (button);
    uitest::savePng (on, "toggle-framed-on", 4);
    EXPECT_GT (uitest::countPixels (on, juce::Colour (Theme::text)), 10);

    button.setToggleState (false, juce::dontSendNotification);
    button.setState (juce::Button::buttonOver);
    auto hovered = uitest::render (button);
    EXPECT_GT (uitest::countPixels (hovered, juce::Colour (Theme::mutedText)), 10);
}

// With icon size 0, the zone width uses h − 8 = 20, so the zone is 20 + 16 = 36. The ideal width
// adds 20 + 16 for the icon, plus 8 after the label, plus a further 9 once the zone is on. A
// label-only button is the label width plus 16.
TEST (ToggleButtonLook, LeadingIconSizeAndIdealWidth)
{
    uitest::ThemeGuard guard;
    ToggleButton button ("REF", toggleAccent, 14.0f);
    button.setBounds (0, 0, 120, 28);
    button.setDropdownIcon (toggleSquareIcon, 0.0f);
    // The icon is drawn in the accent only because both lit and useLitState are set here.
    button.lit = true;
    button.useLitState = true;

    // Without a size the square is h′ − 8 = 19 pixels, from x = 8.
    auto image = uitest::render (button);
    uitest::savePng (image, "toggle-leading-icon", 4);
    EXPECT_EQ (uitest::countPixels (image, juce::Colour (toggleAccent), 2, { 0, 14, 120, 1 }), 19);
    EXPECT_EQ (image.getPixelAt (8, 14), juce::Colour (toggleAccent));

    // The label is measured with the same font the button uses, so the expected widths follow any
    // change to the typeface or text scale.
    const auto tw = Typography::scaledBoldMonoFont (14.0f).getStringWidthFloat ("REF");
    EXPECT_EQ (button.getIdealWidth(), (int) std::ceil (20.0f + 16.0f + tw + 8.0f));
    button.hasDropdownZone = true;
    EXPECT_EQ (button.getIdealWidth(), (int) std::ceil (20.0f + 16.0f + 9.0f + tw + 8.0f));
    EXPECT_FLOAT_EQ (button.getZoneWidth(), 36.0f) << "zone uses h − 8";

    ToggleButton labelOnly ("REF", toggleAccent, 14.0f);
    labelOnly.setBounds (0, 0, 120, 28);
    EXPECT_EQ (labelOnly.getIdealWidth(), (int) std::ceil (tw + 16.0f));
}
