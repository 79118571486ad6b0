#pragma once
// Test fixture of the skinned renderer component: the mesh renderer fixture (null device, world
// playing, active lists, the renderer classes' message table) with the skinned renderer's class
// set up before the table is built, GameObjects with a Transform and a SkinnedMeshRenderer, bone
// chains under them, and the two-bone cylinder. Every object made here goes with the test.
#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Renderers/Tests/MeshRendererTestSupport.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/Skinning/Tests/SkinnedCylinderFixture.h"

class SkinnedRendererTestFixture : public MeshRendererTest
{
protected:
    void SetUp() override
    {
        MeshRendererTest::SetUp();
        // The base built the table; it is laid out again with the skinned class's handlers too.
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.Clear();
        table.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
        MeshFilter::InitializeClass();
        MeshRenderer::InitializeClass();
        SkinnedMeshRenderer::InitializeClass();
        table.Build();
    }
    void TearDown() override
    {
        MeshRendererTest::TearDown();
        SkinnedMeshRenderer::CleanupClass();
    }

    /// A GameObject (not activated) with a Transform and a skinned renderer, its Transform at the root.
    SkinnedMeshRenderer& MakeSkinnedRenderer()
    {
        GameObject& gameObject =
            MakeGameObjectWith({Transform::GetClassTypeRecord(), SkinnedMeshRenderer::GetClassTypeRecord()});
        return *static_cast<SkinnedMeshRenderer*>(
            FindComponentOfType(gameObject, *SkinnedMeshRenderer::GetClassTypeRecord()));
    }
    static Transform& TransformOf(Component& component)
    {
        return *static_cast<Transform*>(
            FindComponentOfType(*component.GetGameObjectPtr(), *Transform::GetClassTypeRecord()));
    }
    /// A GameObject with only a Transform, under `parent` when given (local placement kept).
    Transform& MakeTransformNode(const char* name, Transform* parent)
    {
        GameObject& gameObject = MakeGameObjectWith({Transform::GetClassTypeRecord()});
        gameObject.SetName(name);
        Transform& transform =
            *static_cast<Transform*>(FindComponentOfType(gameObject, *Transform::GetClassTypeRecord()));
        if (parent != nullptr)
        {
            EXPECT_TRUE(transform.SetParent(parent, 0));
        }
        return transform;
    }
    /// The cylinder's bones under `root`: "Lower" at the origin, "Upper" at y = 1 under it.
    void MakeCylinderBones(Transform& root, Transform*& lower, Transform*& upper)
    {
        lower = &MakeTransformNode(kSkinnedCylinderBoneNames[0], &root);
        upper = &MakeTransformNode(kSkinnedCylinderBoneNames[1], lower);
        upper->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
    }
    /// Destroys the renderer's GameObject with its components now (Transform hierarchy released).
    void DestroyGameObjectNow(GameObject& gameObject)
    {
        m_GameObjects.erase(std::remove(m_GameObjects.begin(), m_GameObjects.end(), &gameObject), m_GameObjects.end());
        for (int32_t index = gameObject.GetComponentCount(); index-- > 0;)
        {
            Component* component = gameObject.GetComponentPtrAtIndex(index);
            Transform* transform = component->IsDerivedFrom(*Transform::GetClassTypeRecord())
                ? static_cast<Transform*>(component)
                : nullptr;
            if (transform != nullptr && transform->GetParent() == nullptr && transform->GetHierarchy() != nullptr)
                ReleaseTransformHierarchy(*transform);
            gameObject.RemoveComponentAtIndex(index);
            DestroyObjectInstance(component);
        }
        DestroyObjectInstance(&gameObject);
    }
    /// The cylinder mesh, uploaded.
    Mesh& MakeCylinderMesh(SkinnedCylinderData* data = nullptr)
    {
        Mesh& mesh = *MakeMesh();
        SkinnedCylinderData made = MakeSkinnedCylinderMesh(mesh);
        mesh.UpdateDeviceBuffers(*m_Device);
        if (data != nullptr)
            *data = made;
        return mesh;
    }
    /// A renderer of the cylinder with its two bones under the renderer's own Transform.
    SkinnedMeshRenderer& MakeCylinderRenderer(Transform*& lower, Transform*& upper)
    {
        SkinnedMeshRenderer& renderer = MakeSkinnedRenderer();
        renderer.SetMesh(&MakeCylinderMesh());
        MakeCylinderBones(TransformOf(renderer), lower, upper);
        const int32_t bones[2] = {lower->GetInstanceID(), upper->GetInstanceID()};
        renderer.SetBones(bones, 2);
        return renderer;
    }
};
