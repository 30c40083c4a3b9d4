#include "support/ComponentTestSupport.h"

#include "ui/PillButton.h"
#include "ui/TessaronLnfHolder.h"
#include "ui/Theme.h"
#include "ui/Typography.h"

#include <gtest/gtest.h>

// A user's own text (a reference file's name, a preset's name) drawn where it appears: each
// character must look as it does on its own, and a lowercase ü must keep its dots apart from
// its stems, or it reads as a small Ü.

namespace
{
    const juce::String sample = juce::String::fromUTF8 ("\xc3\xa9 \xc3\xbc \xc3\xa4 \xc3\xb6 \xc3\x9c");

    struct Place
    {
        juce::String name;
        juce::Font font;
    };

    juce::Image drawGlyphs (const juce::GlyphArrangement& glyphs, int width, int height)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        glyphs.draw (g);
        return image;
    }

    juce::Rectangle<int> cellOf (const juce::PositionedGlyph& glyph, const juce::Image& image)
    {
        const auto left = (int) std::floor (glyph.getLeft()) - 1;
        const auto right = (int) std::ceil (glyph.getRight()) + 1;
        return juce::Rectangle<int> (left, 0, right - left, image.getHeight()).getIntersection (image.getBounds());
    }

    int largestDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> cell)
    {
        int largest = 0;
        for (int y = cell.getY(); y < cell.getBottom(); ++y)
            for (int x = cell.getX(); x < cell.getRight(); ++x)
                largest = std::max (largest, std::abs ((int) a.getPixelAt (x, y).getAlpha() - (int) b.getPixelAt (x, y).getAlpha()));
        return largest;
    }

    /** Whether, between the first and the last row with ink, some row is at most faintly inked
        (under 40 %): the dots of a diaeresis stand apart from the letter below them. */
    bool dotsStandApart (const juce::Image& image, juce::Rectangle<int> cell)
    {
        std::vector<int> rowInk;
        for (int y = cell.getY(); y < cell.getBottom(); ++y)
        {
            int ink = 0;
            for (int x = cell.getX(); x < cell.getRight(); ++x)
                ink = std::max (ink, (int) image.getPixelAt (x, y).getAlpha());
            rowInk.push_back (ink);
        }

        const auto inked = [] (int ink) { return ink >= 128; };
        const auto first = std::find_if (rowInk.begin(), rowInk.end(), inked);
        const auto last = std::find_if (rowInk.rbegin(), rowInk.rend(), inked).base();
        return first < last && std::any_of (first, last, [] (int ink) { return ink < 102; });
    }

    juce::String describe (const juce::Image& image, juce::Rectangle<int> cell)
    {
        juce::String text;
        for (int y = cell.getY(); y < cell.getBottom(); ++y)
        {
            juce::String row;
            bool any = false;
            for (int x = cell.getX(); x < cell.getRight(); ++x)
            {
                const auto a = image.getPixelAt (x, y).getAlpha();
                any = any || a > 0;
                row << " .:-=+*#%@"[std::min (9, a / 26)];
            }
            if (any)
                text << row << "\n";
        }
        return text;
    }

    /** Each character of the sample drawn in the line and alone, compared pixel by pixel. */
    void checkGlyphs (const Place& place)
    {
        SCOPED_TRACE (place.name.toStdString() + " at " + place.font.toString().toStdString());

        const auto height = (int) std::ceil (place.font.getHeight() * 2.0f);
        const auto baseline = (float) std::round (place.font.getHeight() * 1.4f);
        juce::GlyphArrangement line;
        line.addLineOfText (place.font, sample, 4.0f, baseline);
        const auto width = (int) std::ceil (line.getBoundingBox (0, -1, true).getRight()) + 8;
        const auto whole = drawGlyphs (line, width, height);
        uitest::savePng (whole, "user-text-" + juce::File::createLegalFileName (place.name + " " + place.font.toString()), 6);

        for (int i = 0; i < line.getNumGlyphs(); ++i)
        {
            const auto& glyph = line.getGlyph (i);
            if (glyph.isWhitespace())
                continue;

            const auto character = juce::String::charToString (glyph.getCharacter());
            juce::GlyphArrangement one;
            one.addLineOfText (place.font, character, glyph.getLeft(), baseline);
            const auto alone = drawGlyphs (one, width, height);
            const auto cell = cellOf (glyph, whole);

            EXPECT_LE (largestDifference (whole, alone, cell), 8) << character << " in the line:\n"
                                                                << describe (whole, cell) << "alone:\n"
                                                                << describe (alone, cell);
            EXPECT_TRUE (dotsStandApart (whole, cell)) << character << " has its mark joined to the letter:\n"
                                                        << describe (whole, cell);
        }
    }

    struct UserTextGlyphsTest : ::testing::Test
    {
        ~UserTextGlyphsTest() override { Theme::textScale = 1.0f; }

        std::shared_ptr<TessaronLnfHolder> holder = getSharedLookAndFeel();
        juce::TemporaryFile folder;
    };
}

