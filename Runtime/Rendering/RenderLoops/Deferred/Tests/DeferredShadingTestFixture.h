#pragma once
// The deferred shading path's test surroundings on the tracing device: a camera with its render
// loop data over a culling output of three nodes and three items, graphics settings naming the
// path's shader, a camera stack for the G-buffer's textures, and a device that keeps the
// reference of every G-buffer stencil state and the job count of every render-job run, and can
// keep the render jobs to run them later on a thread of its own.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Camera/CameraStackRenderState.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Camera/Tests/RenderManagerTestScope.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Culling/SharedSceneData.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredReflections.h"
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredShading.h"
#include "Runtime/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectData.h"
#include "Runtime/Rendering/Textures/RenderTextures/Tests/RenderTextureTestFixture.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

/// Keeps the reference of every stencil state the G-buffer sets (the one writing all but bit 4).
class GBufferStencilDevice : public TargetKeepingGfxDevice
{
public:
    void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) override
    {
        if (state != nullptr && state->sourceState.stencilEnable && state->sourceState.writeMask == 0xEF)
        {
            m_GBufferReferences.push_back(stencilRef);
            m_StencilEvents.push_back({StencilEvent::kTag, 0, GetActiveRenderDepthSurface()});
        }
        TargetKeepingGfxDevice::SetStencilState(state, stencilRef);
    }
    void ImmediateEnd() override
    {
        m_StencilEvents.push_back({StencilEvent::kQuad, 0, GetActiveRenderDepthSurface()});
        TargetKeepingGfxDevice::ImmediateEnd();
    }
    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override
    {
        m_StencilEvents.push_back({StencilEvent::kClear, flags, GetActiveRenderDepthSurface()});
        TargetKeepingGfxDevice::Clear(flags, color, depth, stencil);
    }
    void ExecuteRenderJobs(int32_t count, RenderJobFunction* jobFunction, RenderJobContext** contexts, void* userData,
        JobFence* fence) override
    {
        m_RenderJobCounts.push_back(count);
        if (!m_KeepJobs)
        {
            TargetKeepingGfxDevice::ExecuteRenderJobs(count, jobFunction, contexts, userData, fence);
            return;
        }
        for (int32_t index = 0; index < count; ++index)
            m_KeptJobs.push_back({jobFunction, contexts[index], userData});
    }
    /// Runs the kept jobs on a thread of their own, as a device that records jobs on workers runs
    /// them while its caller has gone on, and releases them.
    void RunKeptJobs()
    {
        std::thread worker([this] {
            // A job thread draws with its own device: here the one device, idle on the main thread.
            SetThreadGfxDevice(this);
            for (const KeptJob& job : m_KeptJobs)
            {
                job.context->m_Device = this;
                job.function(job.context, job.userData);
                job.context->Release();
            }
        });
        worker.join();
        m_KeptJobs.clear();
    }
    std::vector<int32_t> m_GBufferReferences;
    /// In order: each G-buffer object's tag state, each screen quad (the lights') and each clear,
    /// with the depth surface bound then.
    struct StencilEvent
    {
        enum Kind
        {
            kTag,
            kQuad,
            kClear,
        } kind;
        uint32_t clearFlags;
        const RenderSurface* depth;
    };
    std::vector<StencilEvent> m_StencilEvents;
    /// The job count of every ExecuteRenderJobs call.
    std::vector<int32_t> m_RenderJobCounts;
    /// ExecuteRenderJobs keeps its jobs for RunKeptJobs instead of running them.
    bool m_KeepJobs = false;

private:
    struct KeptJob
    {
        RenderJobFunction* function;
        RenderJobContext* context;
        void* userData;
    };
    std::vector<KeptJob> m_KeptJobs;
};

