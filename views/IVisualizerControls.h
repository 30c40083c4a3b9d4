#pragma once

/** What the footer bar and the keyboard actions drive in the spectrum and the oscilloscope.
    Channel mode: 0 Mid/Side, 1 Left/Right, 2 Tonal/Transient, 3 Mono. */
struct IVisualizerControls
{
    virtual ~IVisualizerControls() = default;

    virtual void setPrimaryVisible (bool visible) = 0;
    virtual void setSecondaryVisible (bool visible) = 0;
    virtual void setGhostVisible (bool visible) = 0;
    virtual void setFrozen (bool frozen) = 0;
    virtual bool isFrozen() const = 0;
    virtual void setChannelMode (int mode) = 0;
    virtual void setGhostAvailable (bool available) = 0;
};
