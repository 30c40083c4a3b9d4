#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class SpectrumAnalyzer;
class OscilloscopeView;

/** The stacking editor: the ghost, primary and secondary layers listed front first, reordered
    by dragging. A release writes the order into the spectrum, stores it and hands it to the
    oscilloscope; the spectrum's other layers follow the three, in their previous order. */
class CurveOrderPanel : public juce::Component
{
public:
    /** spectrum must not be null; scope may be. */
    CurveOrderPanel (SpectrumAnalyzer* spectrum, OscilloscopeView* scope);

    void reloadFromSpectrum();
    void applyToScope (const std::vector<int>& order);
    void resetToDefault();

    int rowAt (int y) const;
    static juce::String layerName (int id);
    juce::Rectangle<int> rowBounds (int row) const;

    const std::vector<int>& getRows() const noexcept { return rows; }
    int getDragIndex() const noexcept   { return dragIndex; }
    int getTargetIndex() const noexcept { return targetIndex; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;

private:
    SpectrumAnalyzer* spectrum;
    OscilloscopeView* scope;
    std::vector<int> rows { 1, 2, 0 };
    int dragIndex = -1;
    int targetIndex = -1;
    int lastSwapY = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveOrderPanel)
};
