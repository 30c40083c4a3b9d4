/*
 * Tests the shared base of the preference pages: how addSection cuts a card off the top of an
 * area, how a layout replaces the cards and when it repaints them, how the card fill is coloured
 * and drawn, and how combo boxes are styled. OneCardTab stands in for a real page and lays out one
 * card of adjustable height each time it is resized. Each case builds a fresh PreferenceTab or
 * OneCardTab and reads back its sections list, a child's colours or a rendered image. The one test
 * that switches themes restores the palette with ThemeGuard.
 */
#include "preferences/PreferenceTab.h"

#include "support/ComponentTestSupport.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

namespace
{
    /** A page with one card of a given content height, laid out as the real pages do. */
    struct OneCardTab : PreferenceTab
    {
        // Read on every layOut, so changing it and then calling resized() is how a test moves the
        // card.
        int contentHeight = 30;
        // innerArea keeps what addSection returned, and leftOver keeps what remained of the bounds
        // after the card was cut off.
        juce::Rectangle<int> innerArea, leftOver;

        void layOut() override
        {
            // Starts from the whole page each time, so every layout works out the card from
            // scratch.
            leftOver = getLocalBounds();
            innerArea = addSection (leftOver, contentHeight);
        }
    };
}

TEST (PreferenceTabTest, AddSectionCutsCardsOffTheTop)
{
    // area is the input and content the requested inner height; card is the section recorded,
    // inner the returned area, and rest what is left in area afterwards.
    struct Case { juce::Rectangle<int> area; int content; juce::Rectangle<int> card, inner, rest; };

    // A card is the content plus 8 pixels of inset on each side, cut from the top: 64 of content
    // in 596 by 464 gives an 80-high card, an inner 580 by 64 at (8, 8) and 384 left below. A
    // shorter area becomes the card whole, and an inner size that would go negative stops at zero,
    // as with the 10-high and the 0- and 12-wide areas.
    const Case cases[] {
        { { 0, 0, 596, 464 }, 64, { 0, 0, 596, 80 }, { 8, 8, 580, 64 }, { 0, 80, 596, 384 } },
        { { 10, 20, 100, 50 }, 64, { 10, 20, 100, 50 }, { 18, 28, 84, 34 }, { 10, 70, 100, 0 } },    // short area: all of it
        { { 0, 0, 100, 10 }, 30, { 0, 0, 100, 10 }, { 8, 8, 84, 0 }, { 0, 10, 100, 0 } },           // shorter than the insets
        { { 0, 0, 0, 200 }, 30, { 0, 0, 0, 46 }, { 8, 8, 0, 30 }, { 0, 46, 0, 154 } },               // zero width
        { { 0, 0, 12, 200 }, 30, { 0, 0, 12, 46 }, { 8, 8, 0, 30 }, { 0, 46, 12, 154 } },
    };

    for (const auto& c : cases)
    {
        // A fresh tab per case, so sections holds only the card this call adds.
        PreferenceTab tab;
        auto area = c.area;
        EXPECT_EQ (tab.addSection (area, c.content), c.inner) << c.area.toString();
        ASSERT_EQ (tab.sections.size(), 1u);
        EXPECT_EQ (tab.sections[0], c.card);
        // addSection moves the top of area down past the card, so area is checked afterwards as
        // the remainder.
        EXPECT_EQ (area, c.rest);
    }

    PreferenceTab tab;
    // The one-argument form records the whole rectangle as the card and returns it inset by 8 on
    // each side; a 10 by 10 card leaves an empty inner area at (13, 13).
    EXPECT_EQ (tab.addSection (juce::Rectangle<int> (0, 54, 596, 372)), juce::Rectangle<int> (8, 62, 580, 356));
    EXPECT_EQ (tab.addSection (juce::Rectangle<int> (5, 5, 10, 10)), juce::Rectangle<int> (13, 13, 0, 0));
    EXPECT_EQ (tab.sections.size(), 2u);
}

TEST (PreferenceTabTest, ResizingTwiceLeavesOneSetOfCards)
{
    OneCardTab tab;
    // The third setSize repeats the size; one card remains, so each layout replaces the list
    // rather than adding to it.
    tab.setSize (300, 200);
    tab.setSize (320, 220);
    tab.setSize (320, 220);
    ASSERT_EQ (tab.sections.size(), 1u);
    // 30 of content plus 16 of insets gives 46.
    EXPECT_EQ (tab.sections[0], juce::Rectangle<int> (0, 0, 320, 46));
}

