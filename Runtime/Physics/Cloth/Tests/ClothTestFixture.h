#pragma once
// The cloth tests' fixture: the physics module started, skinned strips as meshes, and cloths on
// GameObjects with a SkinnedMeshRenderer; "VertexData" back where it was and no cloth scene left.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Physics/Cloth/Cloth.h"
#include "Runtime/Physics/Cloth/ClothScene.h"
#include "Runtime/Physics/Manager/Tests/PhysicsModuleTest.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"

class ClothTest : public PhysicsModuleTest
{
protected:
    void SetUp() override
    {
        m_VertexDataBytes = GetMemoryLabelLiveBytes(kMemVertexData);
        // The component is tested on its own: a cloth service another test left running would
        // refresh the cloths from the renderers' side as well.
        m_ClothService = &GetClothModuleInterface();
        if (!m_ClothService->IsModulePresent())
            m_ClothService = nullptr;
        SetClothModuleInterface(nullptr);
        PhysicsModuleTest::SetUp();
    }
    void TearDown() override
    {
        PhysicsModuleTest::TearDown();
        SetClothModuleInterface(m_ClothService);
        for (Mesh* mesh : m_Meshes)
            DestroyObjectInstance(mesh);
        m_Meshes.clear();
        EXPECT_EQ(GetClothScene(), nullptr) << "the scene goes with its last cloth";
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemVertexData), m_VertexDataBytes);
    }

    // A strip of columns × rows vertices `spacing` apart in the xz plane, two triangles per cell; every
    // vertex of the first row twice (a seam the weld merges).
    Mesh& Strip(uint32_t columns, uint32_t rows, float spacing = 0.1f)
    {
        std::vector<Vector3f> positions;
        for (uint32_t j = 0; j < rows; ++j)
            for (uint32_t i = 0; i < columns; ++i)
                positions.push_back(Vector3f(spacing * i, 0.0f, spacing * j));
        for (uint32_t i = 0; i < columns; ++i)
            positions.push_back(positions[i]);
        std::vector<uint16_t> indices;
        for (uint32_t j = 0; j + 1 < rows; ++j)
            for (uint32_t i = 0; i + 1 < columns; ++i)
            {
                const uint16_t a = uint16_t(j * columns + i), b = uint16_t(a + 1), d = uint16_t(a + columns), e = uint16_t(d + 1);
                for (uint16_t index : {a, d, b, b, d, e})
                    indices.push_back(index);
            }
        Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        m_Meshes.push_back(mesh);
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        dynamic_array<uint8_t> buffer(kMemVertexData);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(indices.data());
        for (size_t b = 0; b < indices.size() * 2; ++b)
            buffer.push_back(bytes[b]);
        dynamic_array<SubMesh> records(kMemVertexData);
        SubMesh record;
        record.indexCount = uint32_t(indices.size());
        record.topology = kPrimitiveTriangles;
        records.push_back(record);
        mesh->SetIndexData(buffer, records);
        return *mesh;
    }

    // A GameObject with a renderer of `mesh` and an enabled cloth.
    Cloth& MakeCloth(Mesh* mesh, const Vector3f& scale = Vector3f(1.0f, 1.0f, 1.0f))
    {
        GameObject& gameObject = MakeGameObject("cloth", {"SkinnedMeshRenderer"}, Vector3f(), scale);
        Get<SkinnedMeshRenderer>(gameObject)->SetMesh(mesh);
        // A component added by code starts disabled, as one read from a file with "m_Enabled" 0.
        gameObject.AddComponentByName("Cloth", nullptr);
        Cloth& cloth = *Get<Cloth>(gameObject);
        cloth.SetEnabled(true);
        return cloth;
    }

    // A cloth given its coefficients before its renderer gets `mesh`, then built by the refresh.
    Cloth& MakeClothWithCoefficients(Mesh& mesh, const std::vector<ClothConstrainCoefficients>& coefficients)
    {
        Cloth& cloth = MakeCloth(nullptr);
        cloth.ResizeCoefficients(coefficients.size());
        cloth.SetCoefficients(coefficients.data());
        SkinnedMeshRenderer& renderer = *Get<SkinnedMeshRenderer>(*cloth.GetGameObjectPtr());
        renderer.SetMesh(&mesh);
        EXPECT_TRUE(cloth.RefreshForRenderer(renderer));
        return cloth;
    }

    std::vector<Mesh*> m_Meshes;
    int64_t m_VertexDataBytes = 0;
    ClothModuleInterface* m_ClothService = nullptr;
};
