/*
 * Checks the frustum routines: planes taken from a projection matrix, corners taken from an
 * inverse matrix, slices between those corners, and the bounding shapes of slices and spot lights.
 * Cases whose arithmetic is exact can demand equality, while projected and random ones use a
 * tolerance. Planes and corners are also played against each other through one shared camera
 * matrix, so the tables here pin the plane order and the corner order on which both routines must
 * agree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Tests/MathTestHelpers.h"
#include "Runtime/Math/Vector3.h"

namespace
{
// The clip-space cube corners in frustum-corner order.
const Vector3f kClipCubeCorners[8] = {
    {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1},
};

// The view matrix holds the negated camera position, so the camera stands unrotated at (1, 2, 3)
// and looks along -z. With near 0.3 and far 100 its end faces lie at z = 2.7 and z = -97, which
// the tests below rely on.
Matrix4x4f PerspectiveViewProjection()
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(-1.0f, -2.0f, -3.0f));
    // Points are column vectors, so the right-hand factor acts first: world to view, then view to
    // clip.
    return projection * view;
}
} // namespace

// A point p is inside a plane when dot(normal, p) + distance is positive. For the identity, the
// last row plus the first gives (1, 0, 0, 1), meaning x > -1, and the last minus the first gives
// (-1, 0, 0, 1), meaning x < 1. These normals already have length 1, so exact equality holds.
TEST(ExtractProjectionPlanes, IdentityGivesTheInwardFacesOfTheClipCube)
{
    Plane planes[6];
    ExtractProjectionPlanes(Matrix4x4f::identity, planes);
    const Plane expected[6] = {
        {1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, 1, 1}, {0, 0, -1, 1},
    };
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(planes[i].m_Normal, expected[i].m_Normal);
        EXPECT_EQ(planes[i].m_Distance, expected[i].m_Distance);
    }
}

// The x scale of this matrix is 2 / 4, so the raw left plane is (0.5, 0, 0, 1). Normalising must
// divide the distance along with the normal, giving (1, 0, 0, 2); a distance left at 1 would move
// the face from x = -2 to x = -1.
TEST(ExtractProjectionPlanes, OrthographicPlanesAreTheBoxFacesWithUnitNormals)
{
    Matrix4x4f ortho;
    ortho.SetOrtho(-2.0f, 2.0f, -1.0f, 1.0f, 0.5f, 10.0f);
    Plane planes[6];
    ExtractProjectionPlanes(ortho, planes);
    // The camera looks along -z: the near plane is z = -0.5, the far plane z = -10.
    const Plane expected[6] = {
        {1, 0, 0, 2}, {-1, 0, 0, 2}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, -1, -0.5f}, {0, 0, 1, 10},
    };
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_TRUE(VectorsNear(planes[i].m_Normal, expected[i].m_Normal, 1e-6f));
        EXPECT_NEAR(planes[i].m_Distance, expected[i].m_Distance, 1e-5f);
    }
}

TEST(ExtractProjectionPlanes, PerspectiveFrustumCornersLieOnTheirPlanes)
{
    const Matrix4x4f viewProjection = PerspectiveViewProjection();
    Plane planes[6];
    ExtractProjectionPlanes(viewProjection, planes);
    Matrix4x4f inverse;
    // The corners are derived from this inverse, so the test stops here if the matrix cannot be
    // inverted.
    ASSERT_TRUE(viewProjection.Invert(inverse));
    Vector3f corners[8];
    GetFrustumCornersFromMatrix(inverse, corners);

    // Each corner touches the planes of its three faces and lies inside the other three.
    const int facePlanes[8][3] = {
        {kFrustumPlaneLeft, kFrustumPlaneBottom, kFrustumPlaneNear}, {kFrustumPlaneRight, kFrustumPlaneBottom, kFrustumPlaneNear},
        {kFrustumPlaneRight, kFrustumPlaneTop, kFrustumPlaneNear}, {kFrustumPlaneLeft, kFrustumPlaneTop, kFrustumPlaneNear},
        {kFrustumPlaneLeft, kFrustumPlaneBottom, kFrustumPlaneFar}, {kFrustumPlaneRight, kFrustumPlaneBottom, kFrustumPlaneFar},
        {kFrustumPlaneRight, kFrustumPlaneTop, kFrustumPlaneFar}, {kFrustumPlaneLeft, kFrustumPlaneTop, kFrustumPlaneFar},
    };
    for (int corner = 0; corner < 8; ++corner)
    {
        for (int plane = 0; plane < 6; ++plane)
        {
            SCOPED_TRACE(testing::Message() << "corner " << corner << " plane " << plane);
            const bool onFace = facePlanes[corner][0] == plane || facePlanes[corner][1] == plane || facePlanes[corner][2] == plane;
            const float distance = planes[plane].GetDistanceToPoint(corners[corner]);
            // Far corners lie about 100 units out, where float error is larger, hence 2e-3. The
            // smallest gap between a corner and a plane it does not touch is about 0.3, from a
            // near bottom corner to the top plane, so rounding cannot blur the two branches.
            if (onFace)
                EXPECT_NEAR(distance, 0.0f, 2e-3f);
            else
                EXPECT_GT(distance, 0.0f);
        }
    }
    // GetDistanceToPoint yields world units only for a unit normal, so the tolerance used above
    // depends on this.
    for (const Plane& plane : planes)
        EXPECT_NEAR(SqrMagnitude(plane.m_Normal), 1.0f, 1e-6f);
    // A point in front of the camera is inside every plane.
    for (const Plane& plane : planes)
        EXPECT_GT(plane.GetDistanceToPoint(Vector3f(1.0f, 2.0f, -10.0f)), 0.0f);
}

// With all rows zero each normal has length 0, and normalising it divides by zero. The test pins
// that the non-finite result reaches the caller and that no fallback normal takes its place.
TEST(ExtractProjectionPlanes, ZeroNormalGivesNonFinitePlanes)
{
    Matrix4x4f zero;
    zero.SetZero();
    Plane planes[6];
    ExtractProjectionPlanes(zero, planes);
    for (const Plane& plane : planes)
        EXPECT_FALSE(std::isfinite(plane.m_Normal.x));
}

// The order runs round the near face from (-1, -1) through (1, -1) and (1, 1) to (-1, 1), then
// repeats it on the far face. Corner k + 4 is therefore the far end of the edge that starts at
// corner k.
TEST(GetFrustumCornersFromMatrix, IdentityGivesTheClipCubeInTableOrder)
{
    Vector3f corners[8];
    GetFrustumCornersFromMatrix(Matrix4x4f::identity, corners);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(corners[i], kClipCubeCorners[i]);
    }
}

// The tolerance applies to the magnitude of w, and a w of exactly 1e-7 still counts as too small.
// A negative w beyond it is divided as usual: with w = -0.5, corner (-1, -1, -1) becomes (2, 2,
// 2).
TEST(GetFrustumCornersFromMatrix, CornersWithWAtOrBelowTheToleranceAreZero)
{
    struct Row
    {
        const char* name;
        float w;
        bool divided;
    };
    const Row rows[] = {
        {"zero last row", 0.0f, false},
        {"w exactly 1e-7", 1e-7f, false},
        {"w of -1e-7", -1e-7f, false},
        {"w just above 1e-7", 2e-7f, true},
        {"w of -0.5", -0.5f, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Every corner gets this w from the constant last row (0, 0, 0, w).
        const Matrix4x4f m(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, row.w);
        Vector3f corners[8];
        GetFrustumCornersFromMatrix(m, corners);
        for (int i = 0; i < 8; ++i)
        {
            // Multiplying by the reciprocal, not dividing each component, can differ in the last
            // bit, and the comparison below is exact.
            const Vector3f expected = row.divided ? kClipCubeCorners[i] * (1.0f / row.w) : Vector3f(0, 0, 0);
            EXPECT_EQ(corners[i], expected) << i;
        }
    }
}

TEST(GetFrustumCornersFromMatrix, InverseViewProjectionCornersProjectBackToTheClipCube)
{
    const Matrix4x4f viewProjection = PerspectiveViewProjection();
    Matrix4x4f inverse;
    ASSERT_TRUE(viewProjection.Invert(inverse));
    Vector3f corners[8];
    GetFrustumCornersFromMatrix(inverse, corners);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        const Vector3f& p = corners[i];
        float clip[4];
        // The point is extended with w = 1, so the last column is added unscaled. Dividing by
        // clip[3] afterwards undoes the perspective.
        for (int row = 0; row < 4; ++row)
            clip[row] = viewProjection.Get(row, 0) * p.x + viewProjection.Get(row, 1) * p.y + viewProjection.Get(row, 2) * p.z +
                        viewProjection.Get(row, 3);
        EXPECT_TRUE(VectorsNear(Vector3f(clip[0], clip[1], clip[2]) / clip[3], kClipCubeCorners[i], 1e-3f));
    }
    // The near face lies 0.3 in front of the camera at (1, 2, 3), the far face 100.
    EXPECT_NEAR(corners[0].z, 3.0f - 0.3f, 1e-4f);
    // The far tolerance is a hundred times wider than the near one because the coordinate is much
    // larger.
    EXPECT_NEAR(corners[4].z, 3.0f - 100.0f, 1e-2f);
}

TEST(LerpFrustumCorners, CutsSlicesByDepthFractions)
{
    Vector3f corners[8];
    // The offset gives each edge its own depth range: corner k has z = -2 + k and its partner k +
    // 4 has z = 6 + k. A result blended from the wrong pair therefore shows in z too.
    for (int i = 0; i < 8; ++i)
        corners[i] = kClipCubeCorners[i] * 2.0f + Vector3f(0.0f, 0.0f, static_cast<float>(i));

    Vector3f whole[8];
    LerpFrustumCorners(corners, whole, 0.0f, 1.0f);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(whole[i], corners[i]) << i;

    Vector3f middle[8];
    // Equal fractions collapse the slice to a flat face, so both halves of the output must hold
    // the same midpoints; edge 0 runs from z = -2 to 6 and gives 2.
    LerpFrustumCorners(corners, middle, 0.5f, 0.5f);
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(k);
        const Vector3f expected = (corners[k] + corners[k + 4]) * 0.5f;
        EXPECT_EQ(middle[k], expected);
        EXPECT_EQ(middle[k + 4], expected);
    }

    // Fractions are not clamped: 2 extrapolates past the far face.
    Vector3f beyond[8];
    LerpFrustumCorners(corners, beyond, -1.0f, 2.0f);
    // Fraction -1 steps one edge length in front of the near face: on edge 0, z goes from -2 to
    // -10, while fraction 2 gives 14.
    EXPECT_EQ(beyond[0], corners[0] * 2.0f - corners[4]);
    EXPECT_EQ(beyond[4], corners[0] * -1.0f + corners[4] * 2.0f);
}

// Both ends of an edge must be read before either is written. Edge 0 runs from z = -1 to 5, so the
// fractions give 0.5 and 3.5; if the new near end were stored first, the far end would blend from
// 0.5 and come out as 3.875.
TEST(LerpFrustumCorners, MayWriteOverItsInput)
{
    Vector3f corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = kClipCubeCorners[i] * static_cast<float>(i + 1);
    Vector3f separate[8];
    LerpFrustumCorners(corners, separate, 0.25f, 0.75f);
    LerpFrustumCorners(corners, corners, 0.25f, 0.75f);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], separate[i]) << i;
}

TEST(CalculateSphereFrom4Points, FindsTheSphereThroughFourPoints)
{
    const Vector3f unitPoints[4] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Start values that no correct result matches, so outputs left unwritten fail the checks.
    Vector3f center(9, 9, 9);
    float radius = -1.0f;
    CalculateSphereFrom4Points(unitPoints, center, radius);
    EXPECT_EQ(center, Vector3f(0, 0, 0));
    EXPECT_EQ(radius, 1.0f);

    std::mt19937 engine(3);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int i = 0; i < 100; ++i)
    {
        SCOPED_TRACE(i);
        const Vector3f expectedCenter(value(engine) * 10.0f, value(engine) * 10.0f, value(engine) * 10.0f);
        const float expectedRadius = 1.0f + std::fabs(value(engine)) * 5.0f;
        Vector3f points[4];
        // Four well-spread directions, jittered.
        const Vector3f directions[4] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
        for (int k = 0; k < 4; ++k)
        {
            // The directions are tetrahedron corners of length sqrt(3). Jitter of at most 0.3 per
            // axis cannot flatten them into one plane, so the sphere stays well defined and 1e-3
            // is enough.
            const Vector3f jitter(value(engine) * 0.3f, value(engine) * 0.3f, value(engine) * 0.3f);
            points[k] = expectedCenter + Normalize(directions[k] + jitter) * expectedRadius;
        }
        CalculateSphereFrom4Points(points, center, radius);
        EXPECT_TRUE(VectorsNear(center, expectedCenter, 1e-3f));
        EXPECT_NEAR(radius, expectedRadius, 1e-3f);
    }
}

// All four points lie on the unit circle in z = 0, and a sphere centred anywhere on the z axis can
// pass through them. With no unique answer the solve divides by zero; one non-finite value among
// the outputs is enough to pass, so callers have to look at all of them.
TEST(CalculateSphereFrom4Points, CoplanarPointsGiveNonFiniteOutput)
{
    const Vector3f points[4] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    Vector3f center;
    float radius;
    CalculateSphereFrom4Points(points, center, radius);
    EXPECT_FALSE(std::isfinite(center.x) && std::isfinite(center.y) && std::isfinite(center.z) && std::isfinite(radius));
}

// The candidates are tried in order: the sphere on corners 5 and 7, the one on 0 and 3, then the
// one through all four. In the cube row the first has centre (0, 0, 1) and radius 1.414, but
// corner 0 is 2.45 away; the second has radius 1, but corner 5 is 3 away.
TEST(CalculateFrustumSliceBoundingSphere, PicksTheFirstCandidateThatHoldsAllFourCorners)
{
    // Only corners 0, 3, 5 and 7 are read; the others hold values that would spoil any result.
    const float unused = 1e30f;
    struct Row
    {
        const char* name;
        Vector3f p0, p1, p2, p3; // corners 0, 3, 5, 7
        Vector3f center;
        float radius;
    };
    const Row rows[] = {
        // A thin slice of a wide far face: the far diagonal 5-7 is the diameter.
        {"large far face", {-1, -1, 0}, {-1, 1, 0}, {10, -10, 0.1f}, {-10, 10, 0.1f}, {0, 0, 0.1f}, std::sqrt(200.0f)},
        // The mirror image: the near diagonal 0-3 is the diameter.
        {"large near face", {-10, -10, 0}, {10, 10, 0}, {1, -1, 0.1f}, {-1, 1, 0.1f}, {0, 0, 0}, std::sqrt(200.0f)},
        // Corners 0 and 3 lie exactly on the far-diagonal sphere; they are coplanar with 5 and 7, so
        // only the inclusive first test gives a finite answer.
        {"touching the first candidate", {5, 0, 0}, {0, 5, 0}, {3, 4, 0}, {-3, -4, 0}, {0, 0, 0}, 5.0f},
        // A cube: neither diagonal holds the other two corners, so the four-point sphere is used.
        {"cube", {-1, -1, -1}, {-1, 1, -1}, {1, -1, 1}, {-1, 1, 1}, {0, 0, 0}, std::sqrt(3.0f)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Squaring 1e30 overflows a float to infinity, so a stray read of a filler corner would
        // ruin the radius.
        const Vector3f corners[8] = {row.p0, {unused, unused, unused}, {unused, unused, unused}, row.p1,
            {unused, unused, unused}, row.p2, {unused, unused, unused}, row.p3};
        Vector3f center;
        float radius;
        CalculateFrustumSliceBoundingSphere(corners, center, radius);
        EXPECT_TRUE(VectorsNear(center, row.center, 1e-5f));
        EXPECT_NEAR(radius, row.radius, 1e-5f);
    }
}

// The base half side is range over the last argument, 4 / 2 = 2. Local base corner (-2, -2, 4) has
// x and z negated by the half turn and then moves to (3, 0, -1), which is the first base point;
// the others follow round the square.
TEST(CalculateSpotLightPyramid, IsTheApexAndTheSquareBaseAtRange)
{
    // Rotated half a turn about y (local +z becomes world -z) and moved to (1, 2, 3).
    const Matrix4x4f light(-1, 0, 0, 1, 0, 1, 0, 2, 0, 0, -1, 3, 0, 0, 0, 1);
    Vector3f points[5];
    CalculateSpotLightPyramid(light, points, 4.0f, 2.0f);
    const Vector3f expected[5] = {{1, 2, 3}, {3, 0, -1}, {-1, 0, -1}, {-1, 4, -1}, {3, 4, -1}};
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(points[i], expected[i]);
    }
}

// With rim radius b = range / k, the centre lies d = (range + b * b / range) / 2 along local +z,
// equally far from apex and rim. For the narrow cone b = 5, so d = (10 + 2.5) / 2 = 6.25, and the
// rim check gives sqrt(25 + 3.75 * 3.75) = 6.25.
TEST(CalculateConeBoundingSphere, PassesThroughTheApexAndTheBaseRim)
{
    struct Row
    {
        const char* name;
        float range;
        float k;
        float d;
    };
    const Row rows[] = {
        {"base radius equal to range", 2.0f, 1.0f, 2.0f},
        {"narrow cone", 10.0f, 2.0f, 6.25f},
    };
    const Matrix4x4f light(1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Sphere sphere;
        CalculateConeBoundingSphere(light, sphere, row.range, row.k);
        EXPECT_EQ(sphere.m_Center, Vector3f(1.0f, 2.0f, 3.0f + row.d));
        EXPECT_EQ(sphere.m_Radius, row.d);
        // The rim of the base lies on the sphere.
        const Vector3f rim(1.0f + row.range / row.k, 2.0f, 3.0f + row.range);
        EXPECT_NEAR(Magnitude(rim - sphere.m_Center), sphere.m_Radius, 1e-5f);
    }
}
