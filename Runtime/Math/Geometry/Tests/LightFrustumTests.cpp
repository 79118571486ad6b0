#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "Runtime/Math/Geometry/LightFrustum.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

namespace
{
LightFrustum MakeLightFrustum(const Vector3f& origin, const Matrix3x3f& rotation, float w, float h, float n, float l)
{
    LightFrustum frustum;
    frustum.Set(origin, rotation, w, h, n, l);
    return frustum;
}

// Right axis x, up axis y, forward axis z.
LightFrustum AxisFrustum(float w, float h, float n, float l)
{
    return MakeLightFrustum(Vector3f(0, 0, 0), Matrix3x3f::identity, w, h, n, l);
}

// Half a turn about x: forward -z, up -y.
const Matrix3x3f kFacingBack(1, 0, 0, 0, -1, 0, 0, 0, -1);

// Whether `point` lies inside `frustum` by at least `margin`, worked out in its own frame.
bool IsInsideLightFrustum(const LightFrustum& frustum, const Vector3f& point, float margin)
{
    const Vector3f offset = point - frustum.m_Origin;
    const float x = Dot(offset, frustum.m_Rotation.GetColumn(0));
    const float y = Dot(offset, frustum.m_Rotation.GetColumn(1));
    const float z = Dot(offset, frustum.m_Rotation.GetColumn(2));
    const float nearest = frustum.m_NearDepth > 0.0f ? frustum.m_NearDepth : 0.0f;
    if (z < nearest + margin || z > frustum.m_Depth - margin)
        return false;
    return std::fabs(x) < frustum.m_HalfWidth * z / frustum.m_Depth - margin &&
           std::fabs(y) < frustum.m_HalfHeight * z / frustum.m_Depth - margin;
}

Vector3f RandomPointInLightFrustum(const LightFrustum& frustum, std::mt19937& engine)
{
    std::uniform_real_distribution<float> unit(-0.9f, 0.9f);
    const float nearest = frustum.m_NearDepth > 0.0f ? frustum.m_NearDepth : 0.0f;
    std::uniform_real_distribution<float> depth(nearest, frustum.m_Depth);
    const float z = depth(engine);
    const float x = unit(engine) * frustum.m_HalfWidth * z / frustum.m_Depth;
    const float y = unit(engine) * frustum.m_HalfHeight * z / frustum.m_Depth;
    return frustum.m_Origin + frustum.m_Rotation.GetColumn(0) * x + frustum.m_Rotation.GetColumn(1) * y + frustum.m_Rotation.GetColumn(2) * z;
}
} // namespace

