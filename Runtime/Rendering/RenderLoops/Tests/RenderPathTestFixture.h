#pragma once
// The fixture of the tests that draw a camera's culled scene by rendering path on the tracing
// device: the current camera's fixture with a render loop of scene data of the test's own, the
// temporary pool, the surface registry, the built-in textures and a stencil-write material, a
// device that keeps the bound colour target and records every draw (the node's, or -1 for an
// immediate-mode quad) with the stencil test in force and the name of the texture drawn into.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Camera/CameraRecords.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCullingContext.h"
#include "Runtime/Rendering/Culling/SharedSceneData.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Lighting/Tests/CurrentCameraDrawTest.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Rendering/RenderLoops/Deferred/LegacyDeferredLighting.h"
#include "Runtime/Rendering/RenderLoops/MotionVectors.h"
#include "Runtime/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Rendering/RenderLoops/Tests/StencilStateTestFixture.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

/// One draw as the device saw it: the node (-1 for a light's quad), the stencil reference and read
/// mask in force, and the name of the render texture drawn into ("" for the back buffer).
struct PathDraw
{
    int32_t node;
    int32_t stencilRef;
    int32_t readMask;
    std::string target;
    /// The depth surface bound with it.
    const RenderSurface* depth;
};

inline std::vector<PathDraw>& PathDraws()
{
    static std::vector<PathDraw> draws;
    return draws;
}

inline PathDraw DescribeDraw(int32_t node);

/// Keeps the bound colour target, so that the draws can name it, and records the lights' quads,
/// which the path draws in immediate mode.
class PathRecordingDevice : public StateRecordingGfxDevice
{
public:
    explicit PathRecordingDevice(GfxDeviceRenderer renderer = kGfxRendererOpenGLCore) : StateRecordingGfxDevice(renderer) {}
    void SetRenderTargets(const RenderTargetSetup& setup) override
    {
        m_Color = setup.colorCount > 0 ? setup.color[0] : nullptr;
        m_Depth = setup.depth;
        StateRecordingGfxDevice::SetRenderTargets(setup);
    }
    RenderSurface* GetActiveRenderColorSurface(int32_t index) override { return index == 0 ? m_Color : nullptr; }
    void ImmediateEnd() override
    {
        PathDraws().push_back(DescribeDraw(-1));
        StateRecordingGfxDevice::ImmediateEnd();
    }

    const RenderSurface* GetDepth() const { return m_Depth; }

private:
    RenderSurface* m_Color = nullptr;
    RenderSurface* m_Depth = nullptr;
};

inline PathDraw DescribeDraw(int32_t node)
{
    const RenderTexture* active = RenderTexture::GetActive();
    const RecordedPassStates states = static_cast<StateRecordingGfxDevice&>(*GetGfxDevice()).CurrentStates();
    const PathRecordingDevice& device = static_cast<const PathRecordingDevice&>(*GetGfxDevice());
    return {node, states.stencilRef, states.stencil.readMask, active != nullptr ? active->GetName() : "", device.GetDepth()};
}

inline void RecordPathNodeDraw(const RenderNode*, uint32_t nodeIndex, uint32_t, int32_t)
{
    PathDraws().push_back(DescribeDraw(int32_t(nodeIndex)));
}

