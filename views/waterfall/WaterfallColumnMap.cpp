/*
 * Plans each pixel column of a log frequency axis as either a run of FFT bins or one bin pair with
 * a weight, then uses that plan to turn each spectrum into a row. build must run before map, and
 * again whenever the width, axis, sample rate or FFT size changes.
 */
#include "views/waterfall/WaterfallColumnMap.h"

#include <algorithm>
#include <cmath>

void WaterfallColumnMap::build (int width, const FrequencyAxis& axis, double sampleRate, int fftSize)
{
    columns.clear();
    numBins = fftSize / 2 + 1;

    const auto binHz = (float) sampleRate / (float) fftSize;

    // A NaN or negative spacing fails the > test and leaves no columns.
    if (width < 1 || fftSize < 2 || ! (binHz > 0.0f) || ! std::isfinite (binHz))
        return;

    columns.resize ((size_t) width);

    const auto frequencyAt = [&] (float x)
    {
        const auto f = axis.minFreq * std::exp2 (x / (float) width * axis.octaves);
        return std::clamp (f, axis.minFreq, axis.maxFreq);
    };

    for (int i = 0; i < width; ++i)
    {
        auto& column = columns[(size_t) i];

        const auto low = frequencyAt ((float) i - 0.5f) / binHz;
        const auto high = frequencyAt ((float) i + 0.5f) / binHz;

        if (high - low >= 1.0f)
        {
            // Takes the bins whose centres lie in [low, high): low 3.2 and high 5.7 give bins 4
            // and 5.
            column.firstBin = std::clamp ((int) std::ceil (low), 0, numBins - 1);
            column.lastBin = std::clamp ((int) std::ceil (high) - 1, 0, numBins - 1);

            if (column.lastBin >= column.firstBin)
                continue;
        }

        // Example: p = 3.4 gives j = 3 and fraction 0.4.
        const auto p = frequencyAt ((float) i) / binHz;
        const auto j = std::clamp ((int) std::floor (p), 0, numBins - 1);
        column.firstBin = j;
        column.lastBin = -1;
        column.fraction = std::clamp (p - (float) j, 0.0f, 1.0f);
    }
}

void WaterfallColumnMap::map (const std::vector<float>& spectrum, std::vector<float>& row) const noexcept
{
    if (spectrum.size() != (size_t) numBins || row.size() != columns.size())
        return;

    const auto* a = spectrum.data();

    for (size_t i = 0; i < columns.size(); ++i)
    {
        const auto& column = columns[i];

        if (column.lastBin >= column.firstBin)
        {
            row[i] = *std::max_element (a + column.firstBin, a + column.lastBin + 1);
        }
        else
        {
            const auto j = column.firstBin;
            // At the top bin, next stays on that bin, so reads never pass the end of the spectrum.
            const auto next = std::min (j + 1, numBins - 1);
            row[i] = a[j] + (a[next] - a[j]) * column.fraction;
        }
    }
}
