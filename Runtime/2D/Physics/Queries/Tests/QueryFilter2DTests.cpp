/*
 * Checks the query filter on its own, with no physics world: the repair of its limits, the tests
 * on depth, layer and normal, and the reading of a filter from a 28-byte record. Most tests set
 * the fields directly and call one accepting method, while the normal ranges are normalised first
 * through a helper. Depth, layer and normal each have a flag that turns the test on, and with the
 * flag off the value passes whatever the limits are.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/2D/Physics/Queries/QueryFilter2D.h"

namespace
{
constexpr float kFilterInfinity = std::numeric_limits<float>::infinity();
constexpr float kFilterNaN = std::numeric_limits<float>::quiet_NaN();

// Takes degrees and returns the normalised copy, so the limits pass through the same repair that
// the first test checks.
QueryFilter2D FilterWithNormalRange(float low, float high, bool outside)
{
    QueryFilter2D filter;
    filter.filterByNormal = true;
    filter.normalOutside = outside;
    filter.normalAngleLow = low;
    filter.normalAngleHigh = high;
    return filter.Normalized();
}

Vector2f FilterNormalAtDegrees(float degrees)
{
    // Degrees to radians. Float trigonometry is inexact, so the callers keep at least one degree
    // away from the limits they probe.
    const float radians = degrees * 0.017453292f;
    return Vector2f(std::cos(radians), std::sin(radians));
}
} // namespace

TEST(QueryFilter2D, NormaliseRepairsDepthAndAngleLimits)
{
    struct Case
    {
        const char* name;
        float depthLow, depthHigh, angleLow, angleHigh;
        float wantDepthLow, wantDepthHigh, wantAngleLow, wantAngleHigh;
    };
    // Finite angles are clamped, not wrapped, and then ordered: 400 and -20 become 359.9999 and 0,
    // then swap. A non-finite angle takes the default of its own end instead, so negative infinity
    // as the high limit gives 359.9999, where clamping would give 0.
    const Case cases[] = {
        {"infinite depths become the finite limits", kFilterInfinity, -kFilterInfinity, 0.0f, 360.0f, -3.4028235e38f, 3.4028235e38f, 0.0f,
            359.9999f},
        {"swapped depths are ordered", 5.0f, -2.0f, 10.0f, 20.0f, -2.0f, 5.0f, 10.0f, 20.0f},
        {"angles past a turn and below zero clamp, then order", 0.0f, 1.0f, 400.0f, -20.0f, 0.0f, 1.0f, 0.0f, 359.9999f},
        {"non-finite angles", 0.0f, 1.0f, kFilterNaN, kFilterInfinity, 0.0f, 1.0f, 0.0f, 359.9999f},
        {"a NaN low angle goes to 0, a negative-infinite high to 359.9999", 0.0f, 1.0f, -kFilterInfinity, -kFilterInfinity, 0.0f, 1.0f, 0.0f,
            359.9999f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QueryFilter2D filter;
        filter.depthLow = c.depthLow;
        filter.depthHigh = c.depthHigh;
        filter.normalAngleLow = c.angleLow;
        filter.normalAngleHigh = c.angleHigh;
        filter.Normalize();
        EXPECT_EQ(filter.depthLow, c.wantDepthLow);
        EXPECT_EQ(filter.depthHigh, c.wantDepthHigh);
        EXPECT_EQ(filter.normalAngleLow, c.wantAngleLow);
        EXPECT_EQ(filter.normalAngleHigh, c.wantAngleHigh);
    }
    QueryFilter2D nanDepth;
    nanDepth.depthLow = kFilterNaN;
    nanDepth.Normalize();
    EXPECT_TRUE(std::isnan(nanDepth.depthLow)) << "NaN is not an infinity and is kept";
}

TEST(QueryFilter2D, DepthRangeIsClosedAndOutsideInvertsIt)
{
    QueryFilter2D filter;
    filter.filterByDepth = true;
    filter.depthLow = -1.0f;
    filter.depthHigh = 2.0f;
    // Inverting a closed range leaves an open one: with outside set, the bounds -1 and 2 are
    // themselves refused and -1.0001 passes.
    for (const bool outside : {false, true})
    {
        SCOPED_TRACE(outside);
        filter.depthOutside = outside;
        EXPECT_EQ(filter.AcceptsDepth(-1.0f), !outside) << "the low bound is inside";
        EXPECT_EQ(filter.AcceptsDepth(2.0f), !outside) << "the high bound is inside";
        EXPECT_EQ(filter.AcceptsDepth(0.5f), !outside);
        EXPECT_EQ(filter.AcceptsDepth(-1.0001f), outside);
        EXPECT_EQ(filter.AcceptsDepth(3.0f), outside);
    }
    filter.filterByDepth = false;
    EXPECT_TRUE(filter.AcceptsDepth(100.0f));
}

TEST(QueryFilter2D, LayerMaskTestsTheLayerBitModulo32)
{
    QueryFilter2D filter;
    filter.filterByLayer = true;
    // Layer 35 modulo 32 is 3, so it tests the same bit as layer 3. Bit 31 is the sign bit of the
    // mask and must still count as a layer.
    filter.layerMask = (1 << 3) | (1 << 31);
    EXPECT_TRUE(filter.AcceptsLayer(3));
    EXPECT_TRUE(filter.AcceptsLayer(31));
    EXPECT_FALSE(filter.AcceptsLayer(4));
    EXPECT_TRUE(filter.AcceptsLayer(35));
    filter.filterByLayer = false;
    EXPECT_TRUE(filter.AcceptsLayer(4));
}

TEST(QueryFilter2D, NormalAnglesWrapIntoATurnAndTheRangeSelects)
{
    // A -y normal sits at -90 degrees, which wraps to 269.9999.
    EXPECT_TRUE(FilterWithNormalRange(269.9999f, 269.9999f, false).AcceptsNormal(Vector2f(0.0f, -1.0f)));
    // The wrapped 269.9999 lies just above this limit of 269.99, while the one-value range before
    // it accepts the normal because both ends are inclusive.
    EXPECT_FALSE(FilterWithNormalRange(0.0f, 269.99f, false).AcceptsNormal(Vector2f(0.0f, -1.0f)));

    // 90-270 outside keeps the half turn around +x.
    const QueryFilter2D facingX = FilterWithNormalRange(90.0f, 270.0f, true);
    // Negative angles wrap before the test: -45 becomes 315, which is outside 90 to 270 and so
    // passes.
    for (const float degrees : {0.0f, 45.0f, 89.0f, -45.0f, -89.0f})
        EXPECT_TRUE(facingX.AcceptsNormal(FilterNormalAtDegrees(degrees))) << degrees;
    for (const float degrees : {91.0f, 180.0f, 269.0f})
        EXPECT_FALSE(facingX.AcceptsNormal(FilterNormalAtDegrees(degrees))) << degrees;

    const QueryFilter2D up = FilterWithNormalRange(80.0f, 100.0f, false);
    EXPECT_TRUE(up.AcceptsNormal(Vector2f(0.0f, 1.0f)));
    EXPECT_FALSE(up.AcceptsNormal(Vector2f(1.0f, 0.0f)));
    EXPECT_FALSE(up.AcceptsNormal(Vector2f(0.0f, -1.0f)));

    QueryFilter2D unfiltered;
    EXPECT_TRUE(unfiltered.AcceptsNormal(Vector2f(0.0f, -1.0f)));
}

TEST(QueryFilter2D, AScriptRecordsFlagBytesCountAsSetWhenNotZero)
{
    // Bytes 0 to 5 are the flags in the order checked below, bytes 6 and 7 stay zero, the mask
    // starts at 8 and the four limits fill 12 to 27. The values 2 and 255 show that a flag is
    // tested against zero, not against 1.
    uint8_t record[28] = {0, 2, 0, 255, 1, 0};
    const int32_t mask = 0x10;
    const float limits[4] = {-1.0f, 2.0f, 10.0f, 20.0f};
    std::memcpy(record + 8, &mask, 4);
    std::memcpy(record + 12, limits, sizeof(limits));
    const QueryFilter2D filter = QueryFilter2D::FromScriptRecord(record);
    EXPECT_FALSE(filter.includeTriggers);
    EXPECT_TRUE(filter.filterByLayer);
    EXPECT_FALSE(filter.filterByDepth);
    EXPECT_TRUE(filter.depthOutside);
    EXPECT_TRUE(filter.filterByNormal);
    EXPECT_FALSE(filter.normalOutside);
    EXPECT_EQ(filter.layerMask, 0x10);
    EXPECT_EQ(filter.depthLow, -1.0f);
    EXPECT_EQ(filter.depthHigh, 2.0f);
    EXPECT_EQ(filter.normalAngleLow, 10.0f);
    EXPECT_EQ(filter.normalAngleHigh, 20.0f);
}
