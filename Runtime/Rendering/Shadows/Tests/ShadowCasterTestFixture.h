#pragma once
// Shadow records with real caster nodes: the material fixture's tracing device and shaders (one
// with a shadow-caster pass, one without), the temporary pool and a quality level of the test's
// own, a light, and nodes added to a record's caster queue whose draw callbacks note what was
// drawn and under which forced cull mode and shadow bias.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/Shadows/ShadowMapData.h"
#include "Runtime/Rendering/Shadows/Tests/ShadowTestFixture.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

/// One draw a caster node made.
struct ShadowCasterTestDraw
{
    uint32_t node = 0;
    int32_t subMesh = 0;
    /// The last forced cull mode the device was given before the draw ("" when none yet).
    std::string cullMode;
    /// "quelt_LightShadowBias" at the draw, and its normal-bias component.
    Vector4f shadowBias;
    float normalBias = 0.0f;
    /// Items drawn together with it in one batched draw (1 alone).
    uint32_t runLength = 1;
};

inline std::vector<ShadowCasterTestDraw>& ShadowCasterTestDraws()
{
    static std::vector<ShadowCasterTestDraw> draws;
    return draws;
}

inline ShadowCasterTestDraw MakeShadowCasterTestDraw(uint32_t node, int32_t subMesh, uint32_t runLength)
{
    ShadowCasterTestDraw draw;
    draw.node = node;
    draw.subMesh = subMesh;
    draw.runLength = runLength;
    if (GfxDevice* device = GetGfxDevice())
    {
        draw.shadowBias = device->GetBuiltinParamValues().GetVectorParam(52);
        draw.normalBias = draw.shadowBias.z;
        if (auto* tracing = dynamic_cast<TracingGfxDevice*>(device))
            if (const TracedGfxCall* call = tracing->GetTrace().FindLastCall(25))
                draw.cullMode = call->arguments;
    }
    return draw;
}

inline void RecordShadowCasterTestDraw(const RenderNode*, uint32_t nodeIndex, uint32_t, int32_t subMesh)
{
    ShadowCasterTestDraws().push_back(MakeShadowCasterTestDraw(nodeIndex, subMesh, 1));
}

inline void RecordShadowCasterTestRun(const RenderNode*, const RenderNodeList& list, uint32_t)
{
    for (uint32_t i = 0; i < list.m_Count; ++i)
        ShadowCasterTestDraws().push_back(
            MakeShadowCasterTestDraw(list.m_Entries[i].m_NodeIndex, int32_t(list.m_Entries[i].m_SubMeshIndex), list.m_Count));
}

class ShadowCasterTest : public MaterialTestBase
{
protected:
    void SetUp() override
    {
        MaterialTestBase::SetUp();
        CreateRenderSurfaceRegistry();
        CreateTempRenderTexturePool();
        m_QualityInstall.Install(kGlobalManagerQualitySettings);
        m_GraphicsInstall.Install(kGlobalManagerGraphicsSettings);
        m_Graphics = m_GraphicsInstall.Get();
        m_Quality = m_QualityInstall.Get();
        ShadowCasterTestDraws().clear();
        m_JobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
        m_CasterShader = &LoadShader(kShaderFixtureShadowCaster);
        m_PlainShader = &LoadShader(kShaderFixtureTwoPass);
        m_Light = SharedLightData::Create(kMemTest);
        ASSERT_NE(m_Light, nullptr);
        m_Light->m_Type = kLightDirectional;
        PlaceShadowTestLight(*m_Light, Vector3f(0.0f, 10.0f, 0.0f), Normalize(Vector3f(0.3f, -1.0f, 0.4f)));
        m_Camera = MakeShadowTestCamera(Vector3f(0.0f, 1.0f, 0.0f));
    }
    void TearDown() override
    {
        DropRecord();
        m_Light->Release();
        ShadowCasterTestDraws().clear();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), m_JobBytes) << "a record or job was not freed";
        GetTempRenderTexturePool()->DestroyAll();
        DestroyTempRenderTexturePool();
        DestroyRenderSurfaceRegistry();
        m_GraphicsInstall.Uninstall();
        m_QualityInstall.Uninstall();
        MaterialTestBase::TearDown();
    }

    /// A fresh record for the fixture's light and camera.
    ShadowMapData& MakeRecord()
    {
        DropRecord();
        m_Data = ShadowMapData::Create(m_Camera, *m_Light, nullptr);
        EXPECT_NE(m_Data, nullptr);
        return *m_Data;
    }
    void DropRecord()
    {
        if (m_Data == nullptr)
            return;
        // The slots AddCaster fills hold no references of their own: nothing for the queue's
        // clean-up to drop.
        RenderNodeQueue& queue = m_Data->m_CasterQueue;
        for (uint32_t index = 0; index < queue.GetNodeCount() && m_CastersHoldNoReferences; ++index)
        {
            queue.GetNode(index).m_Materials = nullptr;
            queue.GetNode(index).m_MaterialCount = 0;
        }
        m_CastersHoldNoReferences = false;
        m_Data->Release();
        m_Data = nullptr;
    }
    Material& CasterMaterial(Shader& shader)
    {
        Material& material = MakeMaterial(&shader);
        material.EnsureSharedState();
        return material;
    }
    /// A mesh node of the record's caster queue with unit bounds around `centre` and the
    /// materials in its slots.
    uint32_t AddCaster(const Vector3f& centre, std::initializer_list<Material*> materials, uint32_t rendererType = kRendererTypeMesh,
        uint32_t shadowCastingMode = 1)
    {
        RenderNodeQueue& queue = m_Data->m_CasterQueue;
        m_CastersHoldNoReferences = true;
        const uint32_t index = uint32_t(queue.AddNode());
        RenderNode& node = queue.GetNode(index);
        node.m_RendererData.m_TypeByte = uint8_t(rendererType | (shadowCastingMode << kRendererShadowCastingShift));
        node.m_RendererData.m_WorldBounds = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
        node.m_MaterialCount = int32_t(materials.size());
        node.m_Materials = static_cast<RenderNodeMaterial*>(queue.AllocateNodeData(uint32_t(sizeof(RenderNodeMaterial) * materials.size())));
        int32_t slot = 0;
        for (Material* material : materials)
            node.m_Materials[slot++] = RenderNodeMaterial {material->GetSharedState(), -1};
        node.m_DrawCallback = &RecordShadowCasterTestDraw;
        node.m_BatchedDrawCallback = &RecordShadowCasterTestRun;
        node.m_DrawFlags = kRenderNodeDrawFlagBatchable;
        return index;
    }

    ShadowTestQuality m_QualityInstall;
    QualitySettings* m_Quality = nullptr;
    ShadowTestManager<GraphicsSettings> m_GraphicsInstall;
    GraphicsSettings* m_Graphics = nullptr;
    Shader* m_CasterShader = nullptr;
    Shader* m_PlainShader = nullptr;
    SharedLightData* m_Light = nullptr;
    ShadowCullingContext m_Camera;
    ShadowMapData* m_Data = nullptr;
    bool m_CastersHoldNoReferences = false;
    int64_t m_JobBytes = 0;
};
