/*
 * Tests for CurvePathBuilder, which turns per-bin dB values and bin x positions into a juce::Path
 * across a plot band. The tests feed small hand-built curves and bands to build, then inspect
 * either the builder's kept points or the path's elements through a local iterator helper. The
 * static helpers bucketWidth, markSimplified and computeBinPositions are called directly. Expected
 * y values follow from maxDb mapping to the band's top and minDb to its bottom.
 */
#include "views/spectrum/CurvePathBuilder.h"

#include <gtest/gtest.h>

namespace
{
    // Tally of path elements; ends holds each subpath start and each segment's end point, in path
    // order.
    struct Elements
    {
        int lines = 0, quads = 0, closes = 0;
        std::vector<juce::Point<float>> ends;
    };

    // Walks the path once; cubic segments fall through every branch and are neither counted nor
    // recorded.
    Elements elementsOf (const juce::Path& path)
    {
        Elements e;
        juce::Path::Iterator it (path);
        while (it.next())
        {
            using T = juce::Path::Iterator;
            // A line's end point is in x1,y1, while a quadratic keeps its control point there and
            // its end point in x2,y2.
            if (it.elementType == T::lineTo)            { ++e.lines; e.ends.push_back ({ it.x1, it.y1 }); }
            else if (it.elementType == T::quadraticTo)  { ++e.quads; e.ends.push_back ({ it.x2, it.y2 }); }
            else if (it.elementType == T::closePath)    ++e.closes;
            else if (it.elementType == T::startNewSubPath) e.ends.push_back ({ it.x1, it.y1 });
        }
        return e;
    }

    // Only the level range is set; every other axis field keeps its default.
    FrequencyAxis levels (float minDb, float maxDb)
    {
        FrequencyAxis axis;
        axis.minDb = minDb;
        axis.maxDb = maxDb;
        return axis;
    }
}

TEST (CurvePathBuilder, BucketWidthFollowsThePlotWidth)
{
    struct Case { float width; int bucket; };
    // A width of 0 still gets a bucket of 1.
    for (const auto c : { Case { 1000, 2 }, Case { 700, 1 }, Case { 1280, 2 }, Case { 1800, 4 }, Case { 0, 1 } })
        EXPECT_EQ (CurvePathBuilder::bucketWidth (c.width), c.bucket) << c.width;
}

TEST (CurvePathBuilder, EachBucketKeepsItsLoudestBinAtItsOwnX)
{
    CurvePathBuilder builder;
    const std::vector<float> binX { 0.0f, 10.2f, 11.0f, 30.0f };
    const std::vector<float> curve { 0.0f, -20.0f, -10.0f, -50.0f };
    juce::Path path;
    // The band is 1000 wide and 100 high from y 0 over -100..0 dB, so y is simply -dB: -10 dB maps
    // to 10 and -50 dB to 50. At width 1000 a bucket is 2, so the bins at 10.2 and 11 fall
    // together and only the louder -10 dB survives, at x 11. Bin 0 at 0 dB yields no point, and
    // the left edge at x 0 takes the first kept level.
    builder.build (path, curve, 4, binX, levels (-100.0f, 0.0f), { 1000.0f, 100.0f, 0.0f }, false, false);

    const auto& points = builder.getPoints();
    ASSERT_EQ (points.size(), 3u); // the inserted left edge, the -10 dB bin, the -50 dB bin
    const juce::Point<float> expected[] { { 0.0f, 10.0f }, { 11.0f, 10.0f }, { 30.0f, 50.0f } };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ (points[i].x, expected[i].x);
        EXPECT_NEAR (points[i].y, expected[i].y, 1.0e-4f);
    }
}

