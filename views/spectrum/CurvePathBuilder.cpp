/*
 * Converts per-bin dB values into a path. computeBinPositions caches each bin's x for a plot
 * width. build walks the bins and keeps the loudest point per bucket of pixel columns. It then
 * stretches the first point to x 0 and either draws straight lines through the points
 * markSimplified keeps or curves across wide gaps. It can also close the shape to the band's
 * bottom. Its points, flags and stack are members reused between builds, so the getters show the
 * last build.
 */
#include "views/spectrum/CurvePathBuilder.h"

#include <algorithm>
#include <cmath>

int CurvePathBuilder::bucketWidth (float width) noexcept
{
    // For 1920 pixels the ratio is 3.75, giving 4. For 1000 it is 1.95, giving 2. For 700 it is
    // 1.37, giving 1.
    const auto b = (int) std::nearbyint (width / 512.0f);
    return b < 2 ? 1 : b;
}

void CurvePathBuilder::computeBinPositions (std::vector<float>& binX, int numBins, float binHz,
                                            const FrequencyAxis& axis, float width)
{
    // The negated comparisons also reject NaN.
    if (! (binHz > 0.0f) || ! (width > 0.0f))
        return;

    // Entry 0 is the DC bin, which has no place on a log axis, so build never reads it.
    binX.resize ((size_t) std::max (0, numBins), 0.0f);

    for (int i = 1; i < numBins; ++i)
        binX[(size_t) i] = axis.frequencyToX ((float) i * binHz, width);
}

void CurvePathBuilder::build (juce::Path& path, const std::vector<float>& curve, int numBins,
                              const std::vector<float>& binX, const FrequencyAxis& axis, Band band,
                              bool closed, bool simplify, juce::Path* outline)
{
    path.clear();
    if (outline != nullptr)
        outline->clear();

    auto n = numBins;
    if (n < 3 || binX.empty())
        return;

    // The clamp keeps reads within both curve and binX.
    n = std::min ({ n, (int) curve.size(), (int) binX.size() });
    if (n < 3)
        return;

    const auto b = bucketWidth (band.width);
    const auto range = axis.maxDb - axis.minDb;
    points.clear();

    // The whole pixels of the current bucket of (int) x / b, so that the division (dear at
    // tens of thousands of bins) only runs when a bin leaves it.
    int bucketLow = 1, bucketHigh = 0;

    // y falls as the level rises (each rounding step keeps the order), so a bin no louder
    // than the bucket's loudest so far cannot raise its point and needs no y.
    const auto yFallsWithLevel = range > 0.0f && band.height >= 0.0f;
    // The initial bucket range 1..0 is empty, so the first bin always opens a bucket and sets
    // loudest before it is compared.
    auto loudest = 0.0f;

    for (int i = 1; i < n; ++i)
    {
        const auto x = binX[(size_t) i];
        const auto level = curve[(size_t) i];
        const auto pixel = (int) x;
        const auto sameBucket = pixel >= bucketLow && pixel <= bucketHigh;

        // Skipping a bin without computing its y is only sound when a louder level can only lower
        // y.
        if (sameBucket && yFallsWithLevel && ! (level > loudest))
            continue;

        // With minDb -100, maxDb 0 and height 300, a level of -40 gives (1 - 60/100) * 300 = 120.
        auto y = range != 0.0f ? (1.0f - (level - axis.minDb) / range) * band.height : 0.0f;
        y += band.yOffset;
        loudest = level;

        if (sameBucket)
        {
            // Within a bucket the higher point, with the smaller y, wins, and x moves to that bin.
            if (y < points.back().y)
                points.back() = { x, y };
        }
        else
        {
            points.push_back ({ x, y });

            // Integer division truncates towards zero: bucket 0 also holds -(b - 1) .. -1.
            const auto bucket = pixel / b;
            // With b = 4, pixel 9 gives 8..11, pixel -2 gives -3..3, and pixel -5 gives -7..-4.
            bucketLow = bucket > 0 ? bucket * b : bucket * b - (b - 1);
            bucketHigh = bucket < 0 ? bucket * b : bucket * b + (b - 1);
        }
    }

    if (points.empty())
        return;

    if (points.front().x > 0.0f)
        points.insert (points.begin(), { 0.0f, points.front().y });

    const auto m = (int) points.size();
    const auto bottom = band.height + band.yOffset;
    const auto first = points.front();

    const auto lineTo = [&] (juce::Point<float> p)
    {
        path.lineTo (p);
        if (outline != nullptr)
            outline->lineTo (p);
    };

    // A closed path starts on the band's bottom so the fill reaches down to it. The outline starts
    // on the curve itself.
    path.startNewSubPath (first.x, closed ? bottom : first.y);
    path.lineTo (first);
    if (outline != nullptr)
        outline->startNewSubPath (first);

    if (simplify)
    {
        keepFlags.assign ((size_t) m, 0);
        // This branch joins the kept points with straight segments and does not curve them.
        markSimplified (points, keepFlags, stack);

        for (int j = 1; j < m; ++j)
            if (keepFlags[(size_t) j] != 0)
                lineTo (points[(size_t) j]);
    }
    else
    {
        for (int j = 0; j + 1 < m; ++j)
        {
            const auto p1 = points[(size_t) j];
            const auto p2 = points[(size_t) j + 1];

            // Gaps under 3.5 pixels, where points are dense, take straight lines.
            if (p2.x - p1.x < 3.5f)
            {
                lineTo (p2);
                continue;
            }

            // The Catmull-Rom cubic through p0..p3, reduced to one quadratic.
            const auto p0 = points[(size_t) std::max (j - 1, 0)];
            const auto p3 = points[(size_t) std::min (j + 2, m - 1)];
            const auto c1 = p1 + (p2 - p0) / 6.0f;
            const auto c2 = p2 - (p3 - p1) / 6.0f;
            // The quadratic's control point is chosen so it passes through the cubic's midpoint:
            // (p1 + 3c1 + 3c2 + p2) / 8 equals (p1 + 2q + p2) / 4. At the ends, p0 and p3 fall
            // back to the endpoints.
            const auto q = (c1 * 3.0f + c2 * 3.0f - p1 - p2) / 4.0f;
            path.quadraticTo (q, p2);
            if (outline != nullptr)
                outline->quadraticTo (q, p2);
        }
    }

    if (closed)
    {
        // closeSubPath then returns along the bottom to the start point at (first.x, bottom). The
        // outline stays open.
        path.lineTo (points.back().x, bottom);
        path.closeSubPath();
    }
}

