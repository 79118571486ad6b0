/*
 * Checks the sphere-triangle and triangle-triangle tests with hand-computed rows, and the sphere
 * test also against an independent distance calculation on random input. The helpers in the
 * unnamed namespace supply that reference distance and a comparison of segments that ignores
 * direction. Triangle pairs are split by outcome: planes that cross must report a segment, while a
 * shared plane must set the coplanar flag and leave the segment alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Math/Geometry/TriangleIntersection.h"
#include "Runtime/Math/Vector3.h"

namespace
{
// Reference distance built differently from the region classification: the nearest of the projection
// onto the plane (when it falls inside) and the clamped projections onto the three edges.
float TriangleTestsSqrDistanceToSegment(const Vector3f& p, const Vector3f& a, const Vector3f& b)
{
    const Vector3f ab = b - a;
    // Needs a != b, since a zero-length edge would divide 0 by 0. The random test meets this by
    // dropping thin triangles before it asks for a distance.
    const float t = std::clamp(Dot(p - a, ab) / SqrMagnitude(ab), 0.0f, 1.0f);
    return SqrMagnitude(p - (a + ab * t));
}

float TriangleTestsReferenceSqrDistance(const Vector3f& p, const Vector3f& a0, const Vector3f& a1, const Vector3f& a2)
{
    float best = std::min({TriangleTestsSqrDistanceToSegment(p, a0, a1), TriangleTestsSqrDistanceToSegment(p, a1, a2),
                           TriangleTestsSqrDistanceToSegment(p, a2, a0)});
    const Vector3f n = Normalize(Cross(a1 - a0, a2 - a0));
    const float height = Dot(p - a0, n);
    const Vector3f q = p - n * height;
    // n comes from the same corner order as the edges, so the three signs agree for an inside
    // point whichever way the triangle winds.
    const bool inside = Dot(Cross(a1 - a0, q - a0), n) >= 0.0f && Dot(Cross(a2 - a1, q - a1), n) >= 0.0f &&
                        Dot(Cross(a0 - a2, q - a2), n) >= 0.0f;
    // The height counts only when q is inside. For a point in the plane but outside the triangle
    // it would be 0 and hide the real distance to the nearest edge.
    if (inside)
        best = std::min(best, height * height);
    return best;
}

bool TriangleTestsSameSegment(const Vector3f& start, const Vector3f& end, const Vector3f& p, const Vector3f& q)
{
    return (CompareApproximately(start, p, 1e-5f) && CompareApproximately(end, q, 1e-5f)) ||
           (CompareApproximately(start, q, 1e-5f) && CompareApproximately(end, p, 1e-5f));
}
} // namespace

TEST(TriangleIntersection, SphereTriangleIsInclusiveAndAcceptsCornersFirst)
{
    const Vector3f a0(0, 0, 0), a1(2, 0, 0), a2(0, 2, 0);
    struct Row
    {
        const char* name;
        Sphere sphere;
        bool hit;
    };
    // With a0 as base, s runs along x and t along y. The far edge is x + y = 2, so (2, 2, 0) is
    // sqrt(2), about 1.4142, away from it; the extra 1e-6 keeps rounding from turning that touch
    // into a miss, and 1.4 falls short. The radius 0 rows pass only because the corner comparison
    // is inclusive.
    const Row rows[] = {
        {"centre on a vertex, radius 0", Sphere(a0, 0.0f), true},
        {"centre on another vertex, radius 0", Sphere(a2, 0.0f), true},
        {"touching the face", Sphere(Vector3f(0.5f, 0.5f, 1), 1.0f), true},
        {"just above the face", Sphere(Vector3f(0.5f, 0.5f, 1), 0.99f), false},
        {"touching the edge t = 0 from outside", Sphere(Vector3f(1, -1, 0), 1.0f), true},
        {"just beside the edge t = 0", Sphere(Vector3f(1, -1, 0), 0.99f), false},
        {"touching the edge s = 0 from outside", Sphere(Vector3f(-1, 1, 0), 1.0f), true},
        {"touching the far edge", Sphere(Vector3f(2, 2, 0), std::sqrt(2.0f) + 1e-6f), true},
        {"just beside the far edge", Sphere(Vector3f(2, 2, 0), 1.4f), false},
        {"beyond a corner", Sphere(Vector3f(-1, -1, 0), 1.4f), false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IntersectTriangleSphere(row.sphere, a0, a1, a2), row.hit);
    }
}

TEST(TriangleIntersection, DegenerateTriangleIsAcceptedOnlyThroughItsCorners)
{
    // All three corners on one line: the face has no interior to measure.
    const Vector3f a0(0, 0, 0), a1(1, 0, 0), a2(2, 0, 0);
    // The sphere touches a1 exactly, 0.25 >= 0.25, so the corner test accepts it before any face
    // distance is computed.
    EXPECT_TRUE(IntersectTriangleSphere(Sphere(Vector3f(1, 0.5f, 0), 0.5f), a0, a1, a2));
    // The centre is only 0.1 from the line, but the nearest corners are about 0.51 away. s, t and
    // the determinant all come out 0, so the distance function answers FLT_MAX and the sphere is
    // refused.
    EXPECT_FALSE(IntersectTriangleSphere(Sphere(Vector3f(1.5f, 0.1f, 0), 0.2f), a0, a1, a2));
}

// Random spheres whose radius sits 1% either side of the reference distance, so every region of the
// classification has to give the right squared distance.
TEST(TriangleIntersection, SphereTriangleAgreesWithAReferenceDistanceInEveryRegion)
{
    // The fixed seed makes a run repeatable, so the trial number in a failure message is enough to
    // find the same triangle and sphere again.
    std::mt19937 random(77);
    std::uniform_real_distribution<float> coordinate(-3.0f, 3.0f);
    for (int trial = 0; trial < 2000; ++trial)
    {
        const Vector3f a0(coordinate(random), coordinate(random), coordinate(random));
        const Vector3f a1(coordinate(random), coordinate(random), coordinate(random));
        const Vector3f a2(coordinate(random), coordinate(random), coordinate(random));
        // The cross product's length is twice the area, so triangles under 0.25 in area are
        // skipped. This keeps the reference away from dividing by a zero edge length or
        // normalising a zero normal.
        if (Magnitude(Cross(a1 - a0, a2 - a0)) < 0.5f)
            continue;
        const Vector3f centre(coordinate(random), coordinate(random), coordinate(random));
        const float distance = std::sqrt(TriangleTestsReferenceSqrDistance(centre, a0, a1, a2));
        // At such short distances the 1% margin shrinks below 0.0005, where rounding could decide
        // the result.
        if (distance < 0.05f)
            continue;
        SCOPED_TRACE(trial);
        EXPECT_TRUE(IntersectTriangleSphere(Sphere(centre, distance * 1.01f), a0, a1, a2));
        EXPECT_FALSE(IntersectTriangleSphere(Sphere(centre, distance * 0.99f), a0, a1, a2));
    }
}

TEST(TriangleIntersection, TriangleTriangleReturnsTheCrossingSegment)
{
    const Vector3f a0(0, 0, 0), a1(2, 0, 0), a2(0, 2, 0); // in z = 0; at y = 0.5 it spans x in [0, 1.5]
    struct Row
    {
        const char* name;
        Vector3f b0, b1, b2;
        bool hit;
        Vector3f start, end;
    };
    // Each b that reaches z = 0 cuts it along y = 0.5, so the rows compare x intervals with a's
    // [0, 1.5]. In the first, b0-b1 crosses at 0.25 and b0-b2 halfway at 0.75, giving [0.25,
    // 0.75]. In "other order" b spans [-1, 0] and meets a in the single point x = 0, still a hit.
    // The three misses leave at different stages: separate intervals ([2, 2.5] against [0, 1.5]),
    // b on one side of a's plane, and a on one side of b's.
    const Row rows[] = {
        {"b's crossing inside a", Vector3f(0.25f, 0.5f, -1), Vector3f(0.25f, 0.5f, 1), Vector3f(1.25f, 0.5f, 1), true,
         Vector3f(0.25f, 0.5f, 0), Vector3f(0.75f, 0.5f, 0)},
        {"a's crossing inside b", Vector3f(-5, 0.5f, -1), Vector3f(-5, 0.5f, 1), Vector3f(9, 0.5f, 1), true,
         Vector3f(0, 0.5f, 0), Vector3f(1.5f, 0.5f, 0)},
        {"overlapping crossings", Vector3f(1, 0.5f, -1), Vector3f(1, 0.5f, 1), Vector3f(5, 0.5f, 1), true,
         Vector3f(1, 0.5f, 0), Vector3f(1.5f, 0.5f, 0)},
        {"overlapping crossings, other order", Vector3f(-1, 0.5f, -1), Vector3f(-1, 0.5f, 1), Vector3f(1, 0.5f, 1), true,
         Vector3f(0, 0.5f, 0), Vector3f(0, 0.5f, 0)},
        // a's normal is not normalised (length 4), so a height of 2e-7 is a distance of 8e-7.
        {"b's vertex within 1e-6 of a's plane", Vector3f(0.5f, 0.5f, 2e-7f), Vector3f(0.5f, 0, 2), Vector3f(0.5f, 1, 2), true,
         Vector3f(0.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 0)},
        {"planes cross, crossings apart", Vector3f(2, 0.5f, -1), Vector3f(2, 0.5f, 1), Vector3f(3, 0.5f, 1), false, Vector3f(),
         Vector3f()},
        {"b wholly above a's plane", Vector3f(0, 0, 1), Vector3f(1, 0, 2), Vector3f(0, 1, 3), false, Vector3f(), Vector3f()},
        {"a wholly on one side of b's plane", Vector3f(5, -1, -1), Vector3f(5, 1, -1), Vector3f(5, 0, 1), false, Vector3f(),
         Vector3f()},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Starts as the wrong answer, so the check below proves that the call clears the flag, on
        // misses as well as hits.
        bool coplanar = true;
        Vector3f start(-9, -9, -9), end(-9, -9, -9);
        EXPECT_EQ(IntersectTriangleTriangle(a0, a1, a2, row.b0, row.b1, row.b2, coplanar, start, end), row.hit);
        EXPECT_FALSE(coplanar);
        if (row.hit)
        {
            EXPECT_TRUE(TriangleTestsSameSegment(start, end, row.start, row.end));
        }
    }
}

TEST(TriangleIntersection, CoplanarTrianglesUseEdgeAndContainmentTestsAndLeaveTheSegment)
{
    const Vector3f a0(0, 0, 0), a1(2, 0, 0), a2(0, 2, 0);
    struct Row
    {
        const char* name;
        Vector3f b0, b1, b2;
        bool hit;
    };
    // In the first row neither triangle holds a corner of the other, so only the edge tests can
    // find the overlap; the two containment rows have no crossing edges and need the corner tests,
    // one in each direction. In the last row b's heights scale to 8e-7 against a's normal of
    // length 4, and a's corners stay under 3e-7 against b's normal, so both sets of distances snap
    // to 0.
    const Row rows[] = {
        {"edges crossing", Vector3f(1, 1.5f, 0), Vector3f(3, 1.5f, 0), Vector3f(1, -1, 0), true},
        {"b inside a", Vector3f(0.2f, 0.2f, 0), Vector3f(0.6f, 0.2f, 0), Vector3f(0.2f, 0.6f, 0), true},
        {"a inside b", Vector3f(-1, -1, 0), Vector3f(6, -1, 0), Vector3f(-1, 6, 0), true},
        {"apart in the plane", Vector3f(3, 3, 0), Vector3f(4, 3, 0), Vector3f(3, 4, 0), false},
        {"within 1e-6 of the plane counts as in it", Vector3f(0.2f, 0.2f, 2e-7f), Vector3f(0.6f, 0.2f, -2e-7f),
         Vector3f(0.2f, 0.6f, 2e-7f), true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        bool coplanar = false;
        Vector3f start(-9, -9, -9), end(-9, -9, -9);
        EXPECT_EQ(IntersectTriangleTriangle(a0, a1, a2, row.b0, row.b1, row.b2, coplanar, start, end), row.hit);
        EXPECT_TRUE(coplanar);
        // Coplanar triangles overlap in an area rather than along one line, so even a hit must
        // leave both end points exactly as the caller set them.
        EXPECT_EQ(start, Vector3f(-9, -9, -9));
        EXPECT_EQ(end, Vector3f(-9, -9, -9));
    }
}
