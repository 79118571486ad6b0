#pragma once
// Test helpers: meshes made through the object registry and destroyed with the test, and the
// 24-vertex cube (positions, normals, uv0) with two sub-meshes of 18 indices each.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/Tests/MeshLabelBalance.h"

class MeshTestBase : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_Labels.Take();
    }
    /// Destroys the test's meshes; then every block made under the meshes' labels is gone again.
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        m_Objects.clear();
        m_Labels.ExpectBalanced("after the test's meshes are destroyed");
    }

    Mesh* MakeMesh()
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        m_Objects.push_back(mesh);
        return mesh;
    }
    /// A mesh a test made some other way, destroyed with the test.
    void Adopt(Object* object)
    {
        for (Object* known : m_Objects)
            if (known == object)
                return;
        m_Objects.push_back(object);
    }

public:
    /// Fills `mesh` with the cube: face f holds vertices 4f .. 4f+3, faces 0-2 in sub-mesh 0, 3-5 in 1.
    static void MakeCube(Mesh& mesh)
    {
        mesh.ResizeVertices(24, 0x01 | 0x02 | 0x08);
        VertexData& data = mesh.GetGeometry().m_VertexData;
        for (uint32_t v = 0; v < 24; ++v)
        {
            const uint32_t face = v / 4;
            const float sign = face % 2 == 0 ? 1.0f : -1.0f;
            const int axis = int(face / 2);
            float position[3] = {(v & 1) ? 0.5f : -0.5f, (v & 2) ? 0.5f : -0.5f, 0.0f};
            float normal[3] = {0, 0, 0};
            position[axis] = 0.5f * sign;
            normal[axis] = sign;
            const float uv[2] = {(v & 1) ? 1.0f : 0.0f, (v & 2) ? 1.0f : 0.0f};
            uint8_t* vertex = data.GetDataPtr() + size_t(v) * data.GetStream(0).stride;
            std::memcpy(vertex + data.GetChannel(0).offset, position, 12);
            std::memcpy(vertex + data.GetChannel(1).offset, normal, 12);
            std::memcpy(vertex + data.GetChannel(3).offset, uv, 8);
        }
        dynamic_array<uint8_t> indices(kMemVertexData);
        for (uint16_t face = 0; face < 6; ++face)
        {
            const uint16_t quad[6] = {uint16_t(face * 4), uint16_t(face * 4 + 1), uint16_t(face * 4 + 2),
                uint16_t(face * 4 + 2), uint16_t(face * 4 + 1), uint16_t(face * 4 + 3)};
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(quad);
            for (size_t b = 0; b < sizeof(quad); ++b)
                indices.push_back(bytes[b]);
        }
        dynamic_array<SubMesh> subMeshes;
        for (uint32_t i = 0; i < 2; ++i)
        {
            SubMesh subMesh;
            subMesh.firstByte = i * 36;
            subMesh.indexCount = 18;
            subMesh.firstVertex = i * 12;
            subMesh.vertexCount = 12;
            subMeshes.push_back(subMesh);
        }
        mesh.SetIndexData(indices, subMeshes);
        mesh.RecalculateSubMeshBounds(0);
        mesh.RecalculateSubMeshBounds(1);
        mesh.SetBounds(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    }

protected:
    std::vector<Object*> m_Objects;
    MeshLabelBalance m_Labels;
};

/// The same balance over the whole run, which also covers the suites of plain vertex data.
class MeshLabelEnvironment : public testing::Environment
{
public:
    void SetUp() override { m_Labels.Take(); }
    void TearDown() override { m_Labels.ExpectBalanced("after the suites"); }

private:
    MeshLabelBalance m_Labels;
};
