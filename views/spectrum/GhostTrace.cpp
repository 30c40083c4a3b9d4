/*
 * Keeps the reference signal's analysis state. reset sizes the history and the dB curves to the
 * floor, and updateDisplay moves the drawn curves toward the latest analysis.
 */
#include "views/spectrum/GhostTrace.h"

#include <algorithm>

void GhostTrace::reset (int n, float floorDb, int historyLength)
{
    fifo.resizeHistory (std::max (n, historyLength));
    hopCounter = 0;
    // The first n new samples are counted off here before any hop may run, so no frame reads
    // zeroed history.
    unfilled = n;

    const auto bins = (size_t) std::max (0, n / 2 + 1);
    targetPrimary.assign (bins, floorDb);
    targetSecondary.assign (bins, floorDb);
    displayPrimary.assign (bins, floorDb);
    displaySecondary.assign (bins, floorDb);
    seedDisplay = true;
}

void GhostTrace::updateDisplay (float factor, bool analysed) noexcept
{
    // The first real analysis is copied outright, so the curves start at measured levels instead
    // of gliding up from the floor.
    if (analysed && seedDisplay)
    {
        displayPrimary = targetPrimary;
        displaySecondary = targetSecondary;
        seedDisplay = false;
        return;
    }

    // A factor of 1 lands on the target at once, and 0.5 halves the gap on each call.
    const auto glide = [factor] (std::vector<float>& display, const std::vector<float>& target)
    {
        const auto n = std::min (display.size(), target.size());
        for (size_t i = 0; i < n; ++i)
            display[i] += (target[i] - display[i]) * factor;
    };

    glide (displayPrimary, targetPrimary);
    glide (displaySecondary, targetSecondary);
}
