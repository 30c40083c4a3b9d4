/*
 * Samples the process CPU time and the processor's block statistics on a 100 ms timer and draws
 * them as four coloured text lines. The constructor fills the two clock members with default
 * implementations, and because they are public they can be replaced before sampling. sample()
 * derives the CPU percentage from the difference between consecutive readings. It then builds a
 * text key from the shown values and repaints only when that key changes. paint and getLines read
 * the same statistics, and a click zeroes them.
 */
#include "editor/PerformanceDisplay.h"

#include "ui/PixelAlignedCachedImage.h"
#include "ui/Theme.h"
#include "ui/Typography.h"

#include <chrono>
#include <ctime>

namespace
{
    // Below low gives the first colour, from low up to high the second, and at or above high the
    // third; for example, a DSP load of 50 with thresholds 25 and 75 gives the middle one.
    juce::Colour levelColour (double value, double low, double high)
    {
        return juce::Colour (value < low ? 0xff90ee90u : value < high ? 0xffffff00u : 0xffff0000u);
    }
}

PerformanceDisplay::PerformanceDisplay()
    : readProcessCpuSeconds ([] (double& seconds)
      {
          // On a failed POSIX clock read the lambda returns false, and the CPU line then shows
          // "--".
          timespec t {};
          if (clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t) != 0)
              return false;
          // Whole seconds plus nanoseconds, so 2 s and 500000000 ns give 2.5.
          seconds = (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
          return true;
      }),
      monotonicNanos ([]
      {
          return (juce::int64) std::chrono::duration_cast<std::chrono::nanoseconds> (
                     std::chrono::steady_clock::now().time_since_epoch()).count();
      })
{
    PixelAlignedCachedImage::install (*this, true);
    startTimer (100);
}

PerformanceDisplay::~PerformanceDisplay()
{
    stopTimer();
}

void PerformanceDisplay::sample()
{
    // Without a clock, now stays 0, so dt below is never positive and the percentage never
    // updates.
    const auto now = monotonicNanos != nullptr ? monotonicNanos() : 0;
    double cpu = 0.0;

    if (readProcessCpuSeconds == nullptr || ! readProcessCpuSeconds (cpu))
    {
        // A failed read marks the value unknown (-1). The last good reading and time are kept as
        // the baseline for the next successful sample.
        processCpuPercent = -1.0;
    }
    else
    {
        // CPU seconds per wall-clock second gives the share of one core: 0.05 s of CPU over 0.1 s
        // is 50 %, and several busy threads can exceed 100. The first sample only records the
        // baseline.
        const double dt = (double) (now - lastSampleTime) / 1.0e9;
        if (hasSample && dt > 0.0)
            processCpuPercent = juce::jmax (0.0, (cpu - lastCpuSeconds) / dt * 100.0);

        lastCpuSeconds = cpu;
        lastSampleTime = now;
        hasSample = true;
    }

    // The key holds the values rounded as they are drawn, so changes below the display's precision
    // cause no repaint.
    juce::String key;
    if (stats != nullptr)
        key << juce::String (stats->averageMs.load(), 2) << "|" << juce::roundToInt (stats->loadPercent.load()) << "|";
    key << juce::roundToInt (processCpuPercent) << "|" << juce::roundToInt (gpuPercent) << "|";

    if (key != changeKey)
    {
        changeKey = key;
        repaint();
    }
}

juce::StringArray PerformanceDisplay::getLines() const
{
    if (stats == nullptr)
        return {};

    return { juce::String::formatted ("Avg: %.2f ms", stats->averageMs.load()),
             juce::String::formatted ("DSP: %.0f%%", stats->loadPercent.load()),
             processCpuPercent < 0.0 ? juce::String ("CPU: --") : juce::String::formatted ("CPU: %.0f%%", processCpuPercent),
             "GPU: n/a" };
}

void PerformanceDisplay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xcc000000u));
    g.setColour (juce::Colour (0xff808080u));
    g.drawRect (getLocalBounds(), 1);
    g.setFont (Typography::monoFont (12.0f * Theme::textScale));

    if (stats == nullptr)
    {
        g.setColour (juce::Colours::white);
        g.drawText ("No processor", getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    const auto lines = getLines();
    // The thresholds are 1 and 3 ms for block time and 25 and 75 percent for DSP and CPU load; an
    // unknown CPU value and the GPU line share one fixed colour.
    const juce::Colour colours[] {
        levelColour (stats->averageMs.load(), 1.0, 3.0),
        levelColour (stats->loadPercent.load(), 25.0, 75.0),
        processCpuPercent < 0.0 ? juce::Colour (0xff808080u) : levelColour (processCpuPercent, 25.0, 75.0),
        juce::Colour (0xff808080u)
    };

    for (int i = 0; i < 4; ++i)
    {
        g.setColour (colours[i]);
        // Rows are 14 px apart below a 5 px inset, and the width is clamped at 0 on a very narrow
        // panel.
        g.drawText (lines[i], juce::Rectangle<int> (5, 5 + 14 * i, juce::jmax (0, getWidth() - 10), 14),
                    juce::Justification::centredLeft, true);
    }
}

void PerformanceDisplay::mouseDown (const juce::MouseEvent&)
{
    if (stats == nullptr)
        return;

    // Zeroes the peak and block count along with the shown values, so measurement restarts from
    // the click.
    stats->averageMs.store (0.0);
    stats->peakMs.store (0.0);
    stats->loadPercent.store (0.0);
    stats->blockCount.store (0);
    repaint();
}
