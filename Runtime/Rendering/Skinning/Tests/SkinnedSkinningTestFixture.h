#pragma once
// Test fixture of skinned-renderer skinning and drawing: the object model with the renderer
// classes and the SkinnedMeshRenderer class set up (update system included), a tracing device as
// the thread's device (direct, or behind a recording client, unthreaded or with its worker), an
// optional job queue of 7 workers, and the two-bone cylinder under a root GameObject with bone
// GameObjects "Lower" and "Lower/Upper". The tracing device answers GPU skinning records so the
// device path can be chosen. Objects made here are destroyed with the test, components first.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Geometry/GPUSkinningInfo.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/GfxDevice/Geometry/VertexStreamSource.h"
#include "Runtime/GfxDevice/threaded/Recording/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/threaded/TestSupport/Tests/ClientOverTracingDevice.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Renderers/Tests/RendererClassesMessageTable.h"
#include "Runtime/Rendering/Skinning/SkinMeshInfo.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/Skinning/Tests/SkinnedCylinderFixture.h"

/// How a case runs: the device in front of the renderer and the job queue's worker count.
struct SkinnedSkinningTestSetup
{
    const char* name;
    /// -1 a direct tracing device; else the recording client's flags (0 or threaded).
    int32_t clientFlags;
    /// 0: no job queue (jobs run on the calling thread); else that many workers.
    int32_t workers;
};

/// A tracing device whose GPU skinning records are real (the tracing base answers none).
class SkinnedSkinningTracingDevice final : public TracingGfxDevice
{
public:
    explicit SkinnedSkinningTracingDevice(GfxDeviceRenderer renderer = kGfxRendererOpenGLCore) : TracingGfxDevice(renderer) {}
    GPUSkinningInfo* CreateGPUSkinningInfo() override
    {
        TracingGfxDevice::CreateGPUSkinningInfo();
        return new GPUSkinningInfo();
    }
    void DeleteGPUSkinningInfo(GPUSkinningInfo* info) override
    {
        TracingGfxDevice::DeleteGPUSkinningInfo(info);
        delete info;
    }
    bool IsShaderActive(int32_t stage) override
    {
        TracingGfxDevice::IsShaderActive(stage);
        return m_Tessellating && (stage == 4 || stage == 5);
    }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask) override
    {
        TracingGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channelMask);
        m_LastStreams.assign(streams, streams + streamCount);
        if (rangeCount > 0)
            m_LastRange = ranges[0];
        ++m_DrawCount;
    }

    /// A hull or domain program counts as active.
    bool m_Tessellating = false;
    std::vector<VertexStreamSource> m_LastStreams;
    DrawBuffersRange m_LastRange;
    int32_t m_DrawCount = 0;
};

/// The cylinder's renderer and its bones.
struct SkinnedCylinderRig
{
    GameObject* root = nullptr;
    GameObject* lower = nullptr;
    GameObject* upper = nullptr;
    SkinnedMeshRenderer* renderer = nullptr;
    Mesh* mesh = nullptr;
    SkinnedCylinderData data;
};

class SkinnedSkinningTestFixture : public testing::Test
{
protected:
    /// `real`, when given, is the device behind the recording client (taken over by it).
    void SetUpSkinning(const SkinnedSkinningTestSetup& setup, GfxDeviceRenderer renderer = kGfxRendererOpenGLCore,
        TracingGfxDevice* real = nullptr)
    {
        EnsureAllClassesRegistered();
        m_WasPlaying = IsWorldPlaying();
        SetWorldPlaying(true);
        if (setup.workers > 0 && !IsJobQueueCreated())
        {
            CreateJobQueue("SkinnedSkinningTestJobs", "SkinnedSkinningTestWorker", setup.workers);
            m_OwnsQueue = true;
        }
        if (setup.clientFlags < 0)
        {
            m_Direct = new SkinnedSkinningTracingDevice(renderer);
            m_PreviousDevice = GetGfxDevice();
            SetThreadGfxDevice(m_Direct);
        }
        else
            m_Client = std::make_unique<ClientOverTracingDevice>(uint32_t(setup.clientFlags), real);
        m_SavedCaps = GetGpuCapabilities();
        if (GetPlayerSettingsPtr() == nullptr)
        {
            FillGlobalManagerTableTypes();
            m_OwnPlayerSettings = static_cast<PlayerSettings*>(CreateObjectOfType(PlayerSettings::GetClassTypeRecord()));
            m_OwnPlayerSettings->Reset();
            SetGlobalManagerByIndex(kGlobalManagerPlayerSettings, m_OwnPlayerSettings);
        }
        m_SavedGpuSkinning = GetPlayerSettings().m_GpuSkinning;
        CreateActiveGameObjectLists();
        MessageHandlerTable& table = PrepareRendererClassesMessageTable();
        SkinnedMeshRenderer::InitializeClass();
        table.Build();
    }

