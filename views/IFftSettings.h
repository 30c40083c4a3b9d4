#pragma once

/** Analysis settings of the spectrum. setFftOrder limits the order to
    FftOrder::minimum..FftOrder::maximum; smoothing mode 0 none, 1..3 fractional-octave. */
struct IFftSettings
{
    virtual ~IFftSettings() = default;

    virtual void setFftOrder (int order) = 0;
    virtual int getFftOrder() const = 0;
    virtual void setOverlapFactor (int factor) = 0;
    virtual int getOverlapFactor() const = 0;
    virtual void setSmoothingMode (int mode) = 0;
    virtual int getSmoothingMode() const = 0;
    virtual void setCurveDecay (float decay) = 0;
    virtual float getCurveDecay() const = 0;
    virtual void setSlopeDb (float dbPerOctave) = 0;
    virtual float getSlopeDb() const = 0;
};
