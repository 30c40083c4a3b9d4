#pragma once

#include "core/CpuLoadStats.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A small diagnostic panel: average block time, DSP load, the process's CPU use (percent
    of one core) and a GPU line. Samples every 100 ms; repaints only when a shown value
    changes; a click zeroes the block statistics. */
class PerformanceDisplay : public juce::Component,
                           private juce::Timer
{
public:
    PerformanceDisplay();
    ~PerformanceDisplay() override;

    /** The processor's block statistics; null shows "No processor". */
    CpuLoadStats* stats = nullptr;

    /** User plus system time of this process in seconds; false when unavailable. */
    std::function<bool (double& seconds)> readProcessCpuSeconds;

    /** A monotonic clock in nanoseconds. */
    std::function<juce::int64()> monotonicNanos;

    /** One sample and change check, as the timer does. */
    void sample();

    double getProcessCpuPercent() const noexcept { return processCpuPercent; }

    /** The four lines as drawn (empty without statistics). */
    juce::StringArray getLines() const;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    void timerCallback() override { sample(); }

    double processCpuPercent = -1.0;
    double gpuPercent = -1.0;
    double lastCpuSeconds = 0.0;
    juce::int64 lastSampleTime = 0;
    bool hasSample = false;
    juce::String changeKey;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformanceDisplay)
};
