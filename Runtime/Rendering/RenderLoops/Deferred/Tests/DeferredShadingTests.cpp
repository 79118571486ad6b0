// The deferred shading path on the tracing device: its way out when it cannot draw (without its
// shader nothing is drawn or handed back, without its G-buffer every item goes to the forward loop
// with one warning) and the order of the camera events it runs.
#include <gtest/gtest.h>

#include <memory>
#include <cstdio>
#include <new>
#include <string>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Camera/CameraStackRenderState.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Camera/Tests/RenderManagerTestScope.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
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

namespace
{
/// How the trace writes the red of event `event`'s clear.
std::string FormatRed(int32_t event)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", double(float(event) / 100.0f));
    return text;
}

/// Keeps the reference of every stencil state the G-buffer sets (the one writing all but bit 4).
class GBufferStencilDevice : public TargetKeepingGfxDevice
{
public:
    void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) override
    {
        if (state != nullptr && state->sourceState.stencilEnable && state->sourceState.writeMask == 0xEF)
            m_GBufferReferences.push_back(stencilRef);
        TargetKeepingGfxDevice::SetStencilState(state, stencilRef);
    }
    std::vector<int32_t> m_GBufferReferences;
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
} // namespace

TEST_F(DeferredShadingTest, WithoutAShaderOfTwoPassesNothingIsDrawnOrHandedBack)
{
    for (const bool withOnePass : {false, true})
    {
        SCOPED_TRACE(withOnePass ? "a shader of one pass" : "no shader");
        if (withOnePass)
            InstallDeferredShader(kShaderFixtureColor);
        LogCapture log;
        m_Device->GetTrace().Clear();
        dynamic_array<RenderObjectData> forward(kMemTempAlloc);
        DeferredShadingOutputs outputs;
        EXPECT_TRUE(Run(forward, outputs));
        EXPECT_TRUE(forward.empty());
        EXPECT_EQ(outputs.baseTexture, nullptr);
        EXPECT_EQ(outputs.depthNormals, nullptr);
        EXPECT_FALSE(outputs.baseIsDepthCopy);
        EXPECT_TRUE(m_Device->GetTrace().GetCalls().empty()) << m_Device->GetTrace().Format();
    }
}

TEST_F(DeferredShadingTest, WithoutItsGBufferTheCameraDrawsEveryItemForwardAndWarnsOnce)
{
    InstallDeferredShader(kShaderFixtureTwoPass);
    DestroyObjectInstance(ForgetDeferredShadingMaterial());
    // No camera stack renders: none of the G-buffer's textures can be had.
    LogCapture log;
    for (int32_t frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        dynamic_array<RenderObjectData> forward(kMemTempAlloc);
        DeferredShadingOutputs outputs;
        EXPECT_TRUE(Run(forward, outputs));
        ASSERT_EQ(forward.size(), m_Items.size());
        for (size_t i = 0; i < forward.size(); ++i)
            EXPECT_EQ(forward[i].nodeIndex, m_Items[i].nodeIndex) << "in the caller's order";
        EXPECT_EQ(outputs.baseTexture, nullptr);
        EXPECT_TRUE(m_Context.GetApplyPassStencil()) << "the passes' own stencil states apply again";
    }
    EXPECT_EQ(log.CountContaining("could not create its G-buffer"), 1u);
}