class RenderPathTest : public CurrentCameraDrawTest
{
protected:
    std::unique_ptr<TracingGfxDevice> MakeDevice() override { return std::make_unique<PathRecordingDevice>(); }
    void SetUp() override
    {
        CurrentCameraDrawTest::SetUp();
        PathDraws().clear();
        m_MadePool = GetTempRenderTexturePool() == nullptr;
        CreateTempRenderTexturePool();
        CreateRenderSurfaceRegistry();
        m_MadeBuiltinTextures = GetBuiltinWhiteTexture() == nullptr;
        if (m_MadeBuiltinTextures)
            CreateBuiltinTextures();
        m_Mapper = InstallStencilWriteShader(LoadShader(kShaderFixtureColor));
        m_Prepass = &MakeMaterial(&LoadShader(kShaderFixturePrepass));
        m_Prepass->EnsureSharedState();
        m_Forward = &MakeMaterial(&LoadShader(kShaderFixtureShadowCaster));
        m_Forward->EnsureSharedState();
        void* block = AllocateMemory(sizeof(SharedSceneData), alignof(SharedSceneData), kMemRenderer);
        SharedSceneData* data = new (block) SharedSceneData();
        data->m_MemLabel = kMemRenderer;
        CreateRenderLoopData(m_Loop, nullptr, *data);
        data->Release();
        // The results own their shadow culling input and free it.
        void* culling = AllocateMemory(sizeof(ShadowCullingContext), alignof(ShadowCullingContext), kMemTempJobAlloc);
        ShadowCullingContext* shadows = new (culling) ShadowCullingContext();
        shadows->m_ShadowDistance = 20.0f;
        m_CullResults.m_ShadowCullingInput = shadows;
    }
    void TearDown() override
    {
        ClearNodes();
        ReleaseRenderLoopData(m_Loop);
        ReleaseLegacyDeferredLightingMaterial();
        ReleaseMotionVectorMaterial();
        RemoveStencilWriteShader(m_Mapper);
        PathDraws().clear();
        if (m_MadeBuiltinTextures)
            DestroyBuiltinTextures();
        GetTempRenderTexturePool()->DestroyAll();
        DestroyRenderSurfaceRegistry();
        if (m_MadePool)
            DestroyTempRenderTexturePool();
        CurrentCameraDrawTest::TearDown();
    }
    /// Drops the nodes' material references (the fixture's, not the queue clean-up's) and the nodes.
    void ClearNodes()
    {
        for (uint32_t index = 0; index < Queue().GetNodeCount(); ++index)
        {
            RenderNode& node = Queue().GetNode(index);
            if (node.m_Materials != nullptr && node.m_Materials[0].m_SharedState != nullptr)
                node.m_Materials[0].m_SharedState->Release();
            node.m_Materials = nullptr;
            node.m_MaterialCount = 0;
        }
        Queue().TruncateNodes(0);
    }
    SharedSceneData& Scene() { return *m_Loop.GetFrameSceneData(); }
    RenderNodeQueue& Queue() { return Scene().m_RenderNodeQueue; }
    /// A node `distance` in front of the camera drawn with `material`.
    RenderNode& AddNode(float distance, Material& material)
    {
        const uint32_t index = uint32_t(Queue().AddNode());
        RenderNode& node = Queue().GetNode(index);
        node.m_RendererData.m_TypeByte = kRendererTypeMesh;
        node.m_RendererData.m_WorldBounds = AABB(Vector3f(0.0f, 0.0f, distance), Vector3f(0.5f, 0.5f, 0.5f));
        node.m_MaterialCount = 1;
        node.m_Materials = static_cast<RenderNodeMaterial*>(Queue().AllocateNodeData(uint32_t(sizeof(RenderNodeMaterial))));
        material.GetSharedState()->AddRef();
        node.m_Materials[0] = RenderNodeMaterial {material.GetSharedState(), material.GetCustomRenderQueue()};
        node.m_DrawCallback = &RecordPathNodeDraw;
        return node;
    }
    /// A visible light of `type` and bake type lighting the layers of `cullingMask`.
    void AddLight(int32_t type, int32_t bakeType, uint32_t cullingMask)
    {
        VisibleLight light;
        light.m_LightData = SharedLightData::Create(kMemTest);
        light.m_LightData->m_Type = type;
        light.m_LightType = type;
        light.m_BakeType = bakeType;
        light.m_CullingMask = cullingMask;
        light.m_OnScreen = 1;
        light.m_ScreenRects[0][2] = light.m_ScreenRects[0][3] = 1.0f;
        Scene().m_VisibleLights.m_Lights.push_back(light);
    }
    void Render(int32_t path = 2) { RenderSceneForCamera(m_Loop, path, m_CullResults, m_Shadows, *m_Camera); }
    /// The draws into `target`, in order.
    static std::vector<PathDraw> DrawsInto(const std::string& target)
    {
        std::vector<PathDraw> draws;
        for (const PathDraw& draw : PathDraws())
        {
            if (draw.target == target)
                draws.push_back(draw);
        }
        return draws;
    }

    bool m_MadePool = false;
    bool m_MadeBuiltinTextures = false;
    ScriptMapper* m_Mapper = nullptr;
    Material* m_Prepass = nullptr;
    Material* m_Forward = nullptr;
    RenderLoop m_Loop {kMemRenderer};
    CullResults m_CullResults;
    CameraShadowCache m_Shadows;
};
