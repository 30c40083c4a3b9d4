#pragma once

/** The last block's mid and side peaks, in dBFS (-100 when there is nothing to show). */
class IPeakLevelSource
{
public:
    virtual ~IPeakLevelSource() = default;
    virtual float getMidPeakDb() const = 0;
    virtual float getSidePeakDb() const = 0;
};
