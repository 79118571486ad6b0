// A camera's scene drawn on the legacy deferred path: every object with a sub-shader for the path
// is drawn into the normals texture with its stencil tag, then into the camera's target in the
// final pass; the others are drawn forward after it. Lights draw into the light buffer between
// the two passes with the stencil tests of their bake types, and without a lighting material the
// final pass reads the built-in white texture as its light buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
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
#include "Runtime/Rendering/RenderLoops/LegacyDeferredLighting.h"
#include "Runtime/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Rendering/RenderLoops/Tests/StateRecordingGfxDevice.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
/// One draw as the device saw it: the node (-1 for a light's quad), the stencil reference and read
/// mask in force, and the name of the render texture drawn into ("" for the back buffer).
struct LegacyDraw
{
    int32_t node;
    int32_t stencilRef;
    int32_t readMask;
    std::string target;
};

std::vector<LegacyDraw>& LegacyDraws()
{
    static std::vector<LegacyDraw> draws;
    return draws;
}

LegacyDraw DescribeDraw(int32_t node)
{
    const RenderTexture* active = RenderTexture::GetActive();
    const RecordedPassStates states = static_cast<StateRecordingGfxDevice&>(*GetGfxDevice()).CurrentStates();
    return {node, states.stencilRef, states.stencil.readMask, active != nullptr ? active->GetName() : ""};
}

void RecordLegacyNodeDraw(const RenderNode*, uint32_t nodeIndex, uint32_t, int32_t)
{
    LegacyDraws().push_back(DescribeDraw(int32_t(nodeIndex)));
}

/// Keeps the bound colour target, so that the draws can name it, and records the lights' quads,
/// which the path draws in immediate mode.
class LegacyRecordingDevice : public StateRecordingGfxDevice
{
public:
    void SetRenderTargets(const RenderTargetSetup& setup) override
    {
        m_Color = setup.colorCount > 0 ? setup.color[0] : nullptr;
        StateRecordingGfxDevice::SetRenderTargets(setup);
    }
    RenderSurface* GetActiveRenderColorSurface(int32_t index) override { return index == 0 ? m_Color : nullptr; }
    void ImmediateEnd() override
    {
        LegacyDraws().push_back(DescribeDraw(-1));
        StateRecordingGfxDevice::ImmediateEnd();
    }

private:
    RenderSurface* m_Color = nullptr;
};

