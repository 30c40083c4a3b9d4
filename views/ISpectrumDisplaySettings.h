#pragma once

#include "views/IColorSettings.h"
#include "views/IFftSettings.h"
#include "views/IRangeSettings.h"
#include "views/IReferenceLineSettings.h"

/** How the area under a spectrum curve is filled (the int of setFillMode). */
enum class FillMode
{
    none = 0,
    colourRamp = 1,
    solid = 2
};

/** Scale of the spectrum's frequency axis (the int of setFrequencyScale). */
enum class FrequencyScale
{
    logarithmic = 0,
    linear = 1
};

/** Everything the preferences and the settings loader and saver change on the spectrum. */
struct ISpectrumDisplaySettings : public IRangeSettings,
                                  public IColorSettings,
                                  public IFftSettings,
                                  public IReferenceLineSettings
{
    virtual void setFillMode (int mode) = 0;
    virtual int getFillMode() const = 0;
    virtual void setHighDpi (bool highDpi) = 0;
    virtual void setShowTooltip (bool show) = 0;
    virtual bool getShowTooltip() const = 0;
    virtual void setInterpolation (bool interpolate) = 0;
    virtual bool getInterpolation() const = 0;
    virtual void setCurveSimplify (bool simplify) = 0;
    virtual bool getCurveSimplify() const = 0;
    virtual void setBrightness (float brightness) = 0;
    virtual float getBrightness() const = 0;
    virtual void setFrequencyScale (int scale) = 0;
    virtual int getFrequencyScale() const = 0;
    virtual void setSplitSpectrum (bool split) = 0;
    virtual bool getSplitSpectrum() const = 0;
};