    void TearDown() override
    {
        // As destruction in the player does: components leave the scene (and their bindings) first.
        for (GameObject* gameObject : m_GameObjects)
            if (gameObject->IsSelfActive() && gameObject->GetTransform() != nullptr &&
                gameObject->GetTransform()->GetParent() == nullptr)
                gameObject->SetActive(false);
        for (GameObject* gameObject : m_GameObjects)
            for (int32_t index = 0; index < gameObject->GetComponentCount(); ++index)
            {
                Component* component = gameObject->GetComponentPtrAtIndex(index);
                if (!component->IsDerivedFrom(*Transform::GetClassTypeRecord()))
                    continue;
                Transform& transform = static_cast<Transform&>(*component);
                if (transform.GetParent() == nullptr && transform.GetHierarchy() != nullptr)
                    ReleaseTransformHierarchy(transform);
            }
        // Children first, components before their GameObjects.
        for (auto gameObject = m_GameObjects.rbegin(); gameObject != m_GameObjects.rend(); ++gameObject)
        {
            for (int32_t index = (*gameObject)->GetComponentCount(); index-- > 0;)
            {
                Component* component = (*gameObject)->GetComponentPtrAtIndex(index);
                (*gameObject)->RemoveComponentAtIndex(index);
                DestroyObjectInstance(component);
            }
            DestroyObjectInstance(*gameObject);
        }
        m_GameObjects.clear();
        if (GfxDevice* device = GetGfxDevice())
        {
            device->SyncAllGeometryJobs();
            // A threaded client only queues the sync: its jobs still read the meshes until the
            // worker has replayed it.
            device->FinishRendering();
            for (Mesh* mesh : m_Meshes)
                mesh->ReleaseDeviceBuffers(*device);
        }
        for (Mesh* mesh : m_Meshes)
            DestroyObjectInstance(mesh);
        m_Meshes.clear();
        SkinnedMeshRenderer::CleanupClass();
        MeshRenderer::CleanupClass();
        MeshFilter::CleanupClass();
        GetMessageHandlerTable().Clear();
        DestroyActiveGameObjectLists();
        GetGpuCapabilities() = m_SavedCaps;
        GetPlayerSettings().m_GpuSkinning = m_SavedGpuSkinning;
        if (m_OwnPlayerSettings != nullptr)
        {
            SetGlobalManagerByIndex(kGlobalManagerPlayerSettings, nullptr);
            DestroyObjectInstance(m_OwnPlayerSettings);
            m_OwnPlayerSettings = nullptr;
        }
        if (m_Client != nullptr)
            m_Client.reset();
        if (m_Direct != nullptr)
        {
            SetThreadGfxDevice(m_PreviousDevice);
            delete m_Direct;
            m_Direct = nullptr;
        }
        if (m_OwnsQueue)
            DestroyJobQueue();
        m_OwnsQueue = false;
        SetWorldPlaying(m_WasPlaying);
    }

    GfxDevice& Device() { return *GetGfxDevice(); }

    /// Flattens `renderer` into `queue` as the render loop does: its node's index, or kNoRenderNode.
    static uint32_t AddSkinnedNodeTo(RenderNodeQueue& queue, SkinnedMeshRenderer& renderer)
    {
        RenderNodeFlattenContext context;
        context.m_Renderer = &renderer;
        context.m_NodeIndex = uint32_t(queue.AddNode());
        context.m_PageCursor = &queue.GetPageCursor(0);
        return renderer.AddAsRenderNode(queue, context);
    }

    GfxCallTrace& Trace() { return m_Direct != nullptr ? m_Direct->GetTrace() : m_Client->Trace(); }

