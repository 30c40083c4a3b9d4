#pragma once

#include "views/FrequencyAxis.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <utility>
#include <vector>

/** Turns a curve of dB values per FFT bin into a path in plot coordinates: one point per
    bucket of b pixel columns (the loudest bin, at its own x), smoothed where the points are
    sparse, optionally thinned, and optionally closed down to the bottom of its band.
    The buffers are kept between builds, so a build allocates only when they must grow. */
class CurvePathBuilder
{
public:
    struct Band
    {
        float width;
        float height;
        float yOffset;
    };

    /** Pixel columns per bucket for a plot width: W / 512 to the nearest integer (ties to
        even), at least 1. */
    static int bucketWidth (float width) noexcept;

    /** x of every bin (entry 0 stays 0); nothing when binHz or width is not positive. */
    static void computeBinPositions (std::vector<float>& binX, int numBins, float binHz,
                                     const FrequencyAxis& axis, float width);

    /** With an outline given, it receives the curve alone, open: what a closed path's
        stroke must follow, without the closing edges down to the band's bottom. */
    void build (juce::Path& path, const std::vector<float>& curve, int numBins, const std::vector<float>& binX,
                const FrequencyAxis& axis, Band band, bool closed, bool simplify, juce::Path* outline = nullptr);

    const std::vector<juce::Point<float>>& getPoints() const noexcept { return points; }
    const std::vector<std::uint8_t>& getKeepFlags() const noexcept    { return keepFlags; }

    /** Marks the points the simplification keeps (tolerance 1 pixel); the ends are marked. */
    static void markSimplified (const std::vector<juce::Point<float>>& points, std::vector<std::uint8_t>& keep,
                                std::vector<std::pair<int, int>>& stack);

private:
    std::vector<juce::Point<float>> points;
    std::vector<std::uint8_t> keepFlags;
    std::vector<std::pair<int, int>> stack;
};
