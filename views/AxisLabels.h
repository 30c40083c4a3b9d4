#pragma once

/** A constant list of grid labels with the value each one marks (Hz or dB), in the same order. */
struct AxisLabelTable
{
    const char* const* texts;
    const float* values;
    int size;
};

/** "2" .. "40k": ticks of the logarithmic frequency axis. */
extern const AxisLabelTable logFrequencyLabels;
/** "2k" .. "48k": ticks of the linear frequency axis. */
extern const AxisLabelTable linearFrequencyLabels;
/** "-130" .. "+10": ticks of the level axis. */
extern const AxisLabelTable levelLabels;
