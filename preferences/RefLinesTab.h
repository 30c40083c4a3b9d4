#pragma once

#include "preferences/ColourSwatch.h"
#include "preferences/PreferenceTab.h"
#include "ui/PillButton.h"

#include <array>

struct ISpectrumDisplaySettings;

/** A guide line as the "Guidelines" page captured it when the window opened. */
struct SavedGuideLine
{
    float slopeDbPerOct = 0.0f;
    float anchorDb = 0.0f;
    juce::Colour colour;
    juce::String label;
    bool enabled = false;
};

/** The "Guidelines" page: up to six guide lines edited on the spectrum at once; stored only
    by the window's Save. */
class RefLinesTab : public PreferenceTab
{
public:
    static constexpr int maxRows = 6;

    /** One line's controls; row i edits line i. */
    class Row : public juce::Component
    {
    public:
        Row();
        void resized() override;

        juce::ToggleButton enableToggle;
        ColourSwatch swatch;
        juce::Slider slopeSlider, anchorSlider;
        juce::TextEditor labelEditor;
        PillButton removeButton;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Row)
    };

    explicit RefLinesTab (ISpectrumDisplaySettings& settings);

    /** Brings the rows in line with the spectrum's lines without firing any row callback. */
    void refreshRows();

    void applyTheme() override;
    void revert() override;
    void resetToDefaults() override;
    void layOut() override;

    juce::Label slopeHeader, anchorHeader, labelHeader;
    std::array<Row, maxRows> rows;
    PillButton addButton;

private:
    ISpectrumDisplaySettings& settings;
    std::array<SavedGuideLine, maxRows> savedLines;
    int savedCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RefLinesTab)
};