    Mesh* MakeSkinnedTestMesh()
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        m_Meshes.push_back(mesh);
        return mesh;
    }

    /// A GameObject with a Transform: an inactive root, or an active child of `parent`.
    GameObject* MakeSkinnedTestNode(const char* name, GameObject* parent = nullptr)
    {
        GameObject* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
        gameObject->Reset();
        gameObject->SetName(name);
        m_GameObjects.push_back(gameObject);
        core::string error;
        Component* transform = gameObject->CreateAndAttachComponent(Transform::GetClassTypeRecord(), nullptr, nullptr, &error);
        EXPECT_NE(transform, nullptr) << error.c_str();
        if (parent != nullptr && transform != nullptr)
        {
            static_cast<Transform*>(transform)->SetParent(parent->GetTransform(), 0);
            // Active itself, so that it follows its root's activation.
            gameObject->SetActive(true);
        }
        return gameObject;
    }

    SkinnedMeshRenderer* AttachSkinnedRenderer(GameObject& gameObject)
    {
        core::string error;
        Component* component =
            gameObject.CreateAndAttachComponent(SkinnedMeshRenderer::GetClassTypeRecord(), nullptr, nullptr, &error);
        EXPECT_NE(component, nullptr) << error.c_str();
        return static_cast<SkinnedMeshRenderer*>(component);
    }

    /// The cylinder drawn by a renderer on "Root" with the bones "Lower" and "Lower/Upper" (as its
    /// bone list when `withBones`), activated when `activate`.
    SkinnedCylinderRig MakeSkinnedCylinderRig(bool withBones = true, bool activate = true)
    {
        SkinnedCylinderRig rig;
        rig.root = MakeSkinnedTestNode("Root");
        rig.lower = MakeSkinnedTestNode("Lower", rig.root);
        rig.upper = MakeSkinnedTestNode("Upper", rig.lower);
        rig.upper->GetTransform()->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
        rig.mesh = MakeSkinnedTestMesh();
        rig.data = MakeSkinnedCylinderMesh(*rig.mesh);
        rig.mesh->UpdateDeviceBuffers(Device());
        rig.renderer = AttachSkinnedRenderer(*rig.root);
        rig.renderer->SetMesh(rig.mesh);
        if (withBones)
        {
            const int32_t bones[2] = {rig.lower->GetTransform()->GetInstanceID(), rig.upper->GetTransform()->GetInstanceID()};
            rig.renderer->SetBones(bones, 2);
        }
        if (activate)
            rig.root->Activate();
        return rig;
    }

public:
    /// Bends the upper bone by `degrees` about z at the joint.
    static void BendSkinnedCylinder(SkinnedCylinderRig& rig, float degrees)
    {
        rig.upper->GetTransform()->SetLocalRotation(
            AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), degrees * 3.14159265358979f / 180.0f));
    }

protected:
    /// The bytes of a direct tracing device's buffer (the device maps its own memory).
    std::vector<uint8_t> ReadSkinnedBuffer(GfxBuffer* buffer)
    {
        std::vector<uint8_t> bytes;
        if (buffer == nullptr)
            return bytes;
        Device().SyncAllGeometryJobs();
        void* memory = Device().BeginBufferWrite(buffer, 0, buffer->m_Desc.m_Size);
        if (memory != nullptr)
        {
            bytes.assign(static_cast<uint8_t*>(memory), static_cast<uint8_t*>(memory) + buffer->m_Desc.m_Size);
            Device().EndBufferWrite(buffer, 0);
        }
        return bytes;
    }

public:
    /// Expects 40-byte vertices (position, normal, tangent) to equal the reference within 1e-5.
    static void ExpectSkinnedVerticesNear(const std::vector<uint8_t>& bytes,
        const std::vector<SkinnedCylinderReferenceVertex>& reference, int32_t stride)
    {
        ASSERT_GE(bytes.size(), reference.size() * size_t(stride));
        for (size_t v = 0; v < reference.size(); ++v)
        {
            float vertex[10];
            std::memcpy(vertex, bytes.data() + v * size_t(stride), sizeof(vertex));
            for (int32_t k = 0; k < 3; ++k)
            {
                EXPECT_NEAR(vertex[k], reference[v].position[k], 1e-5) << "vertex " << v << " position " << k;
                EXPECT_NEAR(vertex[3 + k], reference[v].normal[k], 1e-5) << "vertex " << v << " normal " << k;
            }
            for (int32_t k = 0; k < 4; ++k)
                EXPECT_NEAR(vertex[6 + k], reference[v].tangent[k], 1e-5) << "vertex " << v << " tangent " << k;
        }
    }

protected:
    SkinnedSkinningTracingDevice* m_Direct = nullptr;
    std::unique_ptr<ClientOverTracingDevice> m_Client;
    GfxDevice* m_PreviousDevice = nullptr;
    GpuCapabilities m_SavedCaps;
    bool m_SavedGpuSkinning = false;
    PlayerSettings* m_OwnPlayerSettings = nullptr;
    bool m_WasPlaying = false;
    bool m_OwnsQueue = false;
    std::vector<GameObject*> m_GameObjects;
    std::vector<Mesh*> m_Meshes;
};
