// The built-in primitive meshes as their definitions give them: sizes, unit normals pointing out of
// the shape, tangents across the normals, indices in range, every triangle wound clockwise seen
// from outside, and the shapes' dimensions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "Tests/ShaderFixtures/BuiltinPrimitiveMeshes.h"

namespace
{
using Vec3 = std::array<float, 3>;

Vec3 At(const std::vector<float>& values, size_t index, size_t stride = 3)
{
    return {values[index * stride], values[index * stride + 1], values[index * stride + 2]};
}
Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 Cross(const Vec3& a, const Vec3& b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
float Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float Length(const Vec3& a) { return std::sqrt(Dot(a, a)); }

TEST(BuiltinPrimitiveMeshes, EachShapeHasItsSizeOutwardNormalsAndClockwiseTriangles)
{
    struct Row
    {
        const char* name;
        /// 0: not fixed by the definition.
        size_t vertices;
        size_t triangles;
        Vec3 extents;
        /// Where the outward direction of a point is measured from: the centre, or for the
        /// capsule and cylinder the nearest point of the y axis within `axisHalf` (the capsule's
        /// hemisphere centres; half the cylinder's height, inside both caps).
        float axisHalf;
    };
    const Row rows[] = {
        {"Cube.fbx", 24, 12, {0.5f, 0.5f, 0.5f}, 0.0f},
        {"New-Sphere.fbx", 0, 0, {0.5f, 0.5f, 0.5f}, 0.0f},
        {"New-Capsule.fbx", 0, 0, {0.5f, 1.0f, 0.5f}, 0.5f},
        {"New-Cylinder.fbx", 0, 0, {0.5f, 1.0f, 0.5f}, 0.5f},
        {"New-Plane.fbx", 121, 200, {5.0f, 0.0f, 5.0f}, 0.0f},
        {"Quad.fbx", 4, 2, {0.5f, 0.5f, 0.0f}, 0.0f},
    };
    // And the three light volumes (below).
    ASSERT_EQ(BuiltinPrimitiveMeshNames().size(), std::size(rows) + 3);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const BuiltinPrimitiveGeometry geometry = MakeBuiltinPrimitiveGeometry(row.name);
        const size_t count = geometry.positions.size() / 3;
        ASSERT_GT(count, 0u);
        if (row.vertices != 0)
        {
            EXPECT_EQ(count, row.vertices);
            EXPECT_EQ(geometry.indices.size(), row.triangles * 3);
        }
        ASSERT_EQ(geometry.normals.size(), count * 3);
        ASSERT_EQ(geometry.tangents.size(), count * 4);
        ASSERT_EQ(geometry.uvs.size(), count * 2);
        ASSERT_EQ(geometry.indices.size() % 3, 0u);

        Vec3 low = At(geometry.positions, 0), high = low;
        for (size_t v = 0; v < count; ++v)
        {
            const Vec3 position = At(geometry.positions, v);
            const Vec3 normal = At(geometry.normals, v);
            const Vec3 tangent = At(geometry.tangents, v, 4);
            for (int axis = 0; axis < 3; ++axis)
            {
                low[axis] = std::min(low[axis], position[axis]);
                high[axis] = std::max(high[axis], position[axis]);
            }
            EXPECT_NEAR(Length(normal), 1.0f, 1e-5f) << v;
            EXPECT_NEAR(Length(tangent), 1.0f, 1e-5f) << v;
            EXPECT_NEAR(Dot(normal, tangent), 0.0f, 1e-5f) << v;
            EXPECT_EQ(std::fabs(geometry.tangents[v * 4 + 3]), 1.0f) << v;
            for (int i = 0; i < 2; ++i)
            {
                EXPECT_GE(geometry.uvs[v * 2 + i], 0.0f) << v;
                EXPECT_LE(geometry.uvs[v * 2 + i], 1.0f) << v;
            }
            // Pointing away from the shape's inside (flat shapes: no inside, skipped).
            if (row.extents[1] > 0.0f && row.extents[2] > 0.0f)
            {
                const Vec3 inside = {0.0f, std::clamp(position[1], -row.axisHalf, row.axisHalf), 0.0f};
                EXPECT_GT(Dot(normal, Sub(position, inside)), 0.0f) << v;
            }
        }
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(high[axis], row.extents[axis], 1e-5f) << axis;
            EXPECT_NEAR(low[axis], -row.extents[axis], 1e-5f) << axis;
        }
        for (size_t t = 0; t < geometry.indices.size(); t += 3)
        {
            SCOPED_TRACE("triangle " + std::to_string(t / 3));
            for (size_t i = 0; i < 3; ++i)
                ASSERT_LT(geometry.indices[t + i], count);
            const Vec3 a = At(geometry.positions, geometry.indices[t]);
            const Vec3 face = Cross(Sub(At(geometry.positions, geometry.indices[t + 1]), a), Sub(At(geometry.positions, geometry.indices[t + 2]), a));
            EXPECT_GT(Length(face), 0.0f);
            // In the engine's left-handed space a clockwise triangle's (b - a) x (c - a) points
            // out along its vertices' normals.
            EXPECT_GT(Dot(face, At(geometry.normals, geometry.indices[t])), 0.0f);
        }
    }
    const BuiltinPrimitiveGeometry sphere = MakeBuiltinPrimitiveGeometry("New-Sphere.fbx");
    for (size_t v = 0; v < sphere.positions.size() / 3; ++v)
        EXPECT_NEAR(Length(At(sphere.positions, v)), 0.5f, 1e-5f) << v;
    EXPECT_TRUE(MakeBuiltinPrimitiveGeometry("Sphere.fbx").positions.empty());
}

