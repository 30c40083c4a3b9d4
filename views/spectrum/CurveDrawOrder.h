#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** Ids of the spectrum's curve layers. */
enum CurveLayer
{
    ghostLayer = 0,
    primaryLayer = 1,
    secondaryLayer = 2,
    peakHoldLayer = 3,
    referenceLinesLayer = 4
};

/** Stores the ids joined by "," under "curveDrawOrder"; nothing when the settings file
    cannot be opened. */
void saveCurveDrawOrder (const std::vector<int>& layers);

/** The stacking order of the spectrum's curve layers, first drawn first (at the back).
    Repeated or missing ids are kept as they are: the layer walk draws what the list names. */
struct CurveDrawOrder
{
    std::vector<int> layers;
    std::function<void()> onChanged;

    CurveDrawOrder();

    /** Takes a list of the same length, stores it and reports the change; others are ignored. */
    void setOrder (const std::vector<int>& newLayers);
    void resetToDefault();
    /** Reads the stored order once, at construction; a text that does not give exactly as many
        ids in 0..4 as the list holds is ignored. onChanged is not called. */
    void loadStored();
    void saveCurveDrawOrder() const;

    /** The ids a stored text names: split at ",", each piece read as a decimal integer
        (no digits read as 0), values outside 0..4 dropped. */
    static std::vector<int> parse (const juce::String& text);
};
