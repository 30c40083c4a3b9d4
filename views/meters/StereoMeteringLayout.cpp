/*
 * Splits the panel into stacked goniometer, correlation and octave strips, and centres a square
 * under the goniometer's 20-pixel title band.
 */
#include "views/meters/StereoMeteringLayout.h"

#include <algorithm>

StereoMeteringLayout StereoMeteringLayout::compute (int w, int h)
{
    StereoMeteringLayout layout;
    // For 200×400, c = min(200, 242) = 200, so the square is 180 wide at (10, 20).
    const auto c = h - 158 < 60 ? 60 : std::min (w, h - 158);

    layout.goniometerArea = { 0, 0, w, std::min (h, c) };
    layout.correlationArea = { 0, c, w, std::min (std::max (h - c, 0), 62) };
    layout.octaveArea = { 0, c + 62, w, std::max (h - c - 62, 0) };

    const auto d = std::max (std::min (c - 20, w), 1);
    layout.goniometerSquare = { (w - d) / 2, 20 + (std::max (std::min (h, c) - 20, 0) - d) / 2, d, d };
    return layout;
}
