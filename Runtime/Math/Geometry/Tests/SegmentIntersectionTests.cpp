/*
 * Drives a segment-plane test, a segment test against an infinite 2D line and a clamped quotient
 * through tables of hand-computed cases. The rows sit on and just beside the limits of the
 * accepted range, so a changed comparison or tolerance fails at a particular row. Both
 * intersection tests fill the output point beforehand, which exposes a write on a miss.
 */
#include <gtest/gtest.h>

#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Geometry/SegmentIntersection.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

TEST(SegmentIntersection, SegmentPlaneIncludesBothEndsAndRejectsParallelSegments)
{
    const Plane plane(Vector3f(0, 0, 1), -1.0f); // z = 1
    struct Row
    {
        const char* name;
        Vector3f p0, p1;
        bool hit;
        Vector3f point;
    };
    // In the last row 1.000001f - 1 is about 9.5e-7. Its start lies on the plane and would give t
    // = 0, so the miss shows that the parallel check has to win over the range check.
    const Row rows[] = {
        {"crossing in the middle", Vector3f(0, 0, 0), Vector3f(2, 0, 2), true, Vector3f(1, 0, 1)},
        {"crossing the other way", Vector3f(2, 4, 3), Vector3f(2, 0, -1), true, Vector3f(2, 2, 1)},
        {"start on the plane (t = 0)", Vector3f(3, 0, 1), Vector3f(3, 0, 5), true, Vector3f(3, 0, 1)},
        {"end on the plane (t = 1)", Vector3f(3, 0, 5), Vector3f(3, 0, 1), true, Vector3f(3, 0, 1)},
        {"stopping short", Vector3f(0, 0, 0), Vector3f(0, 0, 0.9f), false, Vector3f()},
        {"wholly beyond", Vector3f(0, 0, 2), Vector3f(0, 0, 3), false, Vector3f()},
        {"parallel in the plane", Vector3f(0, 0, 1), Vector3f(5, 0, 1), false, Vector3f()},
        {"denominator at the tolerance", Vector3f(0, 0, 1), Vector3f(5, 0, 1.000001f), false, Vector3f()},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Vector3f point(-7, -7, -7);
        EXPECT_EQ(IntersectSegmentPlane(row.p0, row.p1, plane, point), row.hit);
        EXPECT_TRUE(CompareApproximately(point, row.hit ? row.point : Vector3f(-7, -7, -7), 1e-6f));
    }
}

TEST(SegmentIntersection, SegmentLine2DBoundsOnlyTheSegmentWithSlack)
{
    // The line through b0, b1 is x = 1.
    const Vector2f b0(1, -1), b1(1, 1);
    struct Row
    {
        const char* name;
        Vector2f a0, a1;
        Vector2f lineStart, lineEnd;
        bool hit;
        Vector2f point;
    };
    // From (0, 0) to (0.9999, 0) the line is reached at t = 1 / 0.9999, about 1.0001, and must
    // miss, while 1 / 0.999995 must hit: the slack has to lie between 5e-6 and 1e-4.
    const Row rows[] = {
        {"crossing in the middle", Vector2f(0, 0), Vector2f(2, 0), b0, b1, true, Vector2f(1, 0)},
        {"crossing the infinite line outside b0-b1", Vector2f(0, 5), Vector2f(2, 5), b0, b1, true, Vector2f(1, 5)},
        {"at t = 1.000005, inside the slack", Vector2f(0, 0), Vector2f(0.999995f, 0), b0, b1, true, Vector2f(1, 0)},
        {"at t = -0.000005, inside the slack", Vector2f(1.000005f, 0), Vector2f(2.000005f, 0), b0, b1, true, Vector2f(1, 0)},
        {"at t = 1.0001, past the slack", Vector2f(0, 0), Vector2f(0.9999f, 0), b0, b1, false, Vector2f()},
        {"parallel", Vector2f(0, 0), Vector2f(0, 2), b0, b1, false, Vector2f()},
        {"degenerate line", Vector2f(0, 0), Vector2f(2, 0), b0, b0, false, Vector2f()},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Vector2f point(-7, -7);
        EXPECT_EQ(IntersectSegmentLine2D(row.a0, row.a1, row.lineStart, row.lineEnd, point), row.hit);
        EXPECT_TRUE(CompareApproximately(point, row.hit ? row.point : Vector2f(-7, -7), 1e-5f));
    }
}

TEST(SegmentIntersection, ClampedFractionStaysInTheUnitRange)
{
    struct Row
    {
        float x, y, expected;
    };
    // 0 / 0 meets both limits, x <= 0 and x >= y, and must give 0, so the lower limit takes
    // precedence. The expected values are exact in binary, which allows plain equality below.
    const Row rows[] = {
        {-1.0f, 4.0f, 0.0f}, {0.0f, 4.0f, 0.0f}, {1.0f, 4.0f, 0.25f}, {4.0f, 4.0f, 1.0f}, {9.0f, 4.0f, 1.0f},
        {1.0f, 0.0f, 1.0f},  // a zero denominator never divides
        {0.0f, 0.0f, 0.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.x << " / " << row.y);
        EXPECT_EQ(ClampedFraction(row.x, row.y), row.expected);
    }
}