void CurvePathBuilder::markSimplified (const std::vector<juce::Point<float>>& pts, std::vector<std::uint8_t>& keep,
                                       std::vector<std::pair<int, int>>& stack)
{
    const auto m = (int) pts.size();
    if (m == 0)
        return;

    // resize keeps entries already present, so build clears the flags with assign before calling.
    keep.resize ((size_t) m, 0);
    keep.front() = 1;
    keep.back() = 1;

    if (m < 3)
        return;

    stack.clear();
    // This is Ramer-Douglas-Peucker run with an explicit stack of index spans instead of
    // recursion.
    stack.emplace_back (0, m - 1);

    while (! stack.empty())
    {
        const auto [s, e] = stack.back();
        stack.pop_back();

        // Neighbouring indices enclose no interior point.
        if (s + 1 >= e)
            continue;

        const auto a = pts[(size_t) s];
        const auto d = pts[(size_t) e] - a;
        const auto chord = d.x * d.x + d.y * d.y;
        float largest = -1.0f;
        int index = -1;

        for (int i = s + 1; i < e; ++i)
        {
            const auto v = pts[(size_t) i] - a;
            const auto distance = chord < 1.0e-6f ? std::hypot (v.x, v.y)
                                                  : std::abs (d.x * v.y - d.y * v.x) / std::sqrt (chord);
            if (distance > largest)
            {
                largest = distance;
                index = i;
            }
        }

        // An interior point more than 1 pixel off the chord is kept and splits the span. Otherwise
        // every interior point of the span stays dropped.
        if (largest > 1.0f)
        {
            keep[(size_t) index] = 1;
            stack.emplace_back (s, index);
            stack.emplace_back (index, e);
        }
    }
}
