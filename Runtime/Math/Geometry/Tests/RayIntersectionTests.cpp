/*
 * Checks the ray queries against spheres, capsules, boxes, planes, plane arrays, triangles and
 * points. Most tests walk a table of rows whose hit distances can be worked out by hand, and two
 * compare with an independent calculation instead: a double precision formula and a dense walk
 * along the ray. Distances are the ray parameter t, so a longer direction gives a smaller t.
 * Outputs are preset to values no hit would give, which shows whether a miss leaves them alone;
 * the queries differ in this and in how they treat t = 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Capsule.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Math/Geometry/RayIntersection.h"
#include "Runtime/Math/Geometry/Sphere.h"

namespace
{
// Centre and half-size, so the faces lie at -1 and 1 on each axis.
const AABB kRayTestsUnitBox(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
} // namespace

TEST(RayIntersection, RaySphereHitsTangentAndInsideRaysAndRejectsSpheresBehind)
{
    struct Row
    {
        const char* name;
        Ray ray;
        Sphere sphere;
        bool hit;
        float t0, t1;
    };
    const Sphere sphere(Vector3f(0, 0, 5), 1.0f);
    // The sphere spans z = 4 to 6. From inside, the entry is behind the origin and is reported as
    // negative: from z = 5.5 the distances are 4 - 5.5 = -1.5 and 6 - 5.5 = 0.5. A ray that just
    // touches, at distance 1 from the centre, counts as a hit with equal distances.
    const Row rows[] = {
        {"straight through the centre", Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), sphere, true, 4.0f, 6.0f},
        {"tangent ray touches", Ray(Vector3f(1, 0, 0), Vector3f(0, 0, 1)), sphere, true, 5.0f, 5.0f},
        {"passes beside", Ray(Vector3f(1.01f, 0, 0), Vector3f(0, 0, 1)), sphere, false, 0, 0},
        {"sphere behind an outside origin", Ray(Vector3f(0, 0, 0), Vector3f(0, 0, -1)), sphere, false, 0, 0},
        {"origin inside, centre behind", Ray(Vector3f(0, 0, 5.5f), Vector3f(0, 0, 1)), sphere, true, -1.5f, 0.5f},
        {"origin inside, centre ahead", Ray(Vector3f(0, 0, 4.5f), Vector3f(0, 0, 1)), sphere, true, -0.5f, 1.5f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IntersectRaySphere(row.ray, row.sphere), row.hit);
        // Both must still be -100 after a miss.
        float t0 = -100.0f, t1 = -100.0f;
        EXPECT_EQ(IntersectRaySphereDistances(row.ray, row.sphere, t0, t1), row.hit);
        if (row.hit)
        {
            EXPECT_FLOAT_EQ(t0, row.t0);
            EXPECT_FLOAT_EQ(t1, row.t1);
        }
        else
        {
            EXPECT_EQ(t0, -100.0f);
            EXPECT_EQ(t1, -100.0f);
        }
    }
}

// At 50 units the squared distance to the centre is near 2500, where neighbouring floats are about
// 2.4e-4 apart. Subtracting squares of that size could cost more than the allowed error, so this
// guards the way the float version forms its square root.
TEST(RayIntersection, RaySphereFromAfarKeepsTheDigitsOfTheClosedForm)
{
    // Rays from 50 units away across a unit sphere: the entry against the same closed form in
    // double precision.
    const Sphere sphere(Vector3f(0.25f, -0.5f, 0.75f), 1.0f);
    for (int i = 0; i <= 20; ++i)
    {
        // Runs from -0.99 to 0.99, staying just inside the radius so that each ray hits.
        const float offset = -0.99f + 0.099f * float(i);
        SCOPED_TRACE(offset);
        const Ray ray(Vector3f(-50.0f, sphere.m_Center.y + offset, sphere.m_Center.z), Vector3f(1, 0, 0));
        float t0 = 0.0f, t1 = 0.0f;
        ASSERT_TRUE(IntersectRaySphereDistances(ray, sphere, t0, t1));
        // Taken back from the stored origin and not from offset, so rounding in the float addition
        // above does not count as an error of the query.
        const double across = double(ray.m_Origin.y) - sphere.m_Center.y;
        const double half = std::sqrt(1.0 - across * across);
        const double b = double(sphere.m_Center.x) - ray.m_Origin.x;
        // Floats near 50 are about 3.8e-6 apart, so this allows roughly five steps of rounding.
        EXPECT_NEAR(t0, b - half, 2e-5);
        EXPECT_NEAR(t1, b + half, 2e-5);
    }
}

TEST(RayIntersection, RayCapsuleEntersBySideOrEndAndStartsInsideAtZero)
{
    struct Row
    {
        const char* name;
        Ray ray;
        bool hit;
        float enter;
    };
    // Along x from -1 to 1, radius 0.5.
    const Capsule capsule(Vector3f(-1, 0, 0), Vector3f(1, 0, 0), 0.5f);
    const float slant = std::sqrt(0.5f);
    // The end caps are spheres about x = -1 and x = 1. At y = 0.3 the cap's half width is
    // sqrt(0.25 - 0.09) = 0.4, so a ray from x = 3 enters at x = 1.4. The slanted ray meets the
    // axis after 2 * sqrt(2), at a right angle, and enters one radius earlier. Starting inside
    // gives 0, where the sphere query would give a negative entry.
    const Row rows[] = {
        {"down onto the side", Ray(Vector3f(0.3f, 3, 0), Vector3f(0, -1, 0)), true, 2.5f},
        {"along the axis onto an end", Ray(Vector3f(-4, 0, 0), Vector3f(1, 0, 0)), true, 2.5f},
        {"onto an end's sphere off the axis", Ray(Vector3f(3, 0.3f, 0), Vector3f(-1, 0, 0)), true, 3.0f - 1.4f},
        {"grazing the side", Ray(Vector3f(0, 0.5f, -3), Vector3f(0, 0, 1)), true, 3.0f},
        {"just missing the side", Ray(Vector3f(0, 0.501f, -3), Vector3f(0, 0, 1)), false, 0},
        {"past an end beyond its sphere", Ray(Vector3f(1.51f, 3, 0), Vector3f(0, -1, 0)), false, 0},
        {"capsule behind", Ray(Vector3f(0, 3, 0), Vector3f(0, 1, 0)), false, 0},
        {"slanted onto the side", Ray(Vector3f(0, 2, -2), Vector3f(0, -slant, slant)), true, 2.0f * std::sqrt(2.0f) - 0.5f},
        {"from inside the side", Ray(Vector3f(0.5f, 0.1f, 0), Vector3f(0, 1, 0)), true, 0.0f},
        {"from inside an end", Ray(Vector3f(1.2f, 0, 0), Vector3f(1, 0, 0)), true, 0.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        float enter = -100.0f;
        EXPECT_EQ(IntersectRayCapsule(row.ray, capsule, enter), row.hit);
        // One line covers both outcomes: a miss must leave the preset -100 in place.
        EXPECT_NEAR(enter, row.hit ? row.enter : -100.0f, 1e-5f);
    }
    // Equal ends: the sphere's own answer.
    float enter = 0.0f;
    // A capsule with equal ends has no axis direction to work with. From z = -5 a radius of 2 is
    // reached after 3.
    ASSERT_TRUE(IntersectRayCapsule(Ray(Vector3f(0, 0, -5), Vector3f(0, 0, 1)), Capsule(Vector3f(), Vector3f(), 2.0f), enter));
    EXPECT_FLOAT_EQ(enter, 3.0f);
}

TEST(RayIntersection, RayBoxFollowsTheSlabsIncludingFaceGrazingRays)
{
    struct Row
    {
        const char* name;
        Ray ray;
        bool hit;
        float enter, exit;
    };
    // Rays that run in a face plane are the delicate rows: the direction component is 0 and so is
    // the distance to the face, and 0 times infinity in a plain slab test is NaN. For the edge
    // row, x allows t from 1 to 3 and z from -1 to 1, leaving the single value 1, which still
    // counts. Moving the origin by 0.01 in z ends that slab at 0.99, before x begins.
    const Row rows[] = {
        {"head on along x", Ray(Vector3f(-5, 0, 0), Vector3f(1, 0, 0)), true, 4.0f, 6.0f},
        {"direction length scales t", Ray(Vector3f(-5, 0, 0), Vector3f(2, 0, 0)), true, 2.0f, 3.0f},
        {"diagonal", Ray(Vector3f(-3, -3, -3), Vector3f(1, 1, 1)), true, 2.0f, 4.0f},
        {"along the top face plane", Ray(Vector3f(-5, 1, 0), Vector3f(1, 0, 0)), true, 4.0f, 6.0f},
        {"along the bottom face plane", Ray(Vector3f(-5, -1, 0), Vector3f(1, 0, 0)), true, 4.0f, 6.0f},
        {"along the top face plane but beside in z", Ray(Vector3f(-5, 1, 2), Vector3f(1, 0, 0)), false, 0, 0},
        {"parallel above the box", Ray(Vector3f(-5, 1.5f, 0), Vector3f(1, 0, 0)), false, 0, 0},
        {"past the box pointing away", Ray(Vector3f(5, 0, 0), Vector3f(1, 0, 0)), false, 0, 0},
        {"starting inside", Ray(Vector3f(0.5f, 0, 0), Vector3f(1, 0, 0)), true, -1.5f, 0.5f},
        {"starting on the far face, exit at 0", Ray(Vector3f(1, 0, 0), Vector3f(1, 0, 0)), true, -2.0f, 0.0f},
        {"grazing an edge", Ray(Vector3f(-2, 0, 0), Vector3f(1, 0, 1)), true, 1.0f, 1.0f},
        {"just missing an edge", Ray(Vector3f(-2, 0, 0.01f), Vector3f(1, 0, 1)), false, 0, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The three overloads have to agree on the hit, and the one that gives just the entry has
        // to match the full one.
        float enter = -100.0f, exit = -100.0f;
        EXPECT_EQ(IntersectRayAABB(row.ray, kRayTestsUnitBox, enter, exit), row.hit);
        float enterOnly = -100.0f;
        EXPECT_EQ(IntersectRayAABB(row.ray, kRayTestsUnitBox, enterOnly), row.hit);
        EXPECT_EQ(IntersectRayAABB(row.ray, kRayTestsUnitBox), row.hit);
        if (row.hit)
        {
            EXPECT_FLOAT_EQ(enter, row.enter);
            EXPECT_FLOAT_EQ(exit, row.exit);
            EXPECT_FLOAT_EQ(enterOnly, row.enter);
        }
        else
        {
            EXPECT_EQ(enter, -100.0f);
            EXPECT_EQ(exit, -100.0f);
        }
    }
}

// Walks each random ray in small steps and compares with the slab result: the hit distance must agree
// with the first sample inside the box within one step, and a missed box must hold no sample.
TEST(RayIntersection, RayBoxAgreesWithDenseSamplingAlongTheRay)
{
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> coordinate(-4.0f, 4.0f);
    std::uniform_real_distribution<float> size(0.1f, 2.0f);
    const float step = 0.002f;
    const int steps = 6000; // t up to 12, past the far side of every box from every origin
    int hits = 0, misses = 0;
    for (int trial = 0; trial < 1000; ++trial)
    {
        const AABB box(Vector3f(coordinate(random), coordinate(random), coordinate(random)) * 0.5f,
                       Vector3f(size(random), size(random), size(random)));
        Vector3f direction(coordinate(random), coordinate(random), coordinate(random));
        // Directions this short are left out, so nothing near zero is normalised; such a trial
        // counts as neither a hit nor a miss.
        if (SqrMagnitude(direction) < 0.01f)
            continue;
        // Unit length makes t a distance, so one step is 0.002 units along any ray.
        direction = Normalize(direction);
        const Ray ray(Vector3f(coordinate(random), coordinate(random), coordinate(random)), direction);

        int firstInside = -1;
        // Stops at the first sample inside; firstInside stays -1 if none is found.
        for (int i = 0; i <= steps && firstInside < 0; ++i)
        {
            if (box.Contains(ray.GetPoint(i * step)))
                firstInside = i;
        }

        SCOPED_TRACE(trial);
        float enter = 0.0f, exit = 0.0f;
        const bool hit = IntersectRayAABB(ray, box, enter, exit);
        if (firstInside < 0)
        {
            // A grazing ray can slip between two samples, so only rays clear of the box by a step must miss.
            if (hit)
            {
                // The walk starts at t = 0, so just the part of the overlap in front of the origin
                // counts. An overlap longer than one step would contain a sample; the limit of two
                // leaves room for rounding.
                EXPECT_LT(exit - std::max(enter, 0.0f), 2.0f * step);
            }
            else
            {
                ++misses;
            }
            continue;
        }
        ASSERT_TRUE(hit);
        ++hits;
        const float firstT = firstInside * step;
        // The box has to end within the walked range of t.
        EXPECT_LE(exit, steps * step);
        if (firstInside == 0)
        {
            // The first sample is the origin itself, so the entry is normally behind it or at 0
            // and cannot be matched to a sample. One step of slack covers rounding at a face.
            EXPECT_LE(enter, step);
        }
        else
        {
            // The sample before firstT was outside, so the true entry lies between the two, within
            // one step.
            EXPECT_NEAR(enter, firstT, step);
        }
    }
    // The random set must exercise both outcomes for the comparison to mean anything.
    EXPECT_GT(hits, 20);
    EXPECT_GT(misses, 20);
}

// The two calls differ in which side they accept: the front-facing one also needs the direction to
// run against the normal.
TEST(RayIntersection, RayPlaneRejectsParallelRaysAndWritesTBehind)
{
    struct Row
    {
        const char* name;
        Ray ray;
        Plane plane;
        bool hit;
        bool written;
        float t;
        bool frontHit;
    };
    const Plane ground(Vector3f(0, 1, 0), 0.0f);
    // With the ground plane, t is -height / direction.y: from y = -2 with direction 2 that is 1. A
    // plane behind the origin is no hit, yet t is still written, so callers must look at the
    // return value first. Parallel rays, including a denominator of just 1e-6, leave t alone. At t
    // = 0 the value is written but does not count as a hit.
    const Row rows[] = {
        {"falling onto the front", Ray(Vector3f(0, 2, 0), Vector3f(0, -1, 0)), ground, true, true, 2.0f, true},
        {"rising to the back", Ray(Vector3f(0, -2, 0), Vector3f(0, 2, 0)), ground, true, true, 1.0f, false},
        {"plane behind the origin", Ray(Vector3f(0, 2, 0), Vector3f(0, 1, 0)), ground, false, true, -2.0f, false},
        {"plane behind, front side", Ray(Vector3f(0, -2, 0), Vector3f(0, -1, 0)), ground, false, true, -2.0f, false},
        {"parallel", Ray(Vector3f(0, 2, 0), Vector3f(1, 0, 0)), ground, false, false, 0, false},
        {"denominator at the tolerance", Ray(Vector3f(0, 2, 0), Vector3f(1, -1e-6f, 0)), ground, false, false, 0, false},
        {"origin on the plane", Ray(Vector3f(0, 0, 0), Vector3f(0, -1, 0)), ground, false, true, 0.0f, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        float t = 123.0f;
        EXPECT_EQ(IntersectRayPlane(row.ray, row.plane, t), row.hit);
        if (row.written)
        {
            EXPECT_FLOAT_EQ(t, row.t);
        }
        else
        {
            EXPECT_EQ(t, 123.0f);
        }
        // Its value is checked after a hit and left open otherwise.
        float frontT = 123.0f;
        EXPECT_EQ(IntersectRayPlaneFrontFacing(row.ray, row.plane, frontT), row.frontHit);
        if (row.frontHit)
        {
            EXPECT_FLOAT_EQ(frontT, row.t);
        }
    }
}

TEST(RayIntersection, RayPlaneArrayPicksTheNearestFrontFacingPlaneAndTheFirstOnTies)
{
    const Ray ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0));
    struct Row
    {
        const char* name;
        Plane planes[3];
        int count;
        float t;
        int index;
    };
    // Plane(-1, 0, 0, d) is the plane x = d facing the origin. In the tie row (-2, 0, 0, 4) is an
    // unnormalised x = 2, so its t is 4 / 2 = 2, the same as at index 1, and the earlier plane
    // wins. A plane with normal +x faces away and is passed over even when it is nearer. With
    // nothing hit, both the distance and the index are -1.
    const Row rows[] = {
        {"nearest wins", {Plane(-1, 0, 0, 5), Plane(-1, 0, 0, 2), Plane(-1, 0, 0, 3)}, 3, 2.0f, 1},
        {"equal distances keep the lower index", {Plane(-1, 0, 0, 4), Plane(-1, 0, 0, 2), Plane(-2, 0, 0, 4)}, 3, 2.0f, 1},
        {"back-facing planes are ignored", {Plane(1, 0, 0, -1), Plane(-1, 0, 0, 3), Plane(1, 0, 0, -2)}, 3, 3.0f, 1},
        {"planes behind are ignored", {Plane(-1, 0, 0, -1), Plane(-1, 0, 0, 7), Plane(-1, 0, 0, -3)}, 3, 7.0f, 1},
        {"nothing hit", {Plane(1, 0, 0, -1), Plane(0, 1, 0, 1), Plane(-1, 0, 0, -1)}, 3, -1.0f, -1},
        {"count 0", {Plane(-1, 0, 0, 2), Plane(), Plane()}, 0, -1.0f, -1},
        {"negative count", {Plane(-1, 0, 0, 2), Plane(), Plane()}, -2, -1.0f, -1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Preset to a value that is neither a valid index nor -1, so the index must be written
        // even when the count is 0 or negative.
        int index = 99;
        EXPECT_FLOAT_EQ(IntersectRayPlaneArray(ray, row.planes, row.count, index), row.t);
        EXPECT_EQ(index, row.index);
    }
}

TEST(RayIntersection, RayTriangleIsTwoSidedCountsEdgesAndRejectsEdgeOnTriangles)
{
    const Vector3f a0(0, 0, 0), a1(1, 0, 0), a2(0, 1, 0);
    struct Row
    {
        const char* name;
        Ray ray;
        bool hit;
        float t;
    };
    // The plane z = 0 is hit where u = x and v = y, with u, v >= 0 and u + v <= 1. The limits
    // belong to the triangle: 0.5 + 0.5 = 1 hits, 0.51 + 0.51 = 1.02 misses. An origin on the
    // triangle hits at t = 0, unlike in the plane query. A ray lying in the triangle's plane is
    // turned down although it crosses the shape.
    const Row rows[] = {
        {"through the inside from above", Ray(Vector3f(0.25f, 0.25f, 2), Vector3f(0, 0, -1)), true, 2.0f},
        {"through the inside from below", Ray(Vector3f(0.25f, 0.25f, -3), Vector3f(0, 0, 1)), true, 3.0f},
        {"direction length scales t", Ray(Vector3f(0.25f, 0.25f, 2), Vector3f(0, 0, -4)), true, 0.5f},
        {"through a vertex", Ray(Vector3f(1, 0, 1), Vector3f(0, 0, -1)), true, 1.0f},
        {"through the hypotenuse", Ray(Vector3f(0.5f, 0.5f, 1), Vector3f(0, 0, -1)), true, 1.0f},
        {"beside the hypotenuse", Ray(Vector3f(0.51f, 0.51f, 1), Vector3f(0, 0, -1)), false, 0},
        {"beside the u edge", Ray(Vector3f(-0.01f, 0.5f, 1), Vector3f(0, 0, -1)), false, 0},
        {"triangle behind", Ray(Vector3f(0.25f, 0.25f, 2), Vector3f(0, 0, 1)), false, 0},
        {"origin on the triangle", Ray(Vector3f(0.25f, 0.25f, 0), Vector3f(0, 0, 1)), true, 0.0f},
        {"edge-on", Ray(Vector3f(-1, 0.25f, 0), Vector3f(1, 0, 0)), false, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        float t = -100.0f;
        EXPECT_EQ(IntersectRayTriangle(row.ray, a0, a1, a2, t), row.hit);
        // The overload without t has to give the same answer.
        EXPECT_EQ(IntersectRayTriangle(row.ray, a0, a1, a2), row.hit);
        if (row.hit)
        {
            EXPECT_FLOAT_EQ(t, row.t);
        }
        else
        {
            EXPECT_EQ(t, -100.0f);
        }
    }
}

TEST(RayIntersection, SqrDistancePointLineMeasuresToTheWholeLine)
{
    struct Row
    {
        const char* name;
        Ray ray;
        Vector3f point;
        float sqrDistance;
    };
    // The result does not depend on the direction's length or sense: (-5, 3, 4) lies behind the
    // origin of a direction of length 2, and still gives 3 * 3 + 4 * 4 = 25.
    const Row rows[] = {
        {"beside the origin", Ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), Vector3f(0, 3, 0), 9.0f},
        {"behind the origin counts the line", Ray(Vector3f(0, 0, 0), Vector3f(2, 0, 0)), Vector3f(-5, 3, 4), 25.0f},
        {"on the line", Ray(Vector3f(1, 1, 1), Vector3f(1, 1, 1)), Vector3f(3, 3, 3), 0.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(SqrDistancePointLine(row.ray, row.point), row.sqrDistance, 1e-5f);
    }
    // A zero direction defines no line, and the division by its squared length becomes 0 / 0.
    EXPECT_TRUE(std::isnan(SqrDistancePointLine(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), Vector3f(1, 0, 0))));
}
