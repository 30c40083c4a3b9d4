#pragma once

#include "views/FrequencyAxis.h"

#include <juce_graphics/juce_graphics.h>

/** The point audition under the right mouse button: centre frequency, Q, the band-pass
    response drawn over the plot and the frequency label above its 0 dB point. Positions
    passed in are relative to the plot's top-left corner. */
struct AuditionMarker
{
    bool active = false;
    float frequencyHz = 1000.0f;
    float q = 4.0f;
    juce::Path responsePath;
    juce::Colour colour;
    juce::String labelText;
    int labelWidth = 0;

    void startAt (float x, float y, float plotWidth, float plotHeight, const FrequencyAxis& axis);
    /** Follows a drag; positions outside the plot are held at its edges. */
    void dragTo (float x, float y, float plotWidth, float plotHeight, const FrequencyAxis& axis);
    void updateLabel();
    void rebuildResponse (float width, float height, const FrequencyAxis& axis);
    void clear();
    void draw (juce::Graphics& g, juce::Rectangle<float> plot, const FrequencyAxis& axis, juce::Colour background) const;

    /** "1.5 kHz" from 1000 Hz up (one decimal), else whole hertz: "999 Hz". */
    static juce::String formatFrequency (float frequencyHz);
};
