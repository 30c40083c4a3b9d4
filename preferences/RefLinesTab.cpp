/*
 * Builds the guideline page from six fixed rows, one for each possible line, whose controls write
 * into the spectrum settings as soon as they change. The constructor copies the lines present at
 * opening into savedLines and binds each row's callbacks to line index i. It then calls
 * refreshRows, which shows only the first getCount() rows and loads the settings' values into them
 * without notifications. Adding or removing a line changes the settings first and then calls
 * refreshRows, which re-runs the layout so the card follows the number of lines. revert and
 * resetToDefaults rewrite every line through applyLines and refresh the rows the same way.
 */
#include "preferences/RefLinesTab.h"

#include "preferences/PreferenceStyle.h"
#include "ui/Theme.h"
#include "ui/Typography.h"
#include "views/ISpectrumDisplaySettings.h"
#include "views/ReferenceLine.h"

#include <algorithm>

namespace
{
    // Saved and factory lines are different records with the same fields.
    template <typename Lines>
    void applyLines (IReferenceLineSettings& settings, const Lines& lines, int count)
    {
        // The count is set before the per-line setters, so the indices written below are exactly 0
        // to count - 1.
        settings.setCount (count);

        for (int i = 0; i < count; ++i)
        {
            // lines must hold at least count entries; savedCount is clamped to maxRows, the size
            // of savedLines, and the defaults pass their own size.
            const auto& line = lines[(size_t) i];
            settings.setEnabled (i, line.enabled);
            settings.setSlope (i, line.slopeDbPerOct);
            settings.setAnchorDb (i, line.anchorDb);
            settings.setColour (i, line.colour);
            settings.setLabel (i, line.label);
        }
    }

    // Height of the column-header strip above the rows.
    constexpr int headerHeight = 18;
    using PreferenceStyle::rowHeight;
    // Vertical space left under each row.
    constexpr int lineRowGap = 8;
    constexpr int sliderWidth = 140;
    constexpr int gap = 4;

    // The second argument makes the value box editable; it is 46 by 20 px, to the right of the
    // track.
    void styleRowSlider (juce::Slider& slider, double lo, double hi, double step)
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 46, 20);
        slider.setRange (lo, hi, step);
    }
}

RefLinesTab::Row::Row()
    : removeButton ("x", Theme::brightText, 14.0f)
{
    setComponentID ("tessaron.guidelineRow");

    enableToggle.setButtonText ({});
    // Slope runs from -12 to +12 dB/oct in 0.1 steps and shows one decimal; the anchor runs from
    // -60 to +12 dB in whole steps.
    styleRowSlider (slopeSlider, -12.0, 12.0, 0.1);
    slopeSlider.setNumDecimalPlacesToDisplay (1);
    styleRowSlider (anchorSlider, -60.0, 12.0, 1.0);
    anchorSlider.setTextValueSuffix ("dB");
    labelEditor.setMultiLine (false);
    // Centred in the whole box: a top indent would push the text below the middle.
    labelEditor.setJustification (juce::Justification::centredLeft);
    labelEditor.setIndents (labelEditor.getLeftIndent(), 0);
    // Without this the remove button would stay latched after a click.
    removeButton.setClickingTogglesState (false);

    for (auto* c : std::initializer_list<juce::Component*> { &enableToggle, &swatch, &slopeSlider, &anchorSlider,
                                                             &labelEditor, &removeButton })
        addAndMakeVisible (c);
}

// Laid out left to right with 4 px gaps, and the label editor takes whatever is left. For example,
// a 500 px row gives 26 + 4 + 26 + 4 + 140 + 4 + 140 + 4 = 348 px on the left and 20 + 4 on the
// right, which leaves 128 px for the label.
void RefLinesTab::Row::resized()
{
    auto r = getLocalBounds();
    enableToggle.setBounds (r.removeFromLeft (26));
    r.removeFromLeft (gap);
    swatch.setBounds (r.removeFromLeft (26));
    r.removeFromLeft (gap);
    slopeSlider.setBounds (r.removeFromLeft (sliderWidth));
    r.removeFromLeft (gap);
    anchorSlider.setBounds (r.removeFromLeft (sliderWidth));
    r.removeFromLeft (gap);

    auto removeColumn = r.removeFromRight (20);
    removeButton.setBounds (removeColumn.withSizeKeepingCentre (20, 20));
    r.removeFromRight (gap);
    labelEditor.setBounds (r);
}

