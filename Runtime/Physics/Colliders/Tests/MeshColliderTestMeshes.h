#pragma once
// Test fixture: the physics module with its message table (PhysicsMessageTest) and its service
// object installed, so that meshes cook and keep their collision meshes through it, plus the
// meshes the mesh-collider tests stand on: a unit cube and a flat floor of triangles facing up.
// Meshes go before the module does.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Physics/Manager/PhysicsModuleService.h"
#include "Runtime/Physics/Manager/Tests/PhysicsMessageTest.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

/// The unit cube's corners around the origin, numbered by the bits x, y, z.
inline std::vector<Vector3f> CubePoints()
{
    std::vector<Vector3f> points;
    for (int i = 0; i < 8; ++i)
        points.push_back(Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
    return points;
}

class MeshColliderTestBase : public PhysicsMessageTest
{
protected:
    void SetUp() override
    {
        // Before the fixture counts the "Physics" bytes: the object is the module's, not a test's.
        CreatePhysicsModuleInterface();
        PhysicsMessageTest::SetUp();
    }
    void TearDown() override
    {
        while (!m_Meshes.empty())
            DestroyMesh(*m_Meshes.back());
        PhysicsMessageTest::TearDown();
        DestroyPhysicsModuleInterface();
    }

    Mesh& MakeMesh(const std::vector<Vector3f>& points, const std::vector<uint16_t>& triangles)
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        m_Meshes.push_back(mesh);
        mesh->SetName("test mesh");
        mesh->SetVertices(points.data(), uint32_t(points.size()));
        mesh->SetIndices16(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles, false);
        return *mesh;
    }
    /// Twelve triangles facing out.
    Mesh& Cube() { return CubeOfHalfSize(0.5f); }
    /// The same triangles around corners at ±`half`.
    Mesh& CubeOfHalfSize(float half)
    {
        std::vector<Vector3f> points = CubePoints();
        for (Vector3f& point : points)
            point = point * (2.0f * half);
        return MakeMesh(points, {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3,
                                    5, 3, 7, 5});
    }
    /// `cells` × `cells` squares of `size` in the XZ plane at height 0, centred on the origin, two
    /// triangles each, facing up.
    Mesh& Floor(int cells, float size)
    {
        std::vector<Vector3f> points;
        const float half = 0.5f * cells * size;
        for (int z = 0; z <= cells; ++z)
            for (int x = 0; x <= cells; ++x)
                points.push_back(Vector3f(x * size - half, 0.0f, z * size - half));
        std::vector<uint16_t> triangles;
        const int row = cells + 1;
        for (int z = 0; z < cells; ++z)
            for (int x = 0; x < cells; ++x)
            {
                const uint16_t a = uint16_t(z * row + x), b = uint16_t(a + 1), c = uint16_t(a + row), d = uint16_t(c + 1);
                triangles.insert(triangles.end(), {a, c, b, b, c, d});
            }
        return MakeMesh(points, triangles);
    }
    void DestroyMesh(Mesh& mesh)
    {
        for (size_t i = 0; i < m_Meshes.size(); ++i)
            if (m_Meshes[i] == &mesh)
                m_Meshes.erase(m_Meshes.begin() + long(i));
        DestroyObjectInstance(&mesh);
    }

    std::vector<Mesh*> m_Meshes;
};