TEST_F(DeferredShadingTest, TheCameraEventsRunAroundTheGBufferTheReflectionsTheLightsAndTheFinalPassInOrder)
{
    InstallDeferredShader(kShaderFixtureTwoPass);
    BuiltinShaderSettings& reflections = m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections);
    reflections.mode = BuiltinShaderSettings::kModeDefault;
    reflections.shader.m_InstanceID = m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).shader.m_InstanceID;
    BeginCameraStack();
    // The tracing device knows no target size: its clears go to the device whatever the viewport.
    GpuCapabilities caps = GetGpuCapabilities();
    caps.clearsHonourViewport = true;
    m_Device->SetCaps(caps);
    // Each event's buffer clears to its own red, which the device's clears then show in order.
    const int32_t events[] = {9, 8, 7, 6, 22, 21, 5, 4};
    std::vector<RenderingCommandBuffer*> buffers;
    for (const int32_t event : events)
    {
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
        buffer->ClearRenderTarget(1, ColorRGBAf(float(event) / 100.0f, 0.0f, 0.0f, 1.0f), 0, 1.0f);
        ASSERT_TRUE(m_Camera->AddCommandBuffer(event, buffer));
        buffers.push_back(buffer);
    }
    m_Device->GetTrace().Clear();
    dynamic_array<RenderObjectData> forward(kMemTempAlloc);
    DeferredShadingOutputs outputs;

    EXPECT_TRUE(Run(forward, outputs));

    const std::vector<std::string> clears = m_Device->GetTrace().ArgumentsOf(8);
    ASSERT_FALSE(clears.empty());
    EXPECT_EQ(clears.front(), "7, {0 0 0 0}, 1, 0") << "the G-buffer's colours, depth and stencil first";
    std::vector<std::string> order;
    for (const std::string& clear : clears)
        for (const int32_t event : events)
            if (clear == "1, {" + FormatRed(event) + " 0 0 1}, 1, 0")
                order.push_back(std::to_string(event));
    EXPECT_EQ(order, (std::vector<std::string> {"4", "5", "21", "22", "6", "7", "8", "9"})) << m_Device->GetTrace().Format();
    EXPECT_NE(outputs.baseTexture, nullptr) << "the first G-buffer target";
    EXPECT_TRUE(forward.empty());
    EXPECT_TRUE(m_Context.GetApplyPassStencil());
    m_Camera->RemoveAllCommandBuffers();
    for (RenderingCommandBuffer* buffer : buffers)
        buffer->Release();
}

TEST_F(DeferredShadingTest, EachGBufferObjectWritesWhatKindOfObjectItIsIntoTheStencil)
{
    GpuCapabilities caps = GetGpuCapabilities();
    caps.hasDeferredRenderLoop = true;
    caps.clearsHonourViewport = true;
    m_Device->SetCaps(caps);
    Shader& lit = LoadShader(kShaderFixtureSampleLit);
    InstallDeferredShader(kShaderFixtureTwoPass);
    BeginCameraStack();
    Material& material = MakeMaterial(&lit);
    // Node 0 plain on layer 0; node 1 lightmapped on layer 4, which the light leaves unlit; node 2
    // beyond the shadow distance.
    const int32_t layers[] = {0, 4, 0};
    for (uint32_t i = 0; i < 3; ++i)
    {
        GiveNodeMaterial(i, material, layers[i]);
        m_Items[i].shader = &lit;
        m_Items[i].subShaderIndex = -1;
        m_Items[i].cameraDepth = i == 2 ? 50.0f : 2.0f;
        m_Items[i].sortingKey = i;
    }
    m_CullingOutput->m_RenderNodeQueue.GetNode(1).m_RendererData.m_LightmapIndex[0] = 3;
    m_Data->m_ShadowCullingParameters.m_ShadowDistance = 10.0f;
    VisibleLight light;
    light.m_CullingMask = ~0u & ~(1u << 4);
    m_Lights.m_Lights.push_back(light);

    dynamic_array<RenderObjectData> forward(kMemTempAlloc);
    DeferredShadingOutputs outputs;
    EXPECT_TRUE(Run(forward, outputs));

    EXPECT_TRUE(forward.empty());
    const std::vector<int32_t> expected = {128 | 64, 128 | 8, 128 | 64 | 32};
    EXPECT_EQ(static_cast<GBufferStencilDevice&>(*m_Device).m_GBufferReferences, expected);
    m_Lights.m_Lights.clear();
}
