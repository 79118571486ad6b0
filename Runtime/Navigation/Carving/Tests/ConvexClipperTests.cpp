/*
 * Clips a clockwise unit square, and for the size limits a ring of points, with hand-picked planes
 * and compares what ClipTagged and ClipPlain leave. Both rewrite the point list in place, take a
 * scratch list from the caller and return whether the input was accepted, so an empty result still
 * comes with true. The tagged form also takes a tolerance and writes a tag per vertex, naming the
 * edge that arrives there from the vertex before. Since a clip changes its input, the tests build
 * the points anew for each one.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "Runtime/Navigation/Carving/ConvexClipper.h"

namespace
{
dynamic_array<Vector3f> ClipperTestPoints(std::initializer_list<Vector3f> points)
{
    dynamic_array<Vector3f> list(kMemTempAlloc);
    for (const Vector3f& p : points)
        list.push_back(p);
    return list;
}

// A unit square in x-z, clockwise from above: (0,0), (0,1), (1,1), (1,0).
dynamic_array<Vector3f> ClipperTestSquare()
{
    return ClipperTestPoints({Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0)});
}
} // namespace

TEST(ConvexClipper, APlaneThroughTwoCornersLeavesTheTriangleAndTagsTheCornerAfterTheOutsideVertex)
{
    // x + z - 1 <= 0 keeps (0,0), (0,1), (1,0); (1,1) is outside, the two corners beside it on the plane.
    const ClipPlane plane = {1, 0, 1, -1};
    // Distances to the plane in vertex order are -1, 0, 1, 0, so both crossings fall on existing
    // corners and no new point may appear.
    dynamic_array<Vector3f> scratch(kMemTempAlloc);
    for (const bool tagged : {true, false})
    {
        SCOPED_TRACE(tagged ? "tagged" : "plain");
        dynamic_array<Vector3f> points = ClipperTestSquare();
        // The clipper numbers the input edges itself: this array goes in as zeros and comes out
        // holding 0 and 1 for the surviving input edges.
        int8_t tags[kClipTaggedMaxTags] = {};
        ASSERT_TRUE(tagged ? ClipTagged(points, &plane, 1, scratch, tags, 1e-3f) : ClipPlain(points, &plane, 1, scratch));
        ASSERT_EQ(points.size(), 3u);
        EXPECT_EQ(points[0], Vector3f(0, 0, 0));
        EXPECT_EQ(points[1], Vector3f(0, 0, 1));
        EXPECT_EQ(points[2], Vector3f(1, 0, 0));
        if (tagged)
        {
            // Input edge k ends at input vertex k, so tag 0 is the edge from (1,0) back to (0,0)
            // and tag 1 the edge from (0,0) to (0,1).
            EXPECT_EQ(tags[0], 0);
            EXPECT_EQ(tags[1], 1);
            EXPECT_EQ(tags[2], PlaneEdgeTag(0)) << "the edge from (0,1) to (1,0) lies on plane 0";
        }
    }
}

TEST(ConvexClipper, TaggedCasesOfOnePlane)
{
    struct Case
    {
        const char* name;
        ClipPlane plane;
        float tolerance;
        int expectedCount;
        Vector3f expectedFirst;
    };
    const float tol = 0.01f;
    // At x = 0 and x = 1 the first plane gives -2 and -1, the second 2 and 1. The third gives
    // 0.005 at x = 1, within the tolerance of 0.01. In the last row x + z is 0 at (0,0) and 1 or 2
    // at the other corners.
    const Case cases[] = {
        {"every distance negative: unchanged", {1, 0, 0, -2}, tol, 4, Vector3f(0, 0, 0)},
        {"wholly outside: empty", {-1, 0, 0, 2}, tol, 0, Vector3f()},
        {"a vertex 0.5 tolerance outside counts as on the plane", {1, 0, 0, -1 + 0.5f * tol}, tol, 4, Vector3f(0, 0, 0)},
        {"a real cut through the middle", {1, 0, 0, -0.5f}, tol, 4, Vector3f(0.5f, 0, 0)},
        {"a single corner on the plane, the rest outside, stays", {1, 0, 1, 0}, tol, 1, Vector3f(0, 0, 0)},
    };
    dynamic_array<Vector3f> scratch(kMemTempAlloc);
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        dynamic_array<Vector3f> points = ClipperTestSquare();
        int8_t tags[kClipTaggedMaxTags] = {};
        ASSERT_TRUE(ClipTagged(points, &row.plane, 1, scratch, tags, row.tolerance));
        ASSERT_EQ(int(points.size()), row.expectedCount);
        if (row.expectedCount > 0)
        {
            // The edge from the last vertex to the first is handled first, so the middle cut
            // reports its entering crossing (0.5,0) ahead of the kept corner (0,0).
            EXPECT_EQ(points[0], row.expectedFirst);
        }
    }
}

TEST(ConvexClipper, TheCutAtHalfMarksItsCornersAndTheUntouchedOnesKeepTheirTags)
{
    const ClipPlane plane = {1, 0, 0, -0.5f};
    dynamic_array<Vector3f> points = ClipperTestSquare();
    dynamic_array<Vector3f> scratch(kMemTempAlloc);
    int8_t tags[kClipTaggedMaxTags] = {};
    ASSERT_TRUE(ClipTagged(points, &plane, 1, scratch, tags, 0.01f));
    ASSERT_EQ(points.size(), 4u);
    // The entering crossing closes an edge on the plane; (0,0) and (0,1) keep their edges; the
    // leaving crossing ends a piece of input edge 2.
    EXPECT_EQ(points[0], Vector3f(0.5f, 0, 0));
    EXPECT_EQ(points[3], Vector3f(0.5f, 0, 1));
    // Tag k describes the edge from point k - 1 to point k, wrapping at 0: point 3 to point 0 runs
    // along the plane, 0 to 1 is what remains of input edge 0, and 2 to 3 what remains of input
    // edge 2.
    EXPECT_EQ(tags[0], PlaneEdgeTag(0));
    EXPECT_EQ(tags[1], 0);
    EXPECT_EQ(tags[2], 1);
    EXPECT_EQ(tags[3], 2);
}

TEST(ConvexClipper, HalfAToleranceOutsideIsKeptByTheTaggedFormButCutByThePlainForm)
{
    const float tol = 0.01f;
    // The corners at x = 1 lie 0.005 outside, half the tolerance. The tagged form keeps them where
    // they are, without moving them onto the plane; the plain form takes no tolerance and cuts at
    // x = 0.995.
    const ClipPlane plane = {1, 0, 0, -1 + 0.5f * tol};
    dynamic_array<Vector3f> scratch(kMemTempAlloc);
    dynamic_array<Vector3f> tagged = ClipperTestSquare();
    int8_t tags[kClipTaggedMaxTags] = {};
    ASSERT_TRUE(ClipTagged(tagged, &plane, 1, scratch, tags, tol));
    EXPECT_EQ(tagged[2], Vector3f(1, 0, 1));
    dynamic_array<Vector3f> plain = ClipperTestSquare();
    ASSERT_TRUE(ClipPlain(plain, &plane, 1, scratch));
    ASSERT_EQ(plain.size(), 4u);
    // Taking the largest x keeps the check independent of which vertex the plain form puts first.
    float maxX = 0.0f;
    for (const Vector3f& p : plain)
        maxX = p.x > maxX ? p.x : maxX;
    EXPECT_NEAR(maxX, 1 - 0.5f * tol, 1e-6f);
    EXPECT_LT(maxX, 1.0f);
}

TEST(ConvexClipper, ASingleOnPlaneVertexSurvivesLaterPlanesUnlessOneHasItOutside)
{
    // Plane 0 keeps only (0,0) of the square, with the plane's tag.
    const ClipPlane keepCorner = {1, 0, 1, 0};
    struct Case
    {
        const char* name;
        ClipPlane second;
        size_t expected;
    };
    // At (0,0) the second planes give -3, 0 and 0.5. The single vertex stays when its distance is
    // negative or zero and goes when it is outside.
    const Case cases[] = {
        {"a later plane with the vertex inside", {1, 0, 0, -3}, 1},
        {"a later plane through the vertex", {0, 0, 1, 0}, 1},
        {"a later plane with the vertex outside empties it", {1, 0, 0, 0.5f}, 0},
    };
    dynamic_array<Vector3f> scratch(kMemTempAlloc);
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        const ClipPlane planes[2] = {keepCorner, row.second};
        dynamic_array<Vector3f> points = ClipperTestSquare();
        int8_t tags[kClipTaggedMaxTags] = {};
        ASSERT_TRUE(ClipTagged(points, planes, 2, scratch, tags, 1e-3f));
        ASSERT_EQ(points.size(), row.expected);
        if (row.expected == 1)
        {
            EXPECT_EQ(points[0], Vector3f(0, 0, 0));
            // A later plane does not retag the vertex, even when it passes through it: the tag
            // still names plane 0, not plane 1.
            EXPECT_EQ(tags[0], PlaneEdgeTag(0));
        }
        dynamic_array<Vector3f> plain = ClipperTestSquare();
        ASSERT_TRUE(ClipPlain(plain, planes, 2, scratch));
        EXPECT_EQ(plain.size(), row.expected) << "the plain form keeps the single vertex too";
    }
}

TEST(ConvexClipper, InputsPastTheFixedCapacitiesAreRefused)
{
    dynamic_array<Vector3f> scratch(kMemTempAlloc);
    int8_t tags[kClipTaggedMaxTags] = {};
    const ClipPlane cut = {1, 0, 0, -0.5f};
    // 33 vertices on a circle: more distances than the tagged form keeps, fine for the plain form.
    dynamic_array<Vector3f> ring(kMemTempAlloc);
    for (int i = 0; i < 33; ++i)
    {
        // The negative angle makes the ring clockwise from above, like the square.
        const float a = -6.2831853f * float(i) / 33.0f;
        ring.push_back(Vector3f(__builtin_cosf(a), 0, __builtin_sinf(a)));
    }
    dynamic_array<Vector3f> points = ring;
    EXPECT_FALSE(ClipTagged(points, &cut, 1, scratch, tags, 1e-3f));
    points = ring;
    EXPECT_TRUE(ClipPlain(points, &cut, 1, scratch));
    // Two copies of the starting point bring the count from 33 to 35.
    for (int i = 0; i < 2; ++i)
        ring.push_back(Vector3f(1, 0, 0));
    points = ring;
    EXPECT_FALSE(ClipPlain(points, &cut, 1, scratch)) << "35 vertices";

    dynamic_array<ClipPlane> many(kMemTempAlloc);
    // The square is well inside x <= 5, so these planes cut nothing and their number alone decides
    // between refusal at 128 and success at 127.
    for (int i = 0; i < 128; ++i)
        many.push_back(ClipPlane{1, 0, 0, -5});
    points = ClipperTestSquare();
    EXPECT_FALSE(ClipTagged(points, many.data(), int(many.size()), scratch, tags, 1e-3f))
        << "128 planes cannot all be named by a tag";
    EXPECT_TRUE(ClipTagged(points = ClipperTestSquare(), many.data(), 127, scratch, tags, 1e-3f));
}
