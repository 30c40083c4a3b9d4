/*
 * Tests the guide-line page against a real spectrum analyzer that counts each setter call.
 * setLines seeds lines straight into the spectrum, makeTab builds the page, and results are read
 * back from both the spectrum and the page's rows. Cases cover removing, adding up to six,
 * limiting a typed slope, edits reaching the spectrum at once, revert restoring the opening lines,
 * reset to the four defaults, refreshRows calling no setter, label placement and layout. lines()
 * takes a snapshot of every line for exact comparison with operator==.
 */
#include "preferences/RefLinesTab.h"

#include "PreferenceTestRig.h"
#include "ui/Typography.h"
#include "views/ReferenceLine.h"
#include "views/spectrum/SpectrumAnalyzer.h"

#include <gtest/gtest.h>

using tessaron::test::PreferenceTestBase;

namespace
{
    /** The real spectrum, counting the guide-line setters the page calls. */
    struct CountingSpectrum : SpectrumAnalyzer
    {
        // Each setter override adds one before passing on, so a test can zero this and check the
        // page changed nothing.
        int setterCalls = 0;

        void setCount (int n) override                          { ++setterCalls; SpectrumAnalyzer::setCount (n); }
        void setSlope (int i, float v) override                 { ++setterCalls; SpectrumAnalyzer::setSlope (i, v); }
        void setEnabled (int i, bool on) override               { ++setterCalls; SpectrumAnalyzer::setEnabled (i, on); }
        void setAnchorDb (int i, float v) override              { ++setterCalls; SpectrumAnalyzer::setAnchorDb (i, v); }
        void setColour (int i, juce::Colour c) override         { ++setterCalls; SpectrumAnalyzer::setColour (i, c); }
        void setLabel (int i, juce::String text) override       { ++setterCalls; SpectrumAnalyzer::setLabel (i, text); }
    };

    struct Line { float slope, anchor; juce::uint32 colour; juce::String label; bool enabled; };

    struct RefLinesTabTest : PreferenceTestBase
    {
        CountingSpectrum spectrum;

        std::vector<Line> lines() const
        {
            std::vector<Line> result;
            for (int i = 0; i < spectrum.getCount(); ++i)
                result.push_back ({ spectrum.getSlope (i), spectrum.getAnchorDb (i), spectrum.getColour (i).getARGB(),
                                    spectrum.getLabel (i), spectrum.isEnabled (i) });
            return result;
        }

        void setLines (int count)
        {
            spectrum.setCount (count);
            for (int i = 0; i < count; ++i)
            {
                spectrum.setLabel (i, "L" + juce::String (i));
                spectrum.setSlope (i, (float) -i);
                spectrum.setAnchorDb (i, (float) (-10 * i));
            }
        }

        std::unique_ptr<RefLinesTab> makeTab()
        {
            auto tab = std::make_unique<RefLinesTab> (spectrum);
            tab->applyTheme();
            tab->setSize (596, 464);
            return tab;
        }

        // The slider's editable text box, or null when it has none.
        static juce::Label* textBox (juce::Slider& slider)
        {
            for (auto* child : slider.getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                    return label;
            return nullptr;
        }
    };