class LegacyDeferredLightingTest : public CurrentCameraDrawTest
{
protected:
    std::unique_ptr<TracingGfxDevice> MakeDevice() override { return std::make_unique<LegacyRecordingDevice>(); }
    void SetUp() override
    {
        CurrentCameraDrawTest::SetUp();
        LegacyDraws().clear();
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
        for (uint32_t index = 0; index < Queue().GetNodeCount(); ++index)
        {
            RenderNode& node = Queue().GetNode(index);
            if (node.m_Materials != nullptr && node.m_Materials[0].m_SharedState != nullptr)
                node.m_Materials[0].m_SharedState->Release();
            node.m_Materials = nullptr;
            node.m_MaterialCount = 0;
        }
        ReleaseRenderLoopData(m_Loop);
        ReleaseLegacyDeferredLightingMaterial();
        RemoveStencilWriteShader(m_Mapper);
        LegacyDraws().clear();
        if (m_MadeBuiltinTextures)
            DestroyBuiltinTextures();
        GetTempRenderTexturePool()->DestroyAll();
        DestroyRenderSurfaceRegistry();
        if (m_MadePool)
            DestroyTempRenderTexturePool();
        CurrentCameraDrawTest::TearDown();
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
        node.m_DrawCallback = &RecordLegacyNodeDraw;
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
    void Render() { RenderSceneForCamera(m_Loop, 2, m_CullResults, m_Shadows, *m_Camera); }
    /// The draws into `target`, in order.
    static std::vector<LegacyDraw> DrawsInto(const std::string& target)
    {
        std::vector<LegacyDraw> draws;
        for (const LegacyDraw& draw : LegacyDraws())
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
} // namespace

TEST_F(LegacyDeferredLightingTest, TheBasePassTagsEachObjectAndTheFinalPassDrawsItAgainBeforeTheForwardObjects)
{
    AddNode(5.0f, *m_Prepass);                                          // n0: no baked lighting
    AddNode(6.0f, *m_Prepass).m_RendererData.m_LightmapIndex[0] = 3;    // n1: lightmapped
    AddNode(30.0f, *m_Prepass);                                         // n2: beyond the shadow distance
    AddNode(7.0f, *m_Prepass).m_Layer = 5;                              // n3: on a layer a light leaves out
    AddNode(4.0f, *m_Forward);                                          // n4: no sub-shader for the path
    AddLight(kLightDirectional, 0, ~(1u << 5));

    Render();

    const std::map<int32_t, int32_t> expectedTags = {{0, 128 | 64}, {1, 128}, {2, 128 | 64 | 32}, {3, 128 | 64 | 8}};
    std::map<int32_t, int32_t> tags;
    for (const LegacyDraw& draw : DrawsInto("Deferred NormalsSpec"))
        tags[draw.node] = draw.stencilRef;
    EXPECT_EQ(tags, expectedTags);

    // The back buffer gets the final pass of the four, then the forward object.
    std::vector<int32_t> onTarget;
    for (const LegacyDraw& draw : DrawsInto(""))
        onTarget.push_back(draw.node);
    ASSERT_EQ(onTarget.size(), 5u);
    std::vector<int32_t> final(onTarget.begin(), onTarget.begin() + 4);
    std::sort(final.begin(), final.end());
    EXPECT_EQ(final, (std::vector<int32_t> {0, 1, 2, 3}));
    EXPECT_EQ(onTarget[4], 4);
    // The base pass came first, and the path's textures went back to the pool.
    ASSERT_FALSE(LegacyDraws().empty());
    EXPECT_EQ(LegacyDraws().front().target, "Deferred NormalsSpec");
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
}

TEST_F(LegacyDeferredLightingTest, WithoutALightingMaterialTheFinalPassReadsWhiteForLDRAndBlackForHDR)
{
    AddNode(5.0f, *m_Prepass);
    AddLight(kLightDirectional, 0, ~0u);
    const int32_t lightBuffer = PropertyNameToId("_LightBuffer");
    for (bool hdr : {false, true})
    {
        SCOPED_TRACE(hdr);
        LegacyDraws().clear();
        m_Camera->SetHDR(hdr);
        Render();
        const ShaderTextureValue* texture = GetGlobalShaderState().GetGlobalSheet().FindTexture(lightBuffer);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->textureID, hdr ? GetBuiltinBlackTextureID() : GetBuiltinWhiteTexture()->GetTextureID());
        EXPECT_TRUE(DrawsInto("Light Buffer").empty());
    }
}

TEST_F(LegacyDeferredLightingTest, LightsDrawIntoTheLightBufferBetweenThePassesWithTheStencilTestsOfTheirBakeTypes)
{
    SetBuiltinShader(kBuiltinShaderLegacyDeferredLighting, &LoadShader(kShaderFixtureTwoPass));
    AddNode(5.0f, *m_Prepass);
    AddLight(kLightDirectional, 0, ~0u);
    AddLight(kLightDirectional, 1, ~(1u << 2));

    Render();

    // The real-time light once over every drawn object; the mixed one over the unbaked objects,
    // then over the baked ones within the shadow distance, each with its excluded layer's bit.
    const std::vector<LegacyDraw> lights = DrawsInto("Light Buffer");
    ASSERT_EQ(lights.size(), 3u);
    EXPECT_EQ(lights[0].stencilRef, 128);
    EXPECT_EQ(lights[0].readMask, 0x80);
    EXPECT_EQ(lights[1].stencilRef, 192 | 8);
    EXPECT_EQ(lights[1].readMask, 0xC0 | 8);
    EXPECT_EQ(lights[2].stencilRef, 128 | 8);
    EXPECT_EQ(lights[2].readMask, 0xE0 | 8);
    for (const LegacyDraw& draw : lights)
        EXPECT_EQ(draw.node, -1) << "directional lights draw as quads";

    // Base pass, lights, final pass.
    std::vector<std::string> targets;
    for (const LegacyDraw& draw : LegacyDraws())
    {
        if (targets.empty() || targets.back() != draw.target)
            targets.push_back(draw.target);
    }
    EXPECT_EQ(targets, (std::vector<std::string> {"Deferred NormalsSpec", "Light Buffer", ""}));
    const ShaderTextureValue* texture = GetGlobalShaderState().GetGlobalSheet().FindTexture(PropertyNameToId("_LightBuffer"));
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(texture->textureID, GetBuiltinWhiteTexture()->GetTextureID());
}
