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
#include "Runtime/Physics/Cloth/Tests/ClothStripMesh.h"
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

    // A strip of columns × rows vertices (ClothStripMesh.h), destroyed with the fixture.
    Mesh& Strip(uint32_t columns, uint32_t rows, float spacing = 0.1f)
    {
        Mesh* mesh = MakeClothStripMesh(columns, rows, spacing);
        m_Meshes.push_back(mesh);
        return *mesh;
    }

    // A GameObject with a renderer of `mesh` and an enabled cloth.
    Cloth& MakeCloth(Mesh* mesh, const Vector3f& scale = Vector3f(1.0f, 1.0f, 1.0f))
    {
        GameObject& gameObject = MakeGameObject("cloth", {"SkinnedMeshRenderer"}, Vector3f(), scale);
        Get<SkinnedMeshRenderer>(gameObject)->SetMesh(mesh);
        gameObject.AddComponentByName("Cloth", nullptr);
        return *Get<Cloth>(gameObject);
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
