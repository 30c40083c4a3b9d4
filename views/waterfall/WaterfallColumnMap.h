#pragma once

#include "views/FrequencyAxis.h"

#include <vector>

/** Maps a magnitude spectrum onto the pixel columns of a logarithmic frequency axis.
    Column i stands for the frequencies [f(i - 1/2), f(i + 1/2)), f(x) = minFreq ·
    2^(x / width · octaves). A column at least one bin wide shows the strongest bin inside it,
    so a tone between two column centres keeps its level; a narrower column interpolates
    between the two bins around its centre. */
class WaterfallColumnMap
{
public:
    /** Recomputes the columns; nothing maps until the width and bin spacing are above 0. */
    void build (int width, const FrequencyAxis& axis, double sampleRate, int fftSize);

    /** Fills row (width values) from spectrum (numBins values); a spectrum of another size
        leaves the row as it is. */
    void map (const std::vector<float>& spectrum, std::vector<float>& row) const noexcept;

    int getWidth() const noexcept { return (int) columns.size(); }

    struct Column
    {
        int firstBin = 0;      // interpolation: the bin below the centre
        int lastBin = -1;      // the strongest of firstBin..lastBin; below firstBin: interpolate
        float fraction = 0.0f; // interpolation weight of the bin above
    };

    const std::vector<Column>& getColumns() const noexcept { return columns; }

private:
    std::vector<Column> columns;
    int numBins = 0;
};
