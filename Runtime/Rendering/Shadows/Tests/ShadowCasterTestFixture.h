#pragma once
// Shadow records with real caster nodes: the material fixture's tracing device and shaders (one
// with a shadow-caster pass, one without), the temporary pool and a quality level of the test's
// own, a light, and nodes added to a record's caster queue whose draw callbacks note what was
// drawn and under which forced cull mode and shadow bias; or culling results in which the light
// sees casters of the fixture's material, for records made as a frame makes them.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingNode.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"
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

/// A caster the culling found: its node holds a reference on its one material, as a flattened
/// renderer's does, and draws through the fixture's recording callbacks.
class ShadowTestRenderer : public RendererInterface
{
public:
    ShadowTestRenderer(const AABB& bounds, MaterialSharedState* material) : RendererInterface(0), m_Material(material)
    {
        GetRendererData().m_WorldBounds = bounds;
        GetRendererData().m_LocalBounds = bounds;
    }
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context) override
    {
        RenderNode& node = *new (&queue.GetNode(context.m_NodeIndex)) RenderNode();
        node.m_RendererData = GetRendererData();
        node.m_Renderer = this;
        PageAllocatorCursor& cursor = context.m_PageCursor != nullptr ? *context.m_PageCursor : queue.GetPageCursor(0);
        node.m_Materials = AllocateFromPageCursor<RenderNodeMaterial>(cursor, 1);
        if (node.m_Materials == nullptr)
            return kNoRenderNode;
        m_Material->AddRef();
        node.m_Materials[0] = RenderNodeMaterial {m_Material, -1};
        node.m_MaterialCount = 1;
        node.m_DrawCallback = &RecordShadowCasterTestDraw;
        node.m_BatchedDrawCallback = &RecordShadowCasterTestRun;
        node.m_DrawFlags = kRenderNodeDrawFlagBatchable;
        return context.m_NodeIndex;
    }
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 1; }
    int32_t GetMaterialID(int32_t) const override { return 0; }

private:
    MaterialSharedState* m_Material;
};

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
        m_Camera.m_ViewportWidth = 1920.0f;
        m_Camera.m_ViewportHeight = 1080.0f;
        m_Bounds = MinMaxAABB(Vector3f(-1.0f, 0.0f, 4.0f), Vector3f(1.0f, 2.0f, 6.0f));
        m_Caster = &CasterMaterial(*m_CasterShader);
    }
    void TearDown() override
    {
        TearDownResults();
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
    /// Culling results of the fixture's camera in which the light sees `casters` of one scene list.
    void MakeResults(CullResults& results, int32_t casters)
    {
        m_Renderers.clear();
        m_Nodes.clear();
        m_NodeBounds.clear();
        for (int32_t i = 0; i < casters; ++i)
        {
            const AABB bounds(Vector3f(float(i) - 1.0f, 1.0f, 5.0f), Vector3f(0.5f, 0.5f, 0.5f));
            m_Renderers.push_back(std::make_unique<ShadowTestRenderer>(bounds, m_Caster->GetSharedState()));
            m_NodeBounds.push_back(bounds);
        }
        m_Nodes.resize(m_Renderers.size());
        for (size_t i = 0; i < m_Renderers.size(); ++i)
            m_Nodes[i].m_Renderer = m_Renderers[i].get();
        results.m_Parameters.m_SceneNodeLists[kSceneNodeListStatic] =
            SceneNodeList {m_NodeBounds.data(), m_Nodes.data(), uint64_t(m_Nodes.size())};
        void* input = AllocateMemory(sizeof(ShadowCullingContext), alignof(ShadowCullingContext), kMemTempJobAlloc);
        results.m_ShadowCullingInput = new (input) ShadowCullingContext(m_Camera);
        results.m_ShadowCullingData.push_back(ShadowCullingData());
        ShadowCullingData& record = results.m_ShadowCullingData.back();
        record.m_LightIndex = 0;
        record.m_CasterBounds = m_Bounds;
        if (casters > 0)
        {
            int32_t* indices = static_cast<int32_t*>(AllocateMemory(sizeof(int32_t) * size_t(casters), 16, kMemTempJobAlloc));
            for (int32_t i = 0; i < casters; ++i)
                indices[i] = i;
            record.m_TemporaryArrays[kSceneNodeListStatic] = indices;
            record.m_TemporaryArrayCounts[kSceneNodeListStatic] = uint32_t(casters);
        }
        m_Visible = VisibleLight();
        m_Visible.m_LightData = m_Light;
        m_Visible.m_ShadowCullingIndex = 0;
        m_Visible.m_ScreenRects[0][2] = 1.0f;
        m_Visible.m_ScreenRects[0][3] = 1.0f;
    }

    /// The record of the fixture's light over `casters` casters, its set-up done; null when none.
    ShadowMapData* Prepare(int32_t casters = 2, float rectWidth = 1.0f, float rectHeight = 1.0f)
    {
        DropRecord();
        m_Results = std::make_unique<CullResults>();
        MakeResults(*m_Results, casters);
        m_Visible.m_ScreenRects[0][2] = rectWidth;
        m_Visible.m_ScreenRects[0][3] = rectHeight;
        m_Data = PrepareShadowMapData(*m_Results, m_Visible, &m_Bounds);
        if (m_Data != nullptr)
            SyncFence(m_Data->m_SetupFence);
        return m_Data;
    }
    void TearDownResults()
    {
        DropRecord();
        m_Results.reset();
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
    Material* m_Caster = nullptr;
    MinMaxAABB m_Bounds;
    std::vector<std::unique_ptr<ShadowTestRenderer>> m_Renderers;
    std::vector<CullingNode> m_Nodes;
    std::vector<AABB> m_NodeBounds;
    std::unique_ptr<CullResults> m_Results;
    VisibleLight m_Visible;
};
