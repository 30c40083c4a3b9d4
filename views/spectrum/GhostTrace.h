#pragma once

#include "views/StereoSampleFifo.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Queue, history and curves of the reference signal drawn behind the live traces. */
struct GhostTrace
{
    static constexpr int queueCapacity = 131072;

    StereoSampleFifo fifo { queueCapacity, 1 };
    int hopCounter = 0;
    int unfilled = 0; // new samples still missing from the first whole frame
    std::vector<float> targetPrimary, targetSecondary;
    std::vector<float> displayPrimary, displaySecondary;
    bool seedDisplay = true;
    juce::Path primaryPath, secondaryPath;
    juce::Path primaryOutline, secondaryOutline; // the curves alone, for the strokes

    /** Zeroed history of historyLength samples (at least n) that waits for n new samples,
        curves of n/2 + 1 values at the floor; the queue itself is left alone. */
    void reset (int n, float floorDb, int historyLength);
    /** Seeds the display from the targets after the first analysis, else glides toward them. */
    void updateDisplay (float factor, bool analysed) noexcept;
};