TEST(LightFrustum, SqrDistanceToPointFollowsEachRegion)
{
    // A 45-degree pyramid (W = H = L = 1), a wide one (W = 2, H = 1, L = 4) and the wide one cut at depth 1.
    const LightFrustum square = AxisFrustum(1, 1, 0, 1);
    const LightFrustum wide = AxisFrustum(2, 1, 0, 4);
    const LightFrustum cut = AxisFrustum(2, 1, 1, 4);
    // The wide one turned so its forward axis is +x, its right axis +y and its up axis +z.
    const LightFrustum turned = MakeLightFrustum(Vector3f(5, 0, 0), Matrix3x3f(0, 0, 1, 1, 0, 0, 0, 1, 0), 2, 1, 0, 4);
    struct Row
    {
        const char* name;
        const LightFrustum* frustum;
        Vector3f point;
        float expected;
    };
    const Row rows[] = {
        {"on the axis at depth L / 2", &wide, Vector3f(0, 0, 2), 0.0f},
        {"on the axis at depth 2L", &wide, Vector3f(0, 0, 8), 16.0f},
        {"on the base", &wide, Vector3f(1, 0.5f, 4), 0.0f},
        {"beyond the base, far to the side", &wide, Vector3f(10, 0.5f, 6), 68.0f},
        {"beyond the base, mirrored", &wide, Vector3f(-10, -0.5f, 6), 68.0f},
        {"beyond the base corner", &wide, Vector3f(3, 3, 5), 1.0f + 4.0f + 1.0f},
        {"outside the right face", &square, Vector3f(1, 0, 0.5f), 0.125f},
        {"outside the lower face", &square, Vector3f(0, -1, 0.5f), 0.125f},
        {"on the right face", &square, Vector3f(0.5f, 0, 0.5f), 0.0f},
        {"behind the apex on the axis", &square, Vector3f(0, 0, -2), 4.0f},
        {"behind the apex, level with it", &square, Vector3f(3, 0, -1), 10.0f},
        {"behind the apex, above it", &square, Vector3f(0, 3, -1), 10.0f},
        {"inside the cut frustum", &cut, Vector3f(0.5f, 0.25f, 2), 0.0f},
        {"before the near cap on the axis", &cut, Vector3f(0, 0, 0), 1.0f},
        {"before the near cap, within its rim", &cut, Vector3f(0.25f, -0.125f, 0.5f), 0.25f},
        {"turned, on the axis at depth 2L", &turned, Vector3f(13, 0, 0), 16.0f},
        {"turned, beyond the base to the side", &turned, Vector3f(11, 4, 0.5f), 4.0f + 4.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_FLOAT_EQ(row.frustum->SqrDistanceToPoint(row.point), row.expected);
    }
}

TEST(LightFrustum, SqrDistanceToPointIsNeverNegativeOrNaN)
{
    std::mt19937 engine(5);
    std::uniform_real_distribution<float> position(-10.0f, 10.0f);
    const LightFrustum frustums[] = {AxisFrustum(1, 1, 0, 1), AxisFrustum(2, 1, 1, 4), AxisFrustum(0.5f, 3, 2.5f, 3)};
    for (const LightFrustum& frustum : frustums)
    {
        for (int i = 0; i < 3000; ++i)
        {
            // Every other point lies on a plane of symmetry, where the folding makes x or y exactly 0.
            Vector3f point(position(engine), position(engine), position(engine));
            if (i % 4 == 1)
                point.x = 0.0f;
            else if (i % 4 == 3)
                point.y = 0.0f;
            const float distance = frustum.SqrDistanceToPoint(point);
            ASSERT_TRUE(distance >= 0.0f) << point.x << ", " << point.y << ", " << point.z << " gave " << distance;
            if (IsInsideLightFrustum(frustum, point, 1e-4f))
            {
                ASSERT_EQ(distance, 0.0f) << point.x << ", " << point.y << ", " << point.z;
            }
        }
    }
}

TEST(LightFrustum, IntersectsSphereIsStrictAtTheDistance)
{
    const LightFrustum wide = AxisFrustum(2, 1, 0, 4);
    struct Row
    {
        const char* name;
        Vector3f center;
        float radius;
        bool expected;
    };
    const Row rows[] = {
        {"radius equal to the distance", Vector3f(0, 0, 8), 4.0f, false},
        {"radius just beyond the distance", Vector3f(0, 0, 8), 4.0625f, true},
        {"centre inside, radius 0", Vector3f(0, 0, 2), 0.0f, false},
        {"centre inside", Vector3f(0, 0, 2), 0.5f, true},
        {"far away", Vector3f(50, 0, 2), 3.0f, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(wide.IntersectsSphere(row.center, row.radius), row.expected);
    }
}

TEST(LightFrustum, EdgesAndCornersOfAnUncutFrustum)
{
    const LightFrustum frustum = MakeLightFrustum(Vector3f(1, 2, 3), Matrix3x3f::identity, 2, 1, 0, 4);
    EXPECT_EQ(frustum.GetEdgeCount(), 8);

    struct EdgeRow
    {
        int index;
        Vector3f point;
        Vector3f direction;
    };
    const EdgeRow edges[] = {
        {0, Vector3f(-1, 1, 7), Vector3f(-2, -1, 4)}, // lateral edges run from the apex to each base corner
        {2, Vector3f(3, 3, 7), Vector3f(2, 1, 4)},
        {4, Vector3f(-1, 1, 7), Vector3f(2, 0, 0)},   // base edges run round the rectangle
        {5, Vector3f(3, 1, 7), Vector3f(0, 1, 0)},
        {7, Vector3f(-1, 3, 7), Vector3f(0, -1, 0)},
    };
    for (const EdgeRow& row : edges)
    {
        SCOPED_TRACE(row.index);
        Vector3f point;
        Vector3f direction;
        frustum.GetEdge(row.index, point, direction);
        EXPECT_EQ(point, row.point);
        EXPECT_EQ(direction, row.direction);
    }

    dynamic_array<Vector3f> corners;
    frustum.AppendCorners(corners);
    ASSERT_EQ(corners.size(), 5u);
    EXPECT_GE(corners.capacity(), 5u);
    const Vector3f expected[5] = {Vector3f(-1, 1, 7), Vector3f(3, 1, 7), Vector3f(3, 3, 7), Vector3f(-1, 3, 7), Vector3f(1, 2, 3)};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(corners[i], expected[i]) << i;
}

TEST(LightFrustum, EdgesAndCornersOfACutFrustum)
{
    // Turned to face -z: the right axis stays +x, the up axis becomes -y.
    const LightFrustum frustum = MakeLightFrustum(Vector3f(0, 0, 0), kFacingBack, 2, 1, 1, 4);
    EXPECT_EQ(frustum.GetEdgeCount(), 12);

    struct EdgeRow
    {
        int index;
        Vector3f point;
        Vector3f direction;
    };
    const EdgeRow edges[] = {
        {1, Vector3f(2, 1, -4), Vector3f(2, 1, -4)},
        {6, Vector3f(2, -1, -4), Vector3f(-2, 0, 0)},
        {8, Vector3f(-0.5f, 0.25f, -1), Vector3f(1, 0, 0)}, // near-cap edges have unit local directions
        {9, Vector3f(0.5f, 0.25f, -1), Vector3f(0, -1, 0)},
        {11, Vector3f(-0.5f, -0.25f, -1), Vector3f(0, 1, 0)},
    };
    for (const EdgeRow& row : edges)
    {
        SCOPED_TRACE(row.index);
        Vector3f point;
        Vector3f direction;
        frustum.GetEdge(row.index, point, direction);
        EXPECT_EQ(point, row.point);
        EXPECT_EQ(direction, row.direction);
    }

    // Appending keeps what the array already holds; each base corner is followed by its near corner.
    dynamic_array<Vector3f> corners;
    corners.push_back(Vector3f(9, 9, 9));
    frustum.AppendCorners(corners);
    ASSERT_EQ(corners.size(), 9u);
    EXPECT_GE(corners.capacity(), 8u);
    EXPECT_EQ(corners[0], Vector3f(9, 9, 9));
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(k);
        const Vector3f base = corners[1 + 2 * k];
        const Vector3f nearCorner = corners[2 + 2 * k];
        EXPECT_EQ(base.z, -4.0f);
        EXPECT_EQ(std::fabs(base.x), 2.0f);
        EXPECT_EQ(std::fabs(base.y), 1.0f);
        EXPECT_EQ(nearCorner, base * 0.25f);
    }
}

TEST(LightFrustum, ClassifyPointsAgainstPlaneReportsTheSide)
{
    const Vector3f planePoint(0, 1, 0);
    const Vector3f normal(0, 2, 0);
    struct Row
    {
        const char* name;
        Vector3f points[3];
        size_t count;
        int32_t expected;
    };
    const Row rows[] = {
        {"all behind", {Vector3f(0, 0, 0), Vector3f(5, -3, 1), Vector3f(1, 0.5f, 9)}, 3, -1},
        {"all in front", {Vector3f(0, 2, 0), Vector3f(5, 3, 1), Vector3f(1, 1.5f, 9)}, 3, 1},
        {"no points", {}, 0, 1},
        {"all on the plane", {Vector3f(0, 1, 0), Vector3f(7, 1, -7), Vector3f(2, 1, 2)}, 3, 1},
        {"on the plane and behind", {Vector3f(0, 1, 0), Vector3f(0, 0, 0), Vector3f(2, 1, 2)}, 3, -1},
        {"on the plane and in front", {Vector3f(0, 1, 0), Vector3f(0, 4, 0), Vector3f(2, 1, 2)}, 3, 1},
        {"both sides", {Vector3f(0, 4, 0), Vector3f(0, 1, 0), Vector3f(0, -4, 0)}, 3, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ClassifyPointsAgainstPlane(row.points, row.count, planePoint, normal), row.expected);
    }
}

TEST(LightFrustum, ClassifyPointsAgainstPlaneStopsOnceBothSidesAreSeen)
{
    // Two points at the very end of a readable page, followed by a page that may not be touched:
    // reading a third point would fault.
    const size_t pageSize = size_t(sysconf(_SC_PAGESIZE));
    void* mapping = mmap(nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<char*>(mapping) + pageSize, pageSize, PROT_NONE), 0);
    Vector3f* points = reinterpret_cast<Vector3f*>(static_cast<char*>(mapping) + pageSize - 2 * sizeof(Vector3f));
    points[0] = Vector3f(0, -1, 0);
    points[1] = Vector3f(0, 1, 0);
    EXPECT_EQ(ClassifyPointsAgainstPlane(points, 100, Vector3f(0, 0, 0), Vector3f(0, 1, 0)), 0);
    munmap(mapping, 2 * pageSize);
}