RefLinesTab::RefLinesTab (ISpectrumDisplaySettings& s)
    : addButton ("+ Add", Theme::brightText, 14.0f),
      settings (s)
{
    addButton.setClickingTogglesState (false);

    // Clamped so that a count above six, or below zero, cannot overrun savedLines.
    savedCount = std::clamp (settings.getCount(), 0, maxRows);
    for (int i = 0; i < savedCount; ++i)
        savedLines[(size_t) i] = { settings.getSlope (i), settings.getAnchorDb (i), settings.getColour (i),
                                   settings.getLabel (i), settings.isEnabled (i) };

    slopeHeader.setText ("Slope dB/oct", juce::dontSendNotification);
    anchorHeader.setText ("Anchor dB", juce::dontSendNotification);
    labelHeader.setText ("Label", juce::dontSendNotification);
    for (auto* header : { &slopeHeader, &anchorHeader, &labelHeader })
        addAndMakeVisible (header);

    // All six rows exist for the page's whole life; addChildComponent leaves them hidden until
    // refreshRows shows the first count of them.
    for (int i = 0; i < maxRows; ++i)
    {
        auto& row = rows[(size_t) i];
        addChildComponent (row);

        // Each callback writes line i at once. refreshRows loads values with notifications off, so
        // refreshing never comes back through these callbacks.
        row.enableToggle.onClick = [this, i, &row] { settings.setEnabled (i, row.enableToggle.getToggleState()); };
        row.swatch.onChange = [this, i] (juce::Colour c) { settings.setColour (i, c); };
        row.slopeSlider.onValueChange = [this, i, &row] { settings.setSlope (i, (float) row.slopeSlider.getValue()); };
        row.anchorSlider.onValueChange = [this, i, &row] { settings.setAnchorDb (i, (float) row.anchorSlider.getValue()); };
        row.labelEditor.onTextChange = [this, i, &row] { settings.setLabel (i, row.labelEditor.getText()); };
        // Focus leaves the label editor first, because refreshRows then either loads another
        // line's label into this row (the later lines move up one index) or hides the row.
        row.removeButton.onClick = [this, i, &row]
        {
            if (row.labelEditor.hasKeyboardFocus (true))
                row.labelEditor.giveAwayKeyboardFocus();

            settings.removeLine (i);
            refreshRows();
        };
    }

    addButton.onClick = [this]
    {
        // The rows are refreshed only when addLine returns zero or more; the Add button is also
        // disabled once six lines exist.
        if (settings.addLine() >= 0)
            refreshRows();
    };
    addAndMakeVisible (addButton);

    refreshRows();
}

void RefLinesTab::refreshRows()
{
    const auto count = settings.getCount();

    for (int i = 0; i < maxRows; ++i)
    {
        auto& row = rows[(size_t) i];
        row.setVisible (i < count);

        if (i >= count)
            continue;

        // Every setter below is silent, so loading a row does not write the same value back into
        // the settings.
        row.enableToggle.setToggleState (settings.isEnabled (i), juce::dontSendNotification);
        row.slopeSlider.setValue (settings.getSlope (i), juce::dontSendNotification);
        row.anchorSlider.setValue (settings.getAnchorDb (i), juce::dontSendNotification);
        row.labelEditor.setText (settings.getLabel (i), false);
        row.swatch.colour = settings.getColour (i);
        row.swatch.repaint();
        row.removeButton.setEnabled (true);
    }

    addButton.setEnabled (count < maxRows);
    // resized() re-runs layOut, whose card height depends on the line count: two lines give 2 * 38
    // + 52 = 128 px of content.
    resized();
}

void RefLinesTab::revert()
{
    applyLines (settings, savedLines, savedCount);
    refreshRows();
}

void RefLinesTab::resetToDefaults()
{
    const auto& defaults = defaultReferenceLines();
    applyLines (settings, defaults, static_cast<int> (defaults.size()));
    refreshRows();
}

void RefLinesTab::applyTheme()
{
    // One font, scaled by Theme::textScale, serves both the headers and the label editors' text.
    const auto font = Typography::monoFont (14.0f * Theme::textScale);

    for (auto* header : { &slopeHeader, &anchorHeader, &labelHeader })
    {
        if (header->getFont() != font)
            header->setFont (font);

        // At a scale of 1.0 the header text is never squeezed narrower to fit its box.
        header->setMinimumHorizontalScale (1.0f);
        header->setColour (juce::Label::textColourId, juce::Colour (Theme::mutedText));
    }

    // Hidden rows are styled too, so a row shown later by Add already matches the theme.
    for (auto& row : rows)
    {
        for (auto* slider : { &row.slopeSlider, &row.anchorSlider })
        {
            slider->setColour (juce::Slider::textBoxTextColourId, juce::Colour (Theme::brightText));
            slider->setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (Theme::panelBackground));
            slider->setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000u));
            slider->repaint();
        }

        row.labelEditor.setColour (juce::TextEditor::textColourId, juce::Colour (Theme::brightText));
        row.labelEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (Theme::panelBackground));
        row.labelEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000u));
        row.labelEditor.applyFontToAllText (font);

        row.removeButton.accent = Theme::mutedText;
        row.removeButton.repaint();
    }

    addButton.accent = Theme::brightText;
    addButton.repaint();
}

void RefLinesTab::layOut()
{
    // The card's inner height is 38 px per line plus 52 px for the headers, the gap and the Add
    // button row.
    const auto count = std::clamp (settings.getCount(), 0, maxRows);
    auto area = getLocalBounds();
    auto inner = addSection (area, count * 38 + 52);

    auto header = inner.removeFromTop (std::min (headerHeight, inner.getHeight()));
    // 60 px skips the toggle, the swatch and their gaps (26 + 4 + 26 + 4), so each header sits
    // above its slider column.
    header.removeFromLeft (std::min (60, header.getWidth()));
    slopeHeader.setBounds (header.removeFromLeft (std::min (sliderWidth, header.getWidth())));
    header.removeFromLeft (std::min (gap, header.getWidth()));
    anchorHeader.setBounds (header.removeFromLeft (std::min (sliderWidth, header.getWidth())));
    header.removeFromLeft (std::min (gap, header.getWidth()));
    labelHeader.setBounds (header);

    inner.removeFromTop (std::min (gap, inner.getHeight()));

    for (int i = 0; i < count; ++i)
    {
        // Rows are placed only for the visible lines; hidden rows keep whatever bounds they had
        // before.
        rows[(size_t) i].setBounds (inner.removeFromTop (std::min (rowHeight, inner.getHeight())));
        inner.removeFromTop (std::min (lineRowGap, inner.getHeight()));
    }

    // The Add button sits under the last row, 74 px wide and one row high, both capped to the
    // space left.
    addButton.setBounds (inner.getX(), inner.getY(), std::min (74, inner.getWidth()),
                         std::min (rowHeight, inner.getHeight()));
}
