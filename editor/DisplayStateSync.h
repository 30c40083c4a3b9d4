#pragma once

#include "reference/ReferenceSource.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

class FooterBar;
class SpectrumAnalyzer;
class OscilloscopeView;
class WaterfallView;
class HintBar;
class ReferencePanel;

/** Maps the processor's "Display" tree to the editor's controls and back. The pointers are
    the editor's children; a null one skips the keys of its control. Message thread only. */
struct DisplayStateSync
{
    FooterBar* footer = nullptr;
    SpectrumAnalyzer* spectrum = nullptr;
    OscilloscopeView* oscilloscope = nullptr;
    WaterfallView* waterfall = nullptr;
    HintBar* hintBar = nullptr;
    ReferencePanel* referencePanel = nullptr;

    std::function<ReferenceSource()> getReferenceSource;
    std::function<void (ReferenceSource)> setReferenceSource;

    /** Pushes every key present in the tree into its control, in a fixed order; an invalid
        or empty tree changes nothing. The view mode goes through the given function. */
    void applyDisplayState (const juce::ValueTree& state, const std::function<void (int)>& setViewMode) const;

    /** A new "Display" tree holding the controls' current values. */
    juce::ValueTree captureDisplayState (int viewMode) const;
};
