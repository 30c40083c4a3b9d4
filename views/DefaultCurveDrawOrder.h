#pragma once

#include <vector>

/** The initial order in which the spectrum draws its curve layers
    (0 ghost, 1 primary, 2 secondary, 3 peak hold, 4 guide lines): {1, 2, 0, 3, 4}. */
std::vector<int> defaultCurveDrawOrder();
