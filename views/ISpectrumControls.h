#pragma once

#include "views/IVisualizerControls.h"

/** The spectrum's controls: those of every visualiser plus peak hold and band audition. */
struct ISpectrumControls : public IVisualizerControls
{
    virtual void setPeakHold (bool enabled) = 0;
    virtual bool isPeakHold() const = 0;
    virtual void notifyAudition (bool active, float frequencyHz, float q, bool reject) = 0;
};