TEST(LightFrustum, IntersectsSeparatesOnlyFrustumsThatDoNotOverlap)
{
    const LightFrustum wide = AxisFrustum(2, 1, 0, 4);
    const LightFrustum cut = AxisFrustum(2, 1, 1, 4);
    // Facing the wide one from depth 8: the two bases meet at depth 4.
    const LightFrustum backToBack = MakeLightFrustum(Vector3f(0, 0, 8), kFacingBack, 2, 1, 0, 4);
    // Overlapping it by one unit.
    const LightFrustum overlappingBases = MakeLightFrustum(Vector3f(0, 0, 7), kFacingBack, 2, 1, 0, 4);
    // A small frustum wholly within the region the cut removes (depths 0.1 to 0.5, on the axis).
    const LightFrustum inTheCutPart = MakeLightFrustum(Vector3f(0, 0, 0.1f), Matrix3x3f::identity, 0.05f, 0.05f, 0, 0.4f);
    const LightFrustum smallInside = MakeLightFrustum(Vector3f(0, 0, 2), Matrix3x3f::identity, 0.1f, 0.1f, 0, 1);
    const LightFrustum farAside = MakeLightFrustum(Vector3f(20, 0, 0), Matrix3x3f::identity, 2, 1, 0, 4);

    // Two flat wedges that pass each other like the links of a chain: `flatA` lies in the plane
    // y = 0 (apex at the origin, base from x = -1 to 1 at z = 2), `flatB` in the plane x = 0.5
    // (running along +y, from z = 0.2 to 0.8 where it crosses y = 0). Each has points on both sides
    // of the other's plane, and no face of either has the other wholly outside; only the axis across a lateral edge of each,
    // (-12, -0.6, 6), separates them: flatA projects to [-0.006, 24], flatB to [-8.52, -1.08].
    const LightFrustum flatA = AxisFrustum(1, 0.01f, 0, 2);
    const LightFrustum flatB = MakeLightFrustum(Vector3f(0.5f, -3, 0.5f), Matrix3x3f(0, 1, 0, 0, 0, 1, 1, 0, 0), 0.6f, 0.01f, 0, 6);

    struct Row
    {
        const char* name;
        const LightFrustum* a;
        const LightFrustum* b;
        bool expected;
    };
    const Row rows[] = {
        {"identical", &wide, &wide, true},
        {"identical, cut", &cut, &cut, true},
        {"back to back, touching only at the bases", &wide, &backToBack, false},
        {"bases overlapping", &wide, &overlappingBases, true},
        {"in the region the near cut removes", &cut, &inTheCutPart, false},
        {"in the same place without the cut", &wide, &inTheCutPart, true},
        {"one inside the other", &wide, &smallInside, true},
        {"far aside", &wide, &farAside, false},
        {"apart only along a cross product of edges", &flatA, &flatB, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.a->Intersects(*row.b), row.expected);
        EXPECT_EQ(row.b->Intersects(*row.a), row.expected);
    }

    // The chain-link pair is truly apart: their projections on the edge cross product are disjoint.
    const Vector3f axis(-12.0f, -0.6f, 6.0f);
    dynamic_array<Vector3f> pointsA;
    dynamic_array<Vector3f> pointsB;
    flatA.AppendCorners(pointsA);
    flatB.AppendCorners(pointsB);
    float minA = INFINITY;
    float maxB = -INFINITY;
    for (const Vector3f& p : pointsA)
        minA = std::fmin(minA, Dot(p, axis));
    for (const Vector3f& p : pointsB)
        maxB = std::fmax(maxB, Dot(p, axis));
    EXPECT_LT(maxB, minA);
    // And no slanted face of either has all of the other's points outside (the bases are clear by construction).
    for (int side = 0; side < 2; ++side)
    {
        const LightFrustum& f = side == 0 ? flatA : flatB;
        const dynamic_array<Vector3f>& others = side == 0 ? pointsB : pointsA;
        const Vector3f c0 = f.m_Rotation.GetColumn(0);
        const Vector3f c1 = f.m_Rotation.GetColumn(1);
        const Vector3f c2 = f.m_Rotation.GetColumn(2);
        const Vector3f base = f.m_Origin + c2 * f.m_Depth;
        const Vector3f planePoints[4] = {base - c0 * f.m_HalfWidth, base + c0 * f.m_HalfWidth, base - c1 * f.m_HalfHeight, base + c1 * f.m_HalfHeight};
        const Vector3f normals[4] = {c0 * -f.m_Depth - c2 * f.m_HalfWidth, c0 * f.m_Depth - c2 * f.m_HalfWidth,
            c1 * -f.m_Depth - c2 * f.m_HalfHeight, c1 * f.m_Depth - c2 * f.m_HalfHeight};
        for (int face = 0; face < 4; ++face)
            EXPECT_LT(ClassifyPointsAgainstPlane(others.data(), others.size(), planePoints[face], normals[face]), 1) << side << " " << face;
    }
}