// The cards are painted by the page, so a layout that moves them must repaint it even when
// the page keeps its size (the window would otherwise show the old cards); one that leaves
// them where they were need not.
TEST (PreferenceTabTest, LayingOutAgainRepaintsOnlyWhenACardChanged)
{
    // Counts the invalidations the page asks of its cached image, standing in for repaints without
    // drawing anything.
    struct Invalidations : juce::CachedComponentImage
    {
        explicit Invalidations (int& counter) : count (counter) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { ++count; return true; }
        bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
        void releaseResources() override {}
        int& count;
    };

    int repaints = 0;
    OneCardTab tab;
    // Made visible because JUCE passes on no repaint request for a hidden component.
    tab.setVisible (true);
    tab.setSize (300, 200);
    tab.setCachedComponentImage (new Invalidations (repaints));
    // Zeroed after the image is attached, so only the layouts below are counted.
    repaints = 0;

    // Same size and content height give the same card, which must cost no repaint.
    tab.resized();
    EXPECT_EQ (repaints, 0) << "the same card";

    tab.contentHeight = 68;
    tab.resized();
    EXPECT_EQ (repaints, 1) << "a taller card";
    // 68 plus 16 of insets gives an 84-high card.
    EXPECT_EQ (tab.sections[0], juce::Rectangle<int> (0, 0, 300, 84));

    tab.contentHeight = 30;
    tab.resized();
    EXPECT_EQ (repaints, 2) << "a shorter one";
}

TEST (PreferenceTabTest, CardFillKeepsAlpha38InEveryThemeAndPaintsIt)
{
    uitest::ThemeGuard guard;

    for (int theme : { 0, 1, 2 })
    {
        setTheme (theme);
        const auto border = juce::Colour (Theme::border);
        const auto fill = PreferenceTab::cardFill();
        // The fill is the theme's border colour at a fixed alpha of 0x38, whatever the theme.
        EXPECT_EQ (fill.getAlpha(), 0x38) << theme;
        EXPECT_EQ (fill.getRed(), border.getRed());
        EXPECT_EQ (fill.getGreen(), border.getGreen());
        EXPECT_EQ (fill.getBlue(), border.getBlue());

        OneCardTab tab;
        tab.contentHeight = 64;
        tab.setSize (200, 120);
        // The card is 64 + 16 = 80 high, so row 40 is inside it, row 0 is on its outline and row
        // 100 is below it.
        const auto image = uitest::render (tab);

        // Inside the card: the fill over a cleared image; the border on the outline; nothing below.
        EXPECT_TRUE (uitest::near (image.getPixelAt (100, 40), fill, 3)) << theme << " " << image.getPixelAt (100, 40).toString();
        EXPECT_GT (image.getPixelAt (100, 0).getAlpha(), 0x80);
        EXPECT_EQ (image.getPixelAt (100, 100).getAlpha(), 0);
    }
}

TEST (PreferenceTabTest, ZeroSizedCardsAreRecordedButNotPainted)
{
    PreferenceTab tab;
    tab.setSize (50, 50);
    tab.addSection (juce::Rectangle<int> (0, 0, 0, 40));
    tab.addSection (juce::Rectangle<int> (0, 0, 40, 0));
    EXPECT_EQ (tab.sections.size(), 2u);
    // Every one of the 2500 pixels stays transparent, so neither empty card is drawn.
    EXPECT_EQ (uitest::countPixels (uitest::render (tab), juce::Colours::transparentBlack, 0), 50 * 50);
}

TEST (PreferenceTabTest, StyleComboBoxSetsTheFourColours)
{
    juce::ComboBox combo;
    // The first colour goes to text and arrow, the second to the background, and the outline
    // becomes fully transparent.
    PreferenceTab::styleComboBox (combo, juce::Colour (0xff112233), juce::Colour (0xff445566));
    EXPECT_EQ (combo.findColour (juce::ComboBox::textColourId), juce::Colour (0xff112233));
    EXPECT_EQ (combo.findColour (juce::ComboBox::arrowColourId), juce::Colour (0xff112233));
    EXPECT_EQ (combo.findColour (juce::ComboBox::backgroundColourId), juce::Colour (0xff445566));
    EXPECT_EQ (combo.findColour (juce::ComboBox::outlineColourId), juce::Colour (0x00000000u));
}
