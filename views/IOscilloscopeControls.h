#pragma once

#include "views/IVisualizerControls.h"

/** What the footer bar, the keyboard actions and the display-state restore drive in the
    oscilloscope. Offsets are in beats; the time division indexes 1/16 bar .. 8 bars. */
struct IOscilloscopeControls : IVisualizerControls
{
    virtual void setVerticalScale (float scale) = 0;
    virtual void setTimeDivision (int index) = 0;
    virtual float getWindowMs() const = 0;
    virtual void setTimeOffset (double beats) = 0;
    virtual double getTimeOffset() const = 0;
    virtual void setBpm (double bpm) = 0;
    virtual void setSpectralColoring (bool on) = 0;
    virtual bool isSpectralColoring() const = 0;
    virtual void setSplitView (bool on) = 0;
    virtual bool isSplitView() const = 0;
    virtual void setDbCursor (bool on) = 0;
    virtual bool isDbCursor() const = 0;
    virtual void setBrightness (float brightness) = 0;
    virtual float getBrightness() const = 0;
};
