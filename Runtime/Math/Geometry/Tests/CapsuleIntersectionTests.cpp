/*
 * Checks capsules, each a segment with a radius, against points, spheres and other capsules. Every
 * query comes down to a closest distance to the segment compared with a radius or a sum of radii,
 * so the cases sit exactly at that limit or just past it. Zero-length segments get a test of their
 * own, with expected results worked out from the plain sphere formula.
 */
#include <gtest/gtest.h>

#include "Runtime/Math/Geometry/Capsule.h"
#include "Runtime/Math/Geometry/CapsuleIntersection.h"
#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Math/Vector3.h"

// The point is projected onto the segment and the position along it is limited to the two ends.
// For (3, 1, 0) the projection lands a quarter of the way up, at (0, 1, 0). The last row has a
// segment only 0.001 long and expects the start, although the end is nearer to the point.
TEST(CapsuleIntersection, ClosestPointClampsToTheSegmentAndTreatsShortSegmentsAsTheirStart)
{
    struct Row
    {
        const char* name;
        Capsule capsule;
        Vector3f point;
        Vector3f closest;
    };
    const Capsule upright(Vector3f(0, 0, 0), Vector3f(0, 4, 0), 1.0f);
    const Row rows[] = {
        {"beside the middle", upright, Vector3f(3, 1, 0), Vector3f(0, 1, 0)},
        {"below the start", upright, Vector3f(1, -5, 1), Vector3f(0, 0, 0)},
        {"above the end", upright, Vector3f(0, 9, 0), Vector3f(0, 4, 0)},
        {"segment below the length tolerance", Capsule(Vector3f(1, 1, 1), Vector3f(1.001f, 1, 1), 1.0f), Vector3f(5, 1, 1), Vector3f(1, 1, 1)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(CompareApproximately(ClosestPointOnCapsuleSegment(row.capsule, row.point), row.closest, 1e-6f));
    }
}

// Touching counts as a hit for the sphere but not for the bare point. At (1, 2, 0) the distance to
// the segment is 1: the sphere needs at most 1 + 1 = 2 and hits, while the point needs less than 1
// and misses.
TEST(CapsuleIntersection, SphereAndCapsuleTestsAreInclusiveAndThePointTestStrict)
{
    const Capsule upright(Vector3f(0, 0, 0), Vector3f(0, 4, 0), 1.0f);
    struct Row
    {
        const char* name;
        Vector3f point;
        bool sphereHit;   // sphere of radius 1 at the point
        bool pointInside; // the point alone
    };
    const Row rows[] = {
        {"deep inside", Vector3f(0.5f, 2, 0), true, true},
        {"on the side surface", Vector3f(1, 2, 0), true, false},
        {"on the end cap", Vector3f(0, 5, 0), true, false},
        {"sphere touching the side", Vector3f(2, 2, 0), true, false},
        {"sphere touching the end cap", Vector3f(0, -2, 0), true, false},
        {"sphere just apart", Vector3f(2.01f, 2, 0), false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IntersectCapsuleSphere(upright, Sphere(row.point, 1.0f)), row.sphereHit);
        EXPECT_EQ(IntersectCapsulePoint(upright, row.point), row.pointInside);
    }
}

TEST(CapsuleIntersection, CapsuleCapsuleFindsTheClosestSegmentPointsInEveryCase)
{
    struct Row
    {
        const char* name;
        Capsule a, b;
        bool hit;
    };
    // The rows cover parallel, crossing and skew segments, with the closest points at ends or in
    // the middle. In the skew rows the end of a is 2 from b, so radii 0.5 + 1.4 miss and 0.5 + 1.5
    // hit. In the corner row both closest points are ends, sqrt(2) or about 1.414 apart, just over
    // the radius sum of 1.4.
    const Row rows[] = {
        {"parallel side by side at the radius sum", Capsule(Vector3f(0, 0, 0), Vector3f(0, 4, 0), 1.0f),
         Capsule(Vector3f(3, 0, 0), Vector3f(3, 4, 0), 2.0f), true},
        {"parallel side by side just apart", Capsule(Vector3f(0, 0, 0), Vector3f(0, 4, 0), 1.0f),
         Capsule(Vector3f(3.01f, 0, 0), Vector3f(3.01f, 4, 0), 2.0f), false},
        {"parallel and offset along the axis, ends apart", Capsule(Vector3f(0, 0, 0), Vector3f(0, 4, 0), 0.5f),
         Capsule(Vector3f(0.5f, 6, 0), Vector3f(0.5f, 9, 0), 0.5f), false},
        {"parallel and offset along the axis, ends touching", Capsule(Vector3f(0, 0, 0), Vector3f(0, 4, 0), 1.0f),
         Capsule(Vector3f(0, 6, 0), Vector3f(0, 9, 0), 1.0f), true},
        {"crossing in the middle, apart in z", Capsule(Vector3f(-2, 0, 0), Vector3f(2, 0, 0), 0.5f),
         Capsule(Vector3f(0, -2, 1.5f), Vector3f(0, 2, 1.5f), 0.5f), false},
        {"crossing in the middle, touching in z", Capsule(Vector3f(-2, 0, 0), Vector3f(2, 0, 0), 0.5f),
         Capsule(Vector3f(0, -2, 1), Vector3f(0, 2, 1), 0.5f), true},
        {"skew, closest beyond the end of a (s clamped to 1)", Capsule(Vector3f(-4, 0, 0), Vector3f(-2, 0, 0), 0.5f),
         Capsule(Vector3f(0, -2, 0), Vector3f(0, 2, 0), 1.4f), false},
        {"skew, end of a within reach", Capsule(Vector3f(-4, 0, 0), Vector3f(-2, 0, 0), 0.5f),
         Capsule(Vector3f(0, -2, 0), Vector3f(0, 2, 0), 1.5f), true},
        {"T shape, end of b against the middle of a", Capsule(Vector3f(-2, 0, 0), Vector3f(2, 0, 0), 0.5f),
         Capsule(Vector3f(0, 1, 0), Vector3f(0, 5, 0), 0.5f), true},
        {"T shape, end of b beyond reach", Capsule(Vector3f(-2, 0, 0), Vector3f(2, 0, 0), 0.5f),
         Capsule(Vector3f(0, 1.1f, 0), Vector3f(0, 5, 0), 0.5f), false},
        {"T shape reversed, start of b beyond reach", Capsule(Vector3f(-2, 0, 0), Vector3f(2, 0, 0), 0.5f),
         Capsule(Vector3f(0, 5, 0), Vector3f(0, 1.1f, 0), 0.5f), false},
        {"corner to corner, both clamped", Capsule(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 0.5f),
         Capsule(Vector3f(2, 1, 0), Vector3f(2, 3, 0), 0.9f), false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IntersectCapsuleCapsule(row.a, row.b), row.hit);
        // The answer must not depend on the argument order, and swapping puts each segment shape
        // through both roles.
        EXPECT_EQ(IntersectCapsuleCapsule(row.b, row.a), row.hit);
    }
}

TEST(CapsuleIntersection, CapsuleWithEqualEndsBehavesAsASphere)
{
    const Vector3f centre(1, 2, 3);
    // Equal ends give a segment of length zero, for which a projection would divide by zero unless
    // it is handled apart.
    const Capsule ball(centre, centre, 1.5f);
    const Capsule stick(Vector3f(-5, 2, 3), Vector3f(-1, 2, 3), 0.5f); // nearest end 2 from the centre
    struct Row
    {
        const char* name;
        Vector3f point;
        float otherRadius;
    };
    const Row rows[] = {
        {"inside", Vector3f(1.5f, 2, 3), 0.1f},
        {"on the surface", Vector3f(1, 3.5f, 3), 0.0f},
        {"touching", Vector3f(4, 2, 3), 1.5f},
        {"apart", Vector3f(4.1f, 2, 3), 1.5f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const Sphere ballSphere(centre, ball.m_Radius);
        // The expected results are computed here instead of being listed. In the "touching" row
        // the reach is 1.5 + 1.5 = 3 and the squared gap 9, so the inclusive tests hold; in the
        // "apart" row the gap is 3.1.
        const float reach = ball.m_Radius + row.otherRadius;
        const float gapSqr = SqrMagnitude(row.point - centre);
        EXPECT_EQ(IntersectCapsuleSphere(ball, Sphere(row.point, row.otherRadius)), reach * reach >= gapSqr);
        // On the surface both sides are 2.25, so this strict comparison is false while the
        // inclusive ones around it are true.
        EXPECT_EQ(IntersectCapsulePoint(ball, row.point), ballSphere.m_Radius * ballSphere.m_Radius > gapSqr);
        EXPECT_EQ(IntersectCapsuleCapsule(ball, Capsule(row.point, row.point, row.otherRadius)), reach * reach >= gapSqr);
    }
    // A zero-length segment against a real one: the stick ends 2 from the centre, so 1.5 + 0.5
    // just touches and 1.4 + 0.5 falls short.
    EXPECT_TRUE(IntersectCapsuleCapsule(ball, stick));
    EXPECT_FALSE(IntersectCapsuleCapsule(Capsule(centre, centre, 1.4f), stick));
}