// A capsule of another size is the built-in one's making at that radius and height: every point at
// the radius from the segment between its hemispheres' centres, the built-in size the built-in
// mesh itself, and a height below twice the radius a sphere.
TEST(BuiltinPrimitiveMeshes, CapsulesOfOtherSizesLieAtTheirRadiusFromTheirAxis)
{
    const BuiltinPrimitiveGeometry builtin = MakeBuiltinPrimitiveGeometry("New-Capsule.fbx");
    const BuiltinPrimitiveGeometry same = MakeCapsuleGeometry(0.5f, 2.0f);
    EXPECT_EQ(same.positions, builtin.positions);
    EXPECT_EQ(same.indices, builtin.indices);
    const struct
    {
        float radius, height, axisHalf;
    } rows[] = {{0.3f, 1.6f, 0.5f}, {0.4f, 2.0f, 0.6f}, {0.4f, 0.5f, 0.0f}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.radius) + " x " + std::to_string(row.height));
        const BuiltinPrimitiveGeometry capsule = MakeCapsuleGeometry(row.radius, row.height);
        // Without a band between the halves: the sphere's rings and triangles.
        const BuiltinPrimitiveGeometry& rings = row.axisHalf > 0.0f ? builtin : MakeBuiltinPrimitiveGeometry("New-Sphere.fbx");
        ASSERT_EQ(capsule.indices.size(), rings.indices.size());
        float top = -1e9f, bottom = 1e9f;
        for (size_t v = 0; v < capsule.positions.size() / 3; ++v)
        {
            const Vec3 position = At(capsule.positions, v);
            const Vec3 inside = {0.0f, std::clamp(position[1], -row.axisHalf, row.axisHalf), 0.0f};
            EXPECT_NEAR(Length(Sub(position, inside)), row.radius, 1e-5f) << v;
            top = std::max(top, position[1]);
            bottom = std::min(bottom, position[1]);
        }
        EXPECT_NEAR(top, row.axisHalf + row.radius, 1e-5f);
        EXPECT_NEAR(bottom, -row.axisHalf - row.radius, 1e-5f);
    }
}

// A light scaled by its range must lie wholly inside its volume: every face's plane at least the
// unit distance out (spheres), the cone's square base and its apex inside the pyramid.
TEST(BuiltinPrimitiveMeshes, TheLightVolumesEncloseTheUnitSphereAndTheUnitCone)
{
    const struct
    {
        const char* name;
        size_t triangles;
        bool sphere;
    } rows[] = {{"icosahedron.fbx", 20, true}, {"icosphere.fbx", 320, true}, {"pyramid.fbx", 6, false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const BuiltinPrimitiveGeometry geometry = MakeBuiltinPrimitiveGeometry(row.name);
        ASSERT_EQ(geometry.indices.size(), row.triangles * 3);
        // The inside point every face must face away from.
        const Vec3 inside = row.sphere ? Vec3 {0.0f, 0.0f, 0.0f} : Vec3 {0.0f, 0.0f, 0.5f};
        float nearest = 1e9f;
        for (size_t t = 0; t < geometry.indices.size(); t += 3)
        {
            const Vec3 a = At(geometry.positions, geometry.indices[t]);
            const Vec3 face = Cross(Sub(At(geometry.positions, geometry.indices[t + 1]), a), Sub(At(geometry.positions, geometry.indices[t + 2]), a));
            const Vec3 normal = At(geometry.normals, geometry.indices[t]);
            EXPECT_GT(Dot(face, normal), 0.0f) << "clockwise from outside";
            EXPECT_GT(Dot(normal, Sub(a, inside)), 0.0f) << "facing out";
            nearest = std::min(nearest, Dot(normal, a));
        }
        if (row.sphere)
            EXPECT_GE(nearest, 1.0f - 1e-5f);
        else
            EXPECT_NEAR(nearest, 0.0f, 1e-6f) << "the side faces run through the apex";
    }
    // The cone's base circle (radius 1 at z = 1) touches the pyramid's sides from inside.
    const BuiltinPrimitiveGeometry pyramid = MakeBuiltinPrimitiveGeometry("pyramid.fbx");
    for (size_t t = 0; t < pyramid.indices.size(); t += 3)
    {
        const Vec3 a = At(pyramid.positions, pyramid.indices[t]);
        const Vec3 normal = At(pyramid.normals, pyramid.indices[t]);
        for (const Vec3 rim : {Vec3 {1, 0, 1}, Vec3 {-1, 0, 1}, Vec3 {0, 1, 1}, Vec3 {0, -1, 1}, Vec3 {0.7f, 0.7f, 1}})
            EXPECT_LE(Dot(normal, Sub(rim, a)), 1e-5f);
    }
}
} // namespace
