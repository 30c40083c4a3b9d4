/*
 * Checks nearlyEqual with its default tolerance, which scales with the larger of the two
 * magnitudes, and with an explicit relative tolerance, and adds one double case.
 */
#include "core/NearlyEqual.h"

#include <gtest/gtest.h>

#include <limits>

TEST (NearlyEqual, ToleranceScalesWithTheLargerMagnitudeWhateverTheSign)
{
    struct Case { float a, b; bool equal; };
    const Case cases[] = {
        { -14.0f, -14.0f, true },
        { -14.0f, std::nextafter (-14.0f, 0.0f), true },        // one ulp apart: within epsilon
        { -14.0f, -14.0f + 1.0e-4f, false },
        { 1000.0f, 1000.0f + 5.0e-5f, true },
        { 0.0f, 0.0f, true },
        { 0.0f, std::numeric_limits<float>::denorm_min(), true }, // below FLT_MIN counts as zero
        { 0.0f, 1.0e-30f, false },
        { -1.0f, 1.0f, false },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (nearlyEqual (c.a, c.b), c.equal) << c.a << " vs " << c.b;

    // -60.05 is 0.05 away, under 1e-3 × 60 = 0.06, while -60.1 is 0.1 away, above it.
    EXPECT_TRUE (nearlyEqual (-60.0f, -60.05f, 1.0e-3f));
    EXPECT_FALSE (nearlyEqual (-60.0f, -60.1f, 1.0e-3f));
    EXPECT_TRUE (nearlyEqual (-23.0, -23.0 + 1.0e-15));
}