TEST(LightFrustum, FrustumsSharingAnInnerPointAreNeverSeparated)
{
    std::mt19937 engine(31);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> size(0.2f, 3.0f);
    std::uniform_real_distribution<float> chance(0.0f, 1.0f);
    int sharing = 0;
    for (int i = 0; i < 1500; ++i)
    {
        LightFrustum frustums[2];
        for (LightFrustum& frustum : frustums)
        {
            const Quaternionf rotation = NormalizeSafe(Quaternionf(unit(engine), unit(engine), unit(engine), unit(engine)));
            const float depth = size(engine) * 2.0f;
            const float nearDepth = chance(engine) < 0.5f ? 0.0f : depth * 0.5f * chance(engine);
            frustum.Set(Vector3f(unit(engine), unit(engine), unit(engine)) * 3.0f, QuaternionToMatrix(rotation), size(engine), size(engine), nearDepth,
                depth);
        }
        bool shareAPoint = false;
        for (int sample = 0; sample < 200 && !shareAPoint; ++sample)
        {
            const Vector3f point = RandomPointInLightFrustum(frustums[0], engine);
            shareAPoint = IsInsideLightFrustum(frustums[1], point, 1e-3f);
        }
        if (!shareAPoint)
            continue;
        ++sharing;
        EXPECT_TRUE(frustums[0].Intersects(frustums[1])) << "pair " << i;
        EXPECT_TRUE(frustums[1].Intersects(frustums[0])) << "pair " << i;
    }
    EXPECT_GT(sharing, 100);
}