    bool operator== (const Line& a, const Line& b)
    {
        // Floats are compared exactly, so a restored line must hold the very same values.
        return a.slope == b.slope && a.anchor == b.anchor && a.colour == b.colour && a.label == b.label && a.enabled == b.enabled;
    }
}

TEST_F (RefLinesTabTest, RemovingLineTwoOfFiveShiftsTheRows)
{
    setLines (5);
    auto tab = makeTab();
    uitest::clickAndWait (tab->rows[2].removeButton);

    ASSERT_EQ (spectrum.getCount(), 4);
    EXPECT_EQ (spectrum.getLabel (2), juce::String ("L3"));
    EXPECT_EQ (tab->rows[2].labelEditor.getText(), juce::String ("L3"));
    EXPECT_EQ (tab->rows[3].labelEditor.getText(), juce::String ("L4"));
    EXPECT_DOUBLE_EQ (tab->rows[3].anchorSlider.getValue(), -40.0);
    EXPECT_TRUE (tab->rows[3].isVisible());
    EXPECT_FALSE (tab->rows[4].isVisible());
}

TEST_F (RefLinesTabTest, AddIsDisabledAtSix)
{
    setLines (5);
    auto tab = makeTab();
    EXPECT_TRUE (tab->addButton.isEnabled());
    uitest::clickAndWait (tab->addButton);

    EXPECT_EQ (spectrum.getCount(), 6);
    EXPECT_TRUE (tab->rows[5].isVisible());
    EXPECT_EQ (tab->rows[5].labelEditor.getText(), juce::String ("Line 6"));
    EXPECT_FALSE (tab->addButton.isEnabled());

    uitest::clickAndWait (tab->rows[0].removeButton);
    EXPECT_TRUE (tab->addButton.isEnabled());
}

TEST_F (RefLinesTabTest, ATypedSlopeOf20EndsAs12)
{
    setLines (2);
    auto tab = makeTab();
    auto* box = textBox (tab->rows[1].slopeSlider);
    ASSERT_NE (box, nullptr);
    // A typed 20 is limited to a slope of 12, in the spectrum and on the slider.
    box->setText ("20", juce::sendNotificationSync);

    EXPECT_FLOAT_EQ (spectrum.getSlope (1), 12.0f);
    EXPECT_DOUBLE_EQ (tab->rows[1].slopeSlider.getValue(), 12.0);
}

TEST_F (RefLinesTabTest, EditsReachTheSpectrumAtOnce)
{
    setLines (2);
    auto tab = makeTab();
    auto& row = tab->rows[1];
    uitest::clickAndWait (row.enableToggle);
    row.anchorSlider.setValue (-12.0, juce::sendNotificationSync);
    row.labelEditor.setText ({}, false);
    row.labelEditor.insertTextAtCaret ("Ti");
    // The label goes out on each keystroke; waitFor allows for it arriving after the call returns.
    uitest::waitFor ([&] { return spectrum.getLabel (1) == "Ti"; });
    EXPECT_EQ (spectrum.getLabel (1), juce::String ("Ti")) << "each keystroke";
    row.labelEditor.insertTextAtCaret ("lt");
    uitest::waitFor ([&] { return spectrum.getLabel (1) == "Tilt"; });

    EXPECT_TRUE (spectrum.isEnabled (1));
    EXPECT_FLOAT_EQ (spectrum.getAnchorDb (1), -12.0f);
    EXPECT_EQ (spectrum.getLabel (1), juce::String ("Tilt"));
}

TEST_F (RefLinesTabTest, CancelRestoresTheOpeningLines)
{
    setLines (3);
    spectrum.setEnabled (1, true);
    spectrum.setColour (2, juce::Colour (0xff102030));
    // Snapshot taken before the page opens; revert must return to it after two adds, a remove, a
    // colour and a slope change.
    const auto opening = lines();

    auto tab = makeTab();
    uitest::clickAndWait (tab->addButton);
    uitest::clickAndWait (tab->addButton);
    uitest::clickAndWait (tab->rows[0].removeButton);
    // Calls the swatch's change handler directly, as a picked colour would.
    tab->rows[1].swatch.onChange (juce::Colour (0xffabcdef));
    tab->rows[1].slopeSlider.setValue (5.0, juce::sendNotificationSync);
    ASSERT_NE (lines().size(), opening.size());

    tab->revert();
    EXPECT_TRUE (lines() == opening);
    // The rows follow too: row 2 shows L2 again and row 3 is hidden with three lines.
    EXPECT_EQ (tab->rows[2].labelEditor.getText(), juce::String ("L2"));
    EXPECT_FALSE (tab->rows[3].isVisible());
}

TEST_F (RefLinesTabTest, ResetGivesExactlyTheFourDefaultLines)
{
    setLines (6);
    auto tab = makeTab();
    // From six lines, reset leaves exactly the four defaults, each disabled, and re-enables the
    // add button.
    tab->resetToDefaults();

    ASSERT_EQ (spectrum.getCount(), 4);
    const auto& defaults = defaultReferenceLines();
    for (int i = 0; i < 4; ++i)
    {
        const auto& d = defaults[(size_t) i];
        EXPECT_TRUE ((lines()[(size_t) i] == Line { d.slopeDbPerOct, d.anchorDb, d.colour.getARGB(), d.label, false })) << i;
    }
    EXPECT_EQ (tab->rows[3].labelEditor.getText(), juce::String ("Red"));
    EXPECT_FALSE (tab->rows[4].isVisible());
    EXPECT_TRUE (tab->addButton.isEnabled());
}

TEST_F (RefLinesTabTest, RefreshRowsFiresNoSetter)
{
    setLines (6);
    auto tab = makeTab();
    spectrum.setterCalls = 0;
    tab->refreshRows();
    // Setting the count directly counts a call, so the counter is zeroed again before the refresh
    // being checked.
    spectrum.setCount (2);
    spectrum.setterCalls = 0;
    tab->refreshRows();
    EXPECT_EQ (spectrum.setterCalls, 0);
    EXPECT_FALSE (tab->rows[2].isVisible());
}

TEST_F (RefLinesTabTest, LabelsSitMidRowAndLevelsReadAsEntered)
{
    setTheme (0);
    setLines (1);
    spectrum.setAnchorDb (0, -30.0f);
    spectrum.setLabel (0, "Flag");
    auto tab = makeTab();
    auto& row = tab->rows[0];
    // The level reads with its unit: -30 shows as "-30dB".
    EXPECT_EQ (textBox (row.anchorSlider)->getText(), "-30dB");

    // First and last rows of ink in an image, against its background colour.
    const auto inkRows = [] (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
    {
        // -1 means no ink found; both offsets count from the top of area.
        int top = -1, bottom = -1;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! uitest::near (image.getPixelAt (x, y), background, 40))
                {
                    top = top < 0 ? y - area.getY() : top;
                    bottom = y - area.getY();
                    // One differing pixel marks the row, so the rest of that row is skipped.
                    break;
                }

        return std::pair { top, bottom };
    };

    // The label's text stands where a vertically centred label of the same font and box puts it.
    const auto box = row.labelEditor.getBounds() + row.getPosition();
    const auto editorInk = inkRows (renderPage (*tab), box, juce::Colour (Theme::panelBackground));

    // The reference: a Label of the editor's size in the same mono font at 14 × text scale,
    // centred left.
    juce::Label centred ({}, "Flag");
    centred.setFont (Typography::monoFont (14.0f * Theme::textScale));
    centred.setJustificationType (juce::Justification::centredLeft);
    centred.setColour (juce::Label::textColourId, juce::Colour (Theme::brightText));
    centred.setSize (box.getWidth(), box.getHeight());
    const auto labelImage = uitest::render (centred);
    const auto expected = inkRows (labelImage, labelImage.getBounds(), juce::Colours::transparentBlack);

    // The reference must have drawn some ink, or both ends would be -1.
    ASSERT_GE (expected.first, 0);
    EXPECT_NEAR (editorInk.first, expected.first, 1) << "top of the text";
    EXPECT_NEAR (editorInk.second, expected.second, 1) << "bottom of the text";
}

TEST_F (RefLinesTabTest, LayoutAndPictures)
{
    for (const auto theme : { 0, 1 })
    {
        setTheme (theme);
        spectrum.setCount (0);
        // Dropping to zero and back to five gives both passes the same count; only the first four
        // lines get default values, with every other one enabled.
        spectrum.setCount (5);
        for (int i = 0; i < 4; ++i)
        {
            const auto& d = defaultReferenceLines()[(size_t) i];
            spectrum.setSlope (i, d.slopeDbPerOct);
            spectrum.setColour (i, d.colour);
            spectrum.setLabel (i, d.label);
            spectrum.setEnabled (i, i % 2 == 0);
        }
        auto tab = makeTab();

        ASSERT_EQ (tab->sections.size(), 1u);
        // One card: five rows of 38, 52 for the header row (22) and add button (30), plus 16 of
        // insets, 258 in all.
        EXPECT_EQ (tab->sections[0], juce::Rectangle<int> (0, 0, 596, 5 * 38 + 52 + 16));
        EXPECT_EQ (tab->slopeHeader.getBounds(), juce::Rectangle<int> (68, 8, 140, 18));
        // Rows start 22 below the card's inset and repeat every 38, so row 1 is at 68 and the add
        // button at 30 + 5 × 38 = 220.
        EXPECT_EQ (tab->rows[0].getBounds(), juce::Rectangle<int> (8, 30, 580, 30));
        EXPECT_EQ (tab->rows[1].getBounds().getY(), 68);
        EXPECT_EQ (tab->addButton.getBounds(), juce::Rectangle<int> (8, 220, 74, 30));
        // The remove button sits at the row's right end, centred in its height: 580 - 20 = 560 and
        // (30 - 20) / 2 = 5.
        EXPECT_EQ (tab->rows[0].removeButton.getBounds(), juce::Rectangle<int> (560, 5, 20, 20));

        // Dark and light pictures saved for a person to compare.
        savePage (*tab, theme == 0 ? "prefs-guidelines-dark" : "prefs-guidelines-light");
    }
}
