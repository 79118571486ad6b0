/*
 * Checks a test of an array of boxes against four boxes at once, which succeeds as soon as one box
 * overlaps one lane. The four boxes are stored by component, all x values first, then y, then z,
 * and both tests share them as constants.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Math/Geometry/BoxQuadOverlap.h"

namespace
{
// Four unit boxes (extent 1) centred at x = 0, 10, 20, 30 on the x axis.
const QuadLanes3 kQuadCentres = {{0, 10, 20, 30}, {0, 0, 0, 0}, {0, 0, 0, 0}};
const QuadLanes3 kQuadExtents = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
} // namespace

TEST(AnyBoxOverlapsBoxQuad, OverlapNeedsEveryAxisWithinTheSumOfExtentsAndTouchingCounts)
{
    struct Row
    {
        const char* name;
        CentreExtentBox box;
        bool expected;
    };
    // A pair overlaps when the centre distance is at most the sum of extents on all three axes.
    // For the last lane at x = 30 that sum is 1 + 1 = 2, so 32 touches and 32.5 misses. A NaN
    // distance fails the comparison, however large the extent.
    const Row rows[] = {
        {"inside the first lane", {{0.5f, 0, 0}, {0.1f, 0.1f, 0.1f}}, true},
        {"touching the last lane on x", {{32, 0, 0}, {1, 1, 1}}, true},
        {"just beyond the last lane on x", {{32.5f, 0, 0}, {1, 1, 1}}, false},
        {"between two lanes", {{5, 0, 0}, {1, 1, 1}}, false},
        {"overlapping on x and y but not z", {{10, 0, 3}, {0.5f, 0.5f, 0.5f}}, false},
        {"touching on y and z", {{20, 2, -2}, {1, 1, 1}}, true},
        {"a box spanning all lanes", {{15, 0, 0}, {20, 0, 0}}, true},
        {"a NaN centre overlaps nothing", {{std::numeric_limits<float>::quiet_NaN(), 0, 0}, {100, 100, 100}}, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AnyBoxOverlapsBoxQuad(kQuadCentres, kQuadExtents, &row.box, 1), row.expected);
    }
}

TEST(AnyBoxOverlapsBoxQuad, AnyOverlappingBoxOfTheArraySucceedsAndAnEmptyArrayFails)
{
    // Only the third box hits, being a point inside the lane at x = 20, so the counts 3 and 2 give
    // different answers.
    const CentreExtentBox boxes[] = {{{5, 0, 0}, {1, 1, 1}}, {{-5, 0, 0}, {1, 1, 1}}, {{20, 0.5f, 0}, {0, 0, 0}}};
    EXPECT_TRUE(AnyBoxOverlapsBoxQuad(kQuadCentres, kQuadExtents, boxes, 3));
    EXPECT_FALSE(AnyBoxOverlapsBoxQuad(kQuadCentres, kQuadExtents, boxes, 2));
    EXPECT_FALSE(AnyBoxOverlapsBoxQuad(kQuadCentres, kQuadExtents, boxes, 0));
    EXPECT_FALSE(AnyBoxOverlapsBoxQuad(kQuadCentres, kQuadExtents, nullptr, 3));
}
