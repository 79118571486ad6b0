#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/ShadowVolumePoints.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

namespace
{
// The cube from -1 to 1 in the frustum corner order: near face (z = -1) then far face, each walked
// (-1,-1), (1,-1), (1,1), (-1,1).
const Vector3f kShadowTestsCube[8] = {
    Vector3f(-1, -1, -1), Vector3f(1, -1, -1), Vector3f(1, 1, -1), Vector3f(-1, 1, -1),
    Vector3f(-1, -1, 1),  Vector3f(1, -1, 1),  Vector3f(1, 1, 1),  Vector3f(-1, 1, 1),
};
} // namespace

TEST(ShadowVolumePoints, ABoxHoldingTheFrustumGivesEveryFaceVertexWithItsExtrusion)
{
    // Six clips that keep everything turn each face by six places (two, for a quad).
    const int faceCorners[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4}, {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2}};
    const MinMaxAABB box(Vector3f(-2, -3, -4), Vector3f(2, 3, 4));
    struct Row
    {
        const char* name;
        Vector3f direction;
        int axis;     // the axis the extrusion runs along
        float exitAt; // the coordinate where it leaves the box
    };
    const Row rows[] = {
        {"along +z leaves through min z", Vector3f(0, 0, 1), 2, -4.0f},
        {"along -y leaves through max y", Vector3f(0, -2, 0), 1, 3.0f},
        {"components within 1e-10 count as parallel", Vector3f(1, 1e-11f, -1e-11f), 0, -2.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        dynamic_array<Vector3f> points;
        ClipFrustumByBoxAndExtrude(kShadowTestsCube, row.direction, box, points);
        ASSERT_EQ(points.size(), 48u);
        for (int face = 0; face < 6; ++face)
        {
            for (int k = 0; k < 4; ++k)
            {
                const int index = 2 * (4 * face + k);
                const Vector3f& corner = kShadowTestsCube[faceCorners[face][(k + 2) % 4]];
                EXPECT_EQ(points[index], corner) << "face " << face << " vertex " << k;
                Vector3f extruded = corner;
                extruded[row.axis] = row.exitAt;
                EXPECT_TRUE(CompareApproximately(points[index + 1], extruded, 1e-5f)) << "face " << face << " vertex " << k;
            }
        }
    }
}

TEST(ShadowVolumePoints, ABoxApartFromTheFrustumAppendsNothing)
{
    dynamic_array<Vector3f> points;
    points.push_back(Vector3f(7, 7, 7));
    ClipFrustumByBoxAndExtrude(kShadowTestsCube, Vector3f(0, 0, 1), MinMaxAABB(Vector3f(5, 5, 5), Vector3f(6, 6, 6)), points);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0], Vector3f(7, 7, 7));
}

// A plane that cuts the volume leaves a hole that the crossing points close as one more face, so the
// later planes clip the cap too; after the last plane (max z) nothing clips any more and no cap is added.
TEST(ShadowVolumePoints, CutsByTheFirstFivePlanesAddACapFaceButTheLastDoesNot)
{
    struct Row
    {
        const char* name;
        MinMaxAABB box;
        size_t vertexCount; // vertices listed, each followed by its extrusion
        float capZ;         // the z of the cut
    };
    const Row rows[] = {
        // Min z (fifth plane) removes the near face and halves the four sides: far 4 + sides 4 x 4 + cap 8.
        {"cut by min z", MinMaxAABB(Vector3f(-2, -2, -0.5f), Vector3f(2, 2, 2)), 28, -0.5f},
        // Max z (sixth plane) removes the far face instead: near 4 + sides 4 x 4, no cap.
        {"cut by max z", MinMaxAABB(Vector3f(-2, -2, -2), Vector3f(2, 2, 0.5f)), 20, 0.5f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        dynamic_array<Vector3f> points;
        ClipFrustumByBoxAndExtrude(kShadowTestsCube, Vector3f(0, 0, 1), row.box, points);
        ASSERT_EQ(points.size(), 2 * row.vertexCount);
        size_t onCut = 0;
        for (size_t i = 0; i < points.size(); i += 2)
        {
            const Vector3f& v = points[i];
            EXPECT_GE(v.z, row.box.m_Min.z);
            EXPECT_LE(v.z, row.box.m_Max.z);
            onCut += v.z == row.capZ ? 1 : 0;
            // The extrusion runs against +z down to the box's min z.
            EXPECT_EQ(points[i + 1], Vector3f(v.x, v.y, row.box.m_Min.z));
        }
        // Each of the four sides ends in two crossing points on the cut; a cap lists those eight again.
        EXPECT_EQ(onCut, row.vertexCount == 28 ? 16u : 8u);
    }
}

// The box cuts the cube down to [0, 1]^3: every listed vertex lies in that cube, its corners are all
// there, and every vertex is followed by its trace against the direction to the box's minimum faces.
TEST(ShadowVolumePoints, APartlyCoveredFrustumIsClippedAndExtrudedToTheBoxBoundary)
{
    const MinMaxAABB box(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    const Vector3f direction(0.25f, 0.5f, 1.0f);
    dynamic_array<Vector3f> points;
    points.push_back(Vector3f(9, 9, 9)); // appended to, not replaced
    ClipFrustumByBoxAndExtrude(kShadowTestsCube, direction, box, points);
    ASSERT_GT(points.size(), 1u);
    ASSERT_EQ(points.size() % 2, 1u);
    EXPECT_EQ(points[0], Vector3f(9, 9, 9));

    bool cornerSeen[8] = {};
    for (size_t i = 1; i < points.size(); i += 2)
    {
        const Vector3f& v = points[i];
        SCOPED_TRACE(testing::Message() << "vertex " << v.x << ", " << v.y << ", " << v.z);
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_GE(v[axis], 0.0f);
            EXPECT_LE(v[axis], 1.0f);
        }
        const float t = std::min({v.x / direction.x, v.y / direction.y, v.z / direction.z});
        EXPECT_TRUE(CompareApproximately(points[i + 1], v - direction * t, 1e-5f));
        for (int corner = 0; corner < 8; ++corner)
        {
            const Vector3f expected((corner & 1) ? 1.0f : 0.0f, (corner & 2) ? 1.0f : 0.0f, (corner & 4) ? 1.0f : 0.0f);
            if (v == expected)
                cornerSeen[corner] = true;
        }
    }
    for (int corner = 0; corner < 8; ++corner)
        EXPECT_TRUE(cornerSeen[corner]) << "corner " << corner;
}
