#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's look-and-feel: the theme palette on the framework's colour ids, pill-style
    buttons, tick boxes and sliders, fonts sized by the text scale and resolved to the
    embedded monospaced faces. */
class TessaronLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TessaronLookAndFeel() = default;
    ~TessaronLookAndFeel() override;

    /** Copies the current palette and sets the colour table from it. */
    void applyTheme();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;

    /** Where an alert box of these bounds draws its icon: a square the height of the title
        line, centred on it in the column the box keeps free left of its text. */
    static juce::Rectangle<float> alertIconArea (juce::Rectangle<int> boxBounds, const juce::TextLayout& text);

    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

private:
    juce::uint32 windowBackground = 0;
    juce::uint32 controlBackground = 0;
    juce::uint32 border = 0;
    juce::uint32 accent = 0;
    juce::uint32 text = 0;
    juce::uint32 dimText = 0;
    juce::uint32 panelBackground = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessaronLookAndFeel)
};