TEST (CurvePathBuilder, ClosedPathsAndBands)
{
    CurvePathBuilder builder;
    std::vector<float> binX (64), floor (64, -90.0f), loud (64, -10.0f);
    for (size_t i = 0; i < binX.size(); ++i)
        binX[i] = (float) i * 15.0f;

    juce::Path path;
    // -90 dB is the range minimum, so every point sits on the bottom edge at 400 and the closed
    // fill has zero height.
    builder.build (path, floor, 64, binX, levels (-90.0f, 3.0f), { 1000.0f, 400.0f, 0.0f }, true, false);
    EXPECT_FLOAT_EQ (path.getBounds().getY(), 400.0f);
    EXPECT_FLOAT_EQ (path.getBounds().getHeight(), 0.0f);
    EXPECT_EQ (elementsOf (path).closes, 1);

    // Split view at height 400: the secondary band spans 200..400 and closes along 400.
    builder.build (path, loud, 64, binX, levels (-90.0f, 10.0f), { 1000.0f, 200.0f, 200.0f }, true, false);
    // -10 dB in a -90..10 range lies 20 % below the top: 200 + 0.2 × 200 = 240.
    EXPECT_FLOAT_EQ (path.getBounds().getY(), 200.0f + 0.2f * 200.0f);
    EXPECT_FLOAT_EQ (path.getBounds().getBottom(), 400.0f);
    builder.build (path, loud, 64, binX, levels (-90.0f, 10.0f), { 1000.0f, 200.0f, 0.0f }, true, false);
    EXPECT_FLOAT_EQ (path.getBounds().getBottom(), 200.0f);

    // A collapsed level range puts every point on the band's top.
    builder.build (path, loud, 64, binX, levels (-20.0f, -20.0f), { 1000.0f, 200.0f, 50.0f }, false, false);
    for (const auto& p : builder.getPoints())
        EXPECT_FLOAT_EQ (p.y, 50.0f);

    // Too few bins or no positions yet: nothing.
    builder.build (path, loud, 2, binX, levels (-90.0f, 0.0f), { 1000.0f, 200.0f, 0.0f }, true, false);
    EXPECT_TRUE (path.isEmpty());
    builder.build (path, loud, 64, {}, levels (-90.0f, 0.0f), { 1000.0f, 200.0f, 0.0f }, true, false);
    EXPECT_TRUE (path.isEmpty());
}

TEST (CurvePathBuilder, SparsePointsAreCurvedAndDenseOnesStraight)
{
    CurvePathBuilder builder;
    const std::vector<float> binX { 0.0f, 0.0f, 10.0f, 13.0f, 16.0f };
    const std::vector<float> curve { 0.0f, -10.0f, -30.0f, -20.0f, -40.0f };
    juce::Path path;
    // Bins 0 and 1 share x 0, so the gap after the opening line spans 10 px and is drawn as a
    // quadratic, while the 3 px steps to 13 and 16 stay straight lines.
    builder.build (path, curve, 5, binX, levels (-100.0f, 0.0f), { 300.0f, 100.0f, 0.0f }, false, false);

    const auto e = elementsOf (path);
    EXPECT_EQ (e.quads, 1); // 0 -> 10
    EXPECT_EQ (e.lines, 1 + 2); // the opening line, 10 -> 13, 13 -> 16
}

TEST (CurvePathBuilder, SimplificationKeepsOnlyPointsOffTheChord)
{
    std::vector<juce::Point<float>> points;
    // Ten points on y = 0.4 x, so every interior point lies exactly on the end-to-end chord.
    for (int i = 0; i < 10; ++i)
        points.push_back ({ (float) i * 5.0f, 2.0f * (float) i });

    // keep is filled in place with 1 for each retained point; stack is passed in as working
    // storage and is reused by all three calls below.
    std::vector<std::uint8_t> keep (points.size(), 0);
    std::vector<std::pair<int, int>> stack;
    CurvePathBuilder::markSimplified (points, keep, stack);
    EXPECT_EQ (std::count (keep.begin(), keep.end(), 1), 2);
    EXPECT_EQ (keep.front(), 1);
    EXPECT_EQ (keep.back(), 1);

    // One interior point 1.5 px off the chord between the ends is kept too; 0.5 px is not.
    std::vector<juce::Point<float>> three { { 0.0f, 0.0f }, { 10.0f, 1.5f }, { 20.0f, 0.0f } };
    keep.assign (3, 0);
    CurvePathBuilder::markSimplified (three, keep, stack);
    EXPECT_EQ (std::count (keep.begin(), keep.end(), 1), 3);

    three[1].y = 0.5f;
    keep.assign (3, 0);
    CurvePathBuilder::markSimplified (three, keep, stack);
    EXPECT_EQ (keep[1], 0);
}

TEST (CurvePathBuilder, BinPositionsFollowTheAxis)
{
    FrequencyAxis axis;
    std::vector<float> binX;
    // With 0 as the third argument no positions are produced and binX stays empty.
    CurvePathBuilder::computeBinPositions (binX, 5, 0.0f, axis, 100.0f);
    EXPECT_TRUE (binX.empty());

    // Bin 0 is pinned to x 0, and bin 2, one octave above bin 1, lands one octave's share of the
    // 1000 px width to the right of the left edge.
    CurvePathBuilder::computeBinPositions (binX, 5, 20.0f, axis, 1000.0f);
    ASSERT_EQ (binX.size(), 5u);
    EXPECT_FLOAT_EQ (binX[0], 0.0f);
    EXPECT_NEAR (binX[1], 0.0f, 1.0e-3f); // 20 Hz is the left edge
    EXPECT_NEAR (binX[2], 1000.0f / axis.octaves, 1.0e-2f);
}
