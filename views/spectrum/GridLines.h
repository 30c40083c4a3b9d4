#pragma once

#include "views/AxisLabels.h"
#include "views/FrequencyAxis.h"

#include <vector>

/** Which grid lines the spectrum draws for an axis: frequencies in Hz and levels in dB within
    the range, and the ticks of the label tables that fall within it. */
namespace GridLines
{
    std::vector<float> minorFrequencies (const FrequencyAxis& axis);
    /** Indexes into the label table of the axis's scale. */
    std::vector<int> majorFrequencyTicks (const FrequencyAxis& axis);
    const AxisLabelTable& frequencyLabels (const FrequencyAxis& axis) noexcept;

    std::vector<float> minorLevels (float minDb, float maxDb);
    /** Indexes into levelLabels. */
    std::vector<int> majorLevelTicks (float minDb, float maxDb);
}