class DeferredShadingTest : public MaterialTestBase
{
protected:
    std::unique_ptr<TracingGfxDevice> MakeDevice() override { return std::make_unique<GBufferStencilDevice>(); }
    void SetUp() override
    {
        MaterialTestBase::SetUp();
        CreateRenderSurfaceRegistry();
        CreateTempRenderTexturePool();
        SetRenderTargetScreenSizeOverride(64, 32);
        m_ManagerScope.Begin();
        FillGlobalManagerTableTypes();
        m_Camera = static_cast<Camera*>(CreateObjectOfType(Camera::GetClassTypeRecord()));
        m_Camera->Reset();
        void* block = AllocateMemory(sizeof(SharedSceneData), alignof(SharedSceneData), kMemTempJobAlloc);
        m_CullingOutput = new (block) SharedSceneData();
        for (int32_t i = 0; i < 3; ++i)
            m_CullingOutput->m_RenderNodeQueue.AddNode();
        m_Data = CreateRenderLoopData(m_Loop, m_Camera, *m_CullingOutput);
        for (uint32_t i = 0; i < 3; ++i)
        {
            RenderObjectData item;
            item.nodeIndex = i;
            item.subShaderIndex = 0;
            item.materialKey = 3 - i;
            m_Items.push_back(item);
        }
    }
    void TearDown() override
    {
        for (uint32_t index = 0; index < m_CullingOutput->m_RenderNodeQueue.GetNodeCount(); ++index)
        {
            RenderNode& node = m_CullingOutput->m_RenderNodeQueue.GetNode(index);
            for (int32_t slot = 0; node.m_Materials != nullptr && slot < node.m_MaterialCount; ++slot)
                node.m_Materials[slot].m_SharedState->Release();
            node.m_Materials = nullptr;
            node.m_MaterialCount = 0;
        }
        GetRenderManager()->SetCurrentStackState(nullptr);
        RenderTexture::SetActive(nullptr);
        m_State.ReleaseTemporaryTextures();
        GetTempRenderTexturePool()->DestroyAll();
        m_Camera->RemoveAllCommandBuffers();
        ReleaseRenderLoopData(m_Loop);
        m_CullingOutput->Release();
        DestroyObjectInstance(ForgetDeferredShadingMaterial());
        DestroyObjectInstance(ForgetDeferredReflectionsMaterial());
        if (m_Settings != nullptr)
        {
            SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, m_PreviousSettings);
            DestroyObjectInstance(m_Settings);
        }
        DestroyObjectInstance(m_Camera);
        m_ManagerScope.End();
        ClearRenderTargetScreenSizeOverride();
        DestroyTempRenderTexturePool();
        DestroyRenderSurfaceRegistry();
        MaterialTestBase::TearDown();
    }
    /// Node `index` drawn with `material` (its state referenced as flattening does) on `layer`.
    void GiveNodeMaterial(uint32_t index, Material& material, int32_t layer)
    {
        RenderNode& node = m_CullingOutput->m_RenderNodeQueue.GetNode(index);
        node.m_RendererData.m_TypeByte = kRendererTypeMesh;
        node.m_Layer = layer;
        material.EnsureSharedState();
        material.GetSharedState()->AddRef();
        node.m_MaterialCount = 1;
        node.m_Materials = static_cast<RenderNodeMaterial*>(m_CullingOutput->m_RenderNodeQueue.AllocateNodeData(sizeof(RenderNodeMaterial)));
        node.m_Materials[0] = RenderNodeMaterial {material.GetSharedState(), material.GetCustomRenderQueue()};
    }
    /// A camera stack renders: the G-buffer's textures can be had.
    void BeginCameraStack()
    {
        m_State.Init();
        GetRenderManager()->SetCurrentStackState(&m_State);
    }
    /// Graphics settings whose deferred shading shader is the fixture's `pathID`.
    void InstallDeferredShader(int64_t pathID)
    {
        Shader& shader = LoadShader(pathID);
        m_Settings = static_cast<GraphicsSettings*>(CreateObjectOfType(GraphicsSettings::GetClassTypeRecord()));
        m_Settings->PostReset();
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).shader.m_InstanceID = shader.GetInstanceID();
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections).mode = BuiltinShaderSettings::kModeDisabled;
        m_PreviousSettings = GetGlobalManagerByIndex(kGlobalManagerGraphicsSettings);
        SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, m_Settings);
    }
    bool Run(dynamic_array<RenderObjectData>& forward, DeferredShadingOutputs& outputs)
    {
        return DoDeferredShading(*m_Data, *m_Camera, m_Items, m_Lights, nullptr, forward, outputs, m_Context);
    }

    RenderManagerTestScope m_ManagerScope;
    CameraStackRenderState m_State;
    Camera* m_Camera = nullptr;
    RenderLoop m_Loop {kMemRenderer};
    SharedSceneData* m_CullingOutput = nullptr;
    RenderLoopData* m_Data = nullptr;
    dynamic_array<RenderObjectData> m_Items {kMemTempAlloc};
    VisibleLightList m_Lights;
    GraphicsSettings* m_Settings = nullptr;
    Object* m_PreviousSettings = nullptr;
    GlobalShaderState m_Context {GlobalShaderState::WorkingCopy {}};
};
