#pragma once

/** The loudness readings, DC reading, short-term history and reset request as the GUI
    sees them. Getters are lock-free reads of values the audio thread publishes. */
class ILufsSource
{
public:
    virtual ~ILufsSource() = default;
    virtual float getMomentaryLufs() const = 0;
    virtual float getShortTermLufs() const = 0;
    virtual float getIntegratedLufs() const = 0;
    virtual float getPeakDb() const = 0;
    virtual float getPsr() const = 0;
    virtual float getCrestDb() const = 0;
    virtual float getHeadroomDb() const = 0;
    virtual float getLoudnessRange() const = 0;
    virtual float getMaxMomentaryLufs() const = 0;
    virtual float getMaxShortTermLufs() const = 0;
    virtual float getMaxPeakDb() const = 0;
    virtual float getPlr() const = 0;
    virtual float getDcOffsetDb() const = 0;
    virtual int copyShortTermHistory (float* destination, int maxCount) const = 0;
    virtual void requestReset() = 0;
};
