/*
 * Checks how faces clipped by a plane and projected by a matrix grow a box that the caller passes
 * in. The early tests compare the resulting box with hand-worked corners, covering the clip, the
 * divide by w, the clamp and the cases where nothing survives. The last test draws pseudo-random
 * cubes and compares that clipping path with the shortcut that takes only the corners, which may
 * refuse to answer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/LightScreenBounds.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Tests/MathTestHelpers.h"
#include "Runtime/Math/Vector3.h"

namespace
{
// Two faces in one flat array: a triangle and then a quad, so the face offsets are exercised.
struct LightBoundsTestsFaces
{
    // Faces lie end to end: the triangle takes entries 0 to 2 and the quad 3 to 6, so the counts
    // below must add up to 7. Only the quad reaches y = 0.75, so reading it from a wrong offset
    // shows up in the maximum.
    Vector3f m_Vertices[7] = {
        Vector3f(-0.5f, -0.5f, 0.5f), Vector3f(0.5f, -0.5f, 0.5f), Vector3f(0.5f, 0.25f, 0.5f),
        Vector3f(-0.25f, 0.5f, 0.75f), Vector3f(0.25f, 0.5f, 0.75f), Vector3f(0.25f, 0.75f, 0.75f), Vector3f(-0.25f, 0.75f, 0.75f),
    };
    uint8_t m_Counts[2] = {3, 4};
};

void LightBoundsTestsExpectBox(const MinMaxAABB& box, const Vector3f& minimum, const Vector3f& maximum)
{
    EXPECT_TRUE(VectorsNear(box.m_Min, minimum, 1e-6f)) << "min";
    EXPECT_TRUE(VectorsNear(box.m_Max, maximum, 1e-6f)) << "max";
}
} // namespace

TEST(LightScreenBounds, GrowsTheBoxByTheClippedProjectedFaces)
{
    const LightBoundsTestsFaces faces;
    const Plane keepAll(Vector3f(0, 0, 1), 10.0f);
    // A point is kept where dot(normal, point) + distance is not negative, here x >= 0. The
    // triangle's lower edge is cut at (0, -0.5, 0.5), which gives that row its minimum.
    const Plane keepRightHalf(Vector3f(1, 0, 0), 0.0f);
    Matrix4x4f halving;
    halving.SetIdentity();
    halving.Set(3, 3, 2.0f); // w = 2 for every point: the projection halves
    struct Row
    {
        const char* name;
        Plane plane;
        const Matrix4x4f* matrix;
        Vector3f minimum, maximum;
    };
    const Row rows[] = {
        {"both faces kept", keepAll, &Matrix4x4f::identity, Vector3f(-0.5f, -0.5f, 0.5f), Vector3f(0.5f, 0.75f, 0.75f)},
        {"cut at x = 0", keepRightHalf, &Matrix4x4f::identity, Vector3f(0, -0.5f, 0.5f), Vector3f(0.5f, 0.75f, 0.75f)},
        {"divided by w", keepAll, &halving, Vector3f(-0.25f, -0.25f, 0.25f), Vector3f(0.25f, 0.375f, 0.375f)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Starts empty for each row; a box already holding the origin would pull the minimum z
        // below the expected 0.5.
        MinMaxAABB box;
        CalculateProjectedBoundsOfClippedFaces(faces.m_Vertices, faces.m_Counts, 2, row.plane, *row.matrix, box);
        LightBoundsTestsExpectBox(box, row.minimum, row.maximum);
    }
}

TEST(LightScreenBounds, ClampsOnlyTheScreenRectangle)
{
    // Exceeds the -1 to 1 range on all three axes, so the expected box shows x and y clamped while
    // z keeps -7 to 9.
    const Vector3f quad[4] = {Vector3f(-3, -4, -7), Vector3f(3, -4, -7), Vector3f(3, 4, 9), Vector3f(-3, 4, 9)};
    const uint8_t counts[1] = {4};
    MinMaxAABB box;
    CalculateProjectedBoundsOfClippedFaces(quad, counts, 1, Plane(Vector3f(0, 0, 1), 100.0f), Matrix4x4f::identity, box);
    LightBoundsTestsExpectBox(box, Vector3f(-1, -1, -7), Vector3f(1, 1, 9));
}

TEST(LightScreenBounds, FacesBehindThePlaneOrNoFacesLeaveTheBoxButClampIt)
{
    const LightBoundsTestsFaces faces;
    const Plane behindAll(Vector3f(0, 0, -1), -5.0f); // keeps z <= -5
    struct Row
    {
        const char* name;
        int faceCount;
    };
    const Row rows[] = {{"every face behind", 2}, {"no faces", 0}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // x starts too wide and y within range, so x shrinks to -1 to 1 and y stays, even though
        // no face adds a point.
        MinMaxAABB box(Vector3f(-5, -0.5f, -3), Vector3f(5, 0.5f, 3));
        CalculateProjectedBoundsOfClippedFaces(faces.m_Vertices, faces.m_Counts, row.faceCount, behindAll, Matrix4x4f::identity, box);
        LightBoundsTestsExpectBox(box, Vector3f(-1, -0.5f, -3), Vector3f(1, 0.5f, 3));
    }
}

TEST(LightScreenBounds, PointsWithZeroWPullTheBoxToTheOrigin)
{
    const LightBoundsTestsFaces faces;
    Matrix4x4f flat;
    flat.SetIdentity();
    flat.Set(3, 3, 0.0f); // w = 0 everywhere
    // Starts away from the origin, so the minimum can reach 0 only if the projected points count
    // as (0, 0, 0) instead of infinities or NaN.
    MinMaxAABB box(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(0.75f, 0.75f, 0.75f));
    CalculateProjectedBoundsOfClippedFaces(faces.m_Vertices, faces.m_Counts, 2, Plane(Vector3f(0, 0, 1), 10.0f), flat, box);
    LightBoundsTestsExpectBox(box, Vector3f(0, 0, 0), Vector3f(0.75f, 0.75f, 0.75f));
}

// The corners' bounds must be the clipped faces' bounds bit for bit wherever they answer, and
// answer for none of the volumes that reach behind the plane or hold something not a number.
TEST(LightScreenBounds, CornersInFrontGiveTheClippedFacesBoundsExactly)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 300.0f);
    const Plane nearPlane(Vector3f(0, 0, -1), -0.3f); // keeps z <= -0.3
    // Each row walks round one side of the cube, neighbouring indices sharing an edge, because
    // clipping cuts between successive vertices.
    const int32_t quads[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}};
    uint32_t seed = 0x2171u;
    // The product wraps modulo 2^32, and the top 24 bits fit a float exactly, giving values from 0
    // up to but not including 1.
    const auto unit = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    int answered = 0, refused = 0;
    for (int light = 0; light < 2000; ++light)
    {
        // Depth runs from 20 down to -330 and r from 1 to 10, so some cubes lie in front of the
        // plane, some straddle it and some lie behind.
        const Vector3f c(400.0f * unit() - 200.0f, 100.0f * unit() - 50.0f, -350.0f * unit() + 20.0f);
        const float r = 1.0f + 9.0f * unit();
        Vector3f corners[8];
        // The mixed test on the low two bits orders corners 0 to 3 as a ring: (-,-), (+,-), (+,+),
        // (-,+). Bit 2 picks the z side.
        for (int k = 0; k < 8; ++k)
            corners[k] = c + Vector3f((k & 1) != ((k >> 1) & 1) ? r : -r, (k & 2) != 0 ? r : -r, (k & 4) != 0 ? r : -r);
        Vector3f faces[24];
        uint8_t counts[6];
        for (int f = 0; f < 6; ++f)
        {
            for (int v = 0; v < 4; ++v)
                faces[f * 4 + v] = corners[quads[f][v]];
            counts[f] = 4;
        }
        // An inverted box, so the first point replaces both ends.
        const Vector3f start(1e30f, 1e30f, 1e30f);
        MinMaxAABB clipped(start, -start);
        CalculateProjectedBoundsOfClippedFaces(faces, counts, 6, nearPlane, projection, clipped);
        MinMaxAABB fromCorners(start, -start);
        if (!CalculateProjectedBoundsOfPointsInFront(corners, 8, nearPlane, projection, fromCorners))
        {
            ++refused;
            // A refusal is justified only by a corner at negative distance; one exactly on the
            // plane does not count.
            bool behind = false;
            for (const Vector3f& corner : corners)
                behind = behind || nearPlane.GetDistanceToPoint(corner) < 0.0f;
            EXPECT_TRUE(behind) << "light " << light << " refused with every corner in front";
            EXPECT_EQ(std::memcmp(&fromCorners.m_Min, &start, sizeof(start)), 0) << "a refusal changed the box";
            continue;
        }
        ++answered;
        // With every corner in front, clipping removes nothing and the faces merely repeat the
        // same eight points, so even the bytes must agree.
        EXPECT_EQ(std::memcmp(&fromCorners, &clipped, sizeof(MinMaxAABB)), 0) << "light " << light;
    }
    // Both paths must have been taken for the comparison to mean anything.
    EXPECT_GT(answered, 0);
    EXPECT_GT(refused, 0);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first point is in front, at distance 4.7, so the refusal must come from the second. Its
    // distance is NaN, since 0 times NaN is NaN, and a plain "less than 0" test would let it
    // through.
    const Vector3f withNaN[2] = {Vector3f(0, 0, -5), Vector3f(nan, 0, -5)};
    MinMaxAABB box(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    EXPECT_FALSE(CalculateProjectedBoundsOfPointsInFront(withNaN, 2, nearPlane, projection, box));
}