// In the order the fault showed: the chooser's list, the file-name pill, the Save Preset field,
// the preset menu; at the default text size and at a larger one.
TEST_F (UserTextGlyphsTest, EveryPlaceDrawsEachCharacterAsItIs)
{
    ASSERT_TRUE (folder.getFile().createDirectory());
    ASSERT_TRUE (folder.getFile().getChildFile (sample + ".wav").replaceWithText ("RIFF"));
    auto& lookAndFeel = holder->lookAndFeel;

    for (const auto scale : { 1.0f, 1.1f, 1.3f })
    {
        Theme::textScale = scale;
        const auto suffix = "-" + juce::String (scale, 1);

        // The chooser's list: a row draws the name in a font of 0.7 times the row height.
        juce::TimeSliceThread thread ("list");
        thread.startThread();
        juce::DirectoryContentsList contents (nullptr, thread);
        contents.setDirectory (folder.getFile(), false, true);
        ASSERT_TRUE (uitest::waitFor ([&] { return ! contents.isStillLoading() && contents.getNumFiles() == 1; }));
        juce::FileListComponent list (contents);
        list.setSize (420, 60);
        list.updateContent();   // the list loaded before the component listened to it
        uitest::pumpMessages (50);
        uitest::savePng (uitest::render (list), "user-text-list" + suffix, 2);
        checkGlyphs ({ "chooser list", juce::Font ((float) list.getRowHeight() * 0.7f) });
        thread.stopThread (2000);

        // The file-name pill of the reference panel.
        PillButton pill { sample + ".wav", 0xff4a9eff, 14.0f };
        pill.setSize (pill.getIdealWidth(), 28);
        uitest::savePng (uitest::render (pill), "user-text-pill" + suffix, 2);
        checkGlyphs ({ "file pill", Typography::scaledBoldMonoFont (14.0f) });

        // The Save Preset box's name field: the framework's alert box gives its text fields
        // the look-and-feel's message font.
        juce::TextEditor field ("name");
        field.setFont (lookAndFeel.getAlertWindowMessageFont());
        field.setText (sample);
        field.setSize (300, 28);
        uitest::savePng (uitest::render (field), "user-text-field" + suffix, 2);
        checkGlyphs ({ "save preset field", field.getFont() });

        // The preset menu: its items are drawn in the look-and-feel's menu font.
        const auto menuFont = lookAndFeel.getPopupMenuFont();
        juce::Image item (juce::Image::ARGB, 300, 30, true);
        {
            juce::Graphics g (item);
            lookAndFeel.drawPopupMenuItem (g, item.getBounds(), false, true, false, false, false, sample, {}, nullptr, nullptr);
        }
        uitest::savePng (item, "user-text-menu" + suffix, 2);
        checkGlyphs ({ "preset menu", menuFont });
    }
}
