#pragma once
// Test fixture of the skinned mesh update system: the renderer classes of the mesh-renderer
// fixture plus the skinned renderer class (which creates the update system), skinned renderers on
// activated GameObjects with bone chains built from plain Transforms, and the full and pre-update
// passes of the renderer update manager on the process-wide registry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Renderers/Tests/MeshRendererTestSupport.h"
#include "Runtime/Rendering/Renderers/Tests/RendererClassesMessageTable.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshUpdateSystem.h"
#include "Runtime/Rendering/Skinning/Tests/SkinnedCylinderFixture.h"
#include "Runtime/Rendering/Skinning/Tests/SkinnedUpdateBoneMesh.h"

class SkinnedUpdateTestFixture : public MeshRendererTest
{
protected:
    void SetUp() override
    {
        MeshRendererTest::SetUp();
        MessageHandlerTable& table = PrepareRendererClassesMessageTable();
        SkinnedMeshRenderer::InitializeClass();
        table.Build();
        ASSERT_NE(SkinnedMeshUpdateSystem::Get(), nullptr);
        ASSERT_NE(GetRendererUpdateManager(), nullptr);
        ASSERT_TRUE(HasRendererRegistry());
    }
    void TearDown() override
    {
        MeshRendererTest::TearDown();
        SkinnedMeshRenderer::CleanupClass();
    }

    /// A GameObject with only a Transform, under `parent` (null: a root), activated.
    Transform& MakeTransform(Transform* parent, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        GameObject& gameObject = MakeGameObjectWith({Transform::GetClassTypeRecord()});
        Transform& transform = *gameObject.GetTransform();
        if (parent != nullptr)
        {
            EXPECT_TRUE(transform.SetParent(parent, 0));
        }
        transform.SetLocalPosition(position);
        gameObject.Activate();
        return transform;
    }
    /// A skinned renderer under `parent` with the cylinder mesh, bones `bones` and clean local
    /// bounds (so its record can be built); activated, so it is in the scene.
    SkinnedMeshRenderer& MakeSkinnedRenderer(Transform* parent, const std::vector<Transform*>& bones, Mesh* mesh)
    {
        GameObject& gameObject = MakeGameObjectWith({Transform::GetClassTypeRecord(), SkinnedMeshRenderer::GetClassTypeRecord()});
        if (parent != nullptr)
        {
            EXPECT_TRUE(gameObject.GetTransform()->SetParent(parent, 0));
        }
        auto& renderer =
            *static_cast<SkinnedMeshRenderer*>(FindComponentOfType(gameObject, *SkinnedMeshRenderer::GetClassTypeRecord()));
        if (mesh != nullptr)
            renderer.SetMesh(mesh);
        std::vector<int32_t> ids;
        for (Transform* bone : bones)
            ids.push_back(bone != nullptr ? bone->GetInstanceID() : 0);
        renderer.SetBones(ids.data(), ids.size());
        renderer.SetLocalAABB(AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.5f, 1.0f, 0.5f)));
        gameObject.Activate();
        EXPECT_NE(renderer.GetUpdateSlot().m_Index, -1);
        return renderer;
    }
    Mesh& MakeCylinder()
    {
        Mesh& mesh = *MakeMesh();
        MakeSkinnedCylinderMesh(mesh);
        return mesh;
    }
    /// The pre-update (when `frameStart`) and the full update, as before a culling.
    static void RunRendererUpdate(bool frameStart)
    {
        RendererRegistry& scene = GetRendererRegistry();
        if (frameStart)
        {
            UpdateAllRendererTypes(scene);
            GetRendererUpdateManager()->IncrementStamp();
        }
        DispatchTransformChanges(*GetRendererUpdateManager(), scene);
    }
    /// Puts a far-away world matrix into the renderer's cache, to see whether an update rewrote it.
    static void PoisonWorldMatrix(Renderer& renderer)
    {
        Matrix4x4f far = Matrix4x4f::identity;
        far.SetTranslate(Vector3f(100.0f, 0.0f, 0.0f));
        renderer.GetRendererData().m_WorldMatrix = far;
    }
    static bool IsPoisoned(const Renderer& renderer)
    {
        return renderer.GetRendererData().m_WorldMatrix.Get(0, 3) == 100.0f;
    }
    static int32_t SlotOf(const SkinnedMeshRenderer& renderer) { return renderer.GetUpdateSlot().m_Index; }
    /// Moves the renderer's Transform by `step` twice, with an update after each move, and checks
    /// that each update refreshed it through the record-less path: still stale, no record, a
    /// rewritten world matrix and finite bounds.
    static void ExpectRefreshedWithoutRecord(SkinnedMeshRenderer& renderer, const Vector3f& step)
    {
        const int32_t slot = SlotOf(renderer);
        for (float times : {1.0f, 2.0f})
        {
            renderer.GetGameObjectPtr()->GetTransform()->SetLocalPosition(step * times);
            PoisonWorldMatrix(renderer);
            RunRendererUpdate(true);
            EXPECT_TRUE(SkinnedMeshUpdateSystem::IsStale(slot));
            EXPECT_EQ(SkinnedMeshUpdateSystem::GetRecord(slot), nullptr);
            EXPECT_FALSE(IsPoisoned(renderer)) << "refreshed without a record after move " << times;
            const AABB& bounds = renderer.GetRendererData().m_WorldBounds;
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_TRUE(std::isfinite(bounds.m_Center[axis]) && std::isfinite(bounds.m_Extent[axis])) << axis;
        }
    }
    /// Forgets a GameObject the test destroyed itself.
    void Forget(GameObject& gameObject)
    {
        for (size_t i = 0; i < m_GameObjects.size(); ++i)
            if (m_GameObjects[i] == &gameObject)
            {
                m_GameObjects.erase(m_GameObjects.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
    }
};

inline void ExpectSkinnedMatrixNear(const Matrix4x4f& actual, const Matrix4x4f& expected, float tolerance = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}
