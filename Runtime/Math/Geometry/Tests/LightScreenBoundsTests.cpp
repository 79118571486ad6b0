#include <gtest/gtest.h>

#include <cstdint>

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
        MinMaxAABB box;
        CalculateProjectedBoundsOfClippedFaces(faces.m_Vertices, faces.m_Counts, 2, row.plane, *row.matrix, box);
        LightBoundsTestsExpectBox(box, row.minimum, row.maximum);
    }
}

TEST(LightScreenBounds, ClampsOnlyTheScreenRectangle)
{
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
    MinMaxAABB box(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(0.75f, 0.75f, 0.75f));
    CalculateProjectedBoundsOfClippedFaces(faces.m_Vertices, faces.m_Counts, 2, Plane(Vector3f(0, 0, 1), 10.0f), flat, box);
    LightBoundsTestsExpectBox(box, Vector3f(0, 0, 0), Vector3f(0.75f, 0.75f, 0.75f));
}
