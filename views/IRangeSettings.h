#pragma once

/** Level range (dB) and frequency range (Hz) of the spectrum. */
struct IRangeSettings
{
    virtual ~IRangeSettings() = default;

    virtual void setLevelRange (float minDb, float maxDb) = 0;
    virtual void setFrequencyRange (float minHz, float maxHz) = 0;
    virtual float getMinDb() const = 0;
    virtual float getMaxDb() const = 0;
    virtual float getMinFreq() const = 0;
    virtual float getMaxFreq() const = 0;
    virtual void setFollowNyquist (bool follow) = 0;
    virtual bool getFollowNyquist() const = 0;
    /** The upper frequency actually in use (half the sample rate while following Nyquist). */
    virtual float getEffectiveMaxFreq() const = 0;
};
