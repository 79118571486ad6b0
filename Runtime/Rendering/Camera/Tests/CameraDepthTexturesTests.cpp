// The deferred paths' depth textures on the tracing device: which devices copy the depth buffer
// into "Deferred Depth", when the forward items' depth draws and what it leaves of the depth bias,
// and the combined depth-normals texture with and without its shader.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Rendering/Camera/CameraDepthTextures.h"
#include "Runtime/Rendering/Camera/CameraStackRenderState.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Camera/Tests/RenderManagerTestScope.h"
#include "Runtime/Rendering/Culling/SharedSceneData.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectData.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/Tests/RenderTextureTestFixture.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
// The trace knows device calls by number; these are the three the tests look up, through
// WasCalled, CountCalls and ArgumentsOf.
constexpr int32_t kSlotClear = 8;
constexpr int32_t kSlotResolveDepthSurface = 97;
constexpr int32_t kSlotSetGlobalDepthBias = 180;

// The functions under test are not handed the camera stack state: the fixture makes m_State the
// render manager's current one, and the tests then look there for the built-in textures that were
// created.
class DeferredDepthTexturesTest : public MaterialTestBase
{
protected:
    // Device() casts m_Device to this type without a check, so the two must change together.
    std::unique_ptr<TracingGfxDevice> MakeDevice() override { return std::make_unique<TargetKeepingGfxDevice>(); }
    void SetUp() override
    {
        MaterialTestBase::SetUp();
        CreateRenderSurfaceRegistry();
        CreateTempRenderTexturePool();
        // This is the size the "Deferred Depth" texture is expected to take, 64 by 32.
        SetRenderTargetScreenSizeOverride(64, 32);
        m_ManagerScope.Begin();
        m_State.Init();
        GetRenderManager()->SetCurrentStackState(&m_State);
        FillGlobalManagerTableTypes();
        m_Mapper = static_cast<ScriptMapper*>(CreateObjectOfType(ScriptMapper::GetClassTypeRecord()));
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerScriptMapper, m_Mapper));
    }
    // Runs after tests that never built loop data as well. Users go before what they use: loop
    // data before its culling output, temporary textures before their pool, and the pool before
    // the surface registry.
    void TearDown() override
    {
        ReleaseRenderLoopData(m_Loop);
        if (m_CullingOutput != nullptr)
            m_CullingOutput->Release();
        GetRenderManager()->SetCurrentStackState(nullptr);
        RenderTexture::SetActive(nullptr);
        m_State.ReleaseTemporaryTextures();
        GetTempRenderTexturePool()->DestroyAll();
        m_ManagerScope.End();
        ClearRenderTargetScreenSizeOverride();
        DestroyTempRenderTexturePool();
        DestroyRenderSurfaceRegistry();
        // The combine material is held outside the fixture, so it is taken back and destroyed here
        // rather than carried into the next test.
        DestroyObjectInstance(ForgetDepthNormalsCombineMaterial());
        // The table entry is cleared first, so that it does not point at a destroyed mapper.
        SetGlobalManagerByIndex(kGlobalManagerScriptMapper, nullptr);
        DestroyObjectInstance(m_Mapper);
        MaterialTestBase::TearDown();
    }

    /// The frame's render loop data over a culling output of `nodes` nodes, the first `receivers`
    /// of them receiving shadows.
    RenderLoopData& MakeLoopData(int32_t nodes, int32_t receivers)
    {
        // The output is built in place in memory from AllocateMemory, so it is given up through
        // Release() and not with delete. A second call overwrites m_CullingOutput, so the caller
        // must release the earlier one first.
        void* block = AllocateMemory(sizeof(SharedSceneData), alignof(SharedSceneData), kMemTempJobAlloc);
        m_CullingOutput = new (block) SharedSceneData();
        for (int32_t i = 0; i < nodes; ++i)
        {
            const int32_t index = m_CullingOutput->m_RenderNodeQueue.AddNode();
            uint8_t& flags = m_CullingOutput->m_RenderNodeQueue.GetNode(uint32_t(index)).m_RendererData.m_FlagsA;
            // The flag is cleared explicitly for the other nodes, whatever AddNode left there.
            // MakeLoopData(2, 1) sets it on node 0 and clears it on node 1.
            flags = i < receivers ? uint8_t(flags | kRendererReceiveShadows) : uint8_t(flags & ~kRendererReceiveShadows);
        }
        return *CreateRenderLoopData(m_Loop, nullptr, *m_CullingOutput);
    }
    static RenderObjectData Item(uint32_t node, Shader* shader)
    {
        RenderObjectData item;
        item.nodeIndex = node;
        item.shader = shader;
        return item;
    }
    TargetKeepingGfxDevice& Device() { return static_cast<TargetKeepingGfxDevice&>(*m_Device); }
    // Gives 0 when the global sheet holds no texture of that name.
    static TextureID GlobalTexture(const char* name)
    {
        int32_t id = -1;
        ResolvePropertyName(id, name);
        const ShaderTextureValue* value = GetGlobalShaderState().GetGlobalSheet().FindTexture(id);
        return value != nullptr ? value->textureID : 0;
    }

    RenderManagerTestScope m_ManagerScope;
    CameraStackRenderState m_State;
    ScriptMapper* m_Mapper = nullptr;
    RenderLoop m_Loop {kMemRenderer};
    SharedSceneData* m_CullingOutput = nullptr;
};
} // namespace

TEST_F(DeferredDepthTexturesTest, OnlyOpenGLCoreAndES3DevicesCopyTheDepthBufferIntoDeferredDepth)
{
    // The rows share m_State, so those that copy nothing must come first: once a copying row has
    // created the built-in texture, the check that it is still null would fail.
    const struct
    {
        GfxDeviceRenderer renderer;
        bool copies;
    } rows[] = {
        {kGfxRendererOpenGLES20, false},
        {kGfxRendererVulkan, false},
        {kGfxRendererNull, false},
        {kGfxRendererOpenGLCore, true},
        {kGfxRendererOpenGLES3x, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(int(row.renderer));
        // A new trace for each row keeps the count of resolves at one per copy.
        GfxCallTrace trace;
        TracingGfxDevice device(row.renderer, &trace);
        // The address is only compared, never dereferenced. Together with -7 it tells an output
        // left untouched from one written with null or zero.
        RenderTexture* sentinel = reinterpret_cast<RenderTexture*>(uintptr_t(0x10));
        RenderTexture* texture = sentinel;
        int32_t textureID = -7;
        bool created = false;
        CopyDepthToTexture(device, 2, texture, textureID, created);
        EXPECT_EQ(created, row.copies);
        if (!row.copies)
        {
            EXPECT_EQ(texture, sentinel);
            EXPECT_EQ(textureID, -7);
            EXPECT_FALSE(trace.WasCalled(kSlotResolveDepthSurface));
            EXPECT_EQ(m_State.GetBuiltinTexture(kBuiltinTextureDeferredDepth), nullptr) << "nothing created";
            continue;
        }
        ASSERT_NE(texture, sentinel);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture, m_State.GetBuiltinTexture(kBuiltinTextureDeferredDepth));
        EXPECT_EQ(std::string(texture->GetName()), "Deferred Depth");
        EXPECT_EQ(texture->GetWidth(), 64);
        EXPECT_EQ(texture->GetHeight(), 32);
        EXPECT_EQ(textureID, int32_t(texture->GetTextureID()));
        EXPECT_EQ(trace.CountCalls(kSlotResolveDepthSurface), 1);
    }
}

TEST_F(DeferredDepthTexturesTest, ForwardItemsWithoutAShadowReceivingCasterDrawNothingAndKeepTheDepthBias)
{
    // Each item meets one condition and misses the other: the item of node 0 receives shadows but
    // its shader has no caster pass, while the item of node 1 has the pass but does not receive
    // shadows.
    Shader& caster = LoadShader(kShaderFixtureShadowCaster);
    Shader& plain = LoadShader(kShaderFixtureColor);
    ASSERT_NE(caster.GetShaderWideShadowCasterPass(), nullptr);
    ASSERT_EQ(plain.GetShaderWideShadowCasterPass(), nullptr);
    // Node 0 receives shadows, node 1 does not.
    RenderLoopData& loop = MakeLoopData(2, 1);
    const RenderObjectData items[] = {Item(0, &plain), Item(1, &caster)};
    RenderSurface color {};
    RenderSurface depth {};
    // Values other than zero would reveal a reset to 0, 0. They are set before the trace is
    // cleared, so this call does not count as one made by the draw.
    m_Device->SetGlobalDepthBias(2.0f, 3.0f);
    const size_t setupsBefore = Device().m_Setups.size();
    m_Device->GetTrace().Clear();

    RenderForwardItemsDepth(loop, items, 2, &color, &depth, false, GetGlobalShaderState());
    // An empty list draws nothing even when every item is asked for.
    RenderForwardItemsDepth(loop, items, 0, &color, &depth, true, GetGlobalShaderState());

    EXPECT_EQ(Device().m_Setups.size(), setupsBefore) << "no target bound";
    EXPECT_FALSE(m_Device->GetTrace().WasCalled(kSlotSetGlobalDepthBias));
    float bias = 0.0f, slope = 0.0f;
    m_Device->GetGlobalDepthBias(bias, slope);
    EXPECT_EQ(bias, 2.0f);
    EXPECT_EQ(slope, 3.0f);
}

TEST_F(DeferredDepthTexturesTest, ForwardItemsDepthBindsTheGivenSurfacesWithADepthBiasOfOneThenZero)
{
    Shader& caster = LoadShader(kShaderFixtureShadowCaster);
    // The second row has no shadow receiver, so only drawAll can let its item through.
    const struct
    {
        const char* name;
        int32_t receivers;
        bool drawAll;
    } rows[] = {
        {"a shadow receiver with a caster pass", 1, false},
        {"every item when the camera asked for depth", 0, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Each row builds new loop data, so the previous row's is released first, and before the
        // culling output it was created over. The last row's is left to TearDown.
        ReleaseRenderLoopData(m_Loop);
        if (m_CullingOutput != nullptr)
            m_CullingOutput->Release();
        RenderLoopData& loop = MakeLoopData(1, row.receivers);
        const RenderObjectData items[] = {Item(0, &caster)};
        RenderTextureDescriptor desc;
        desc.width = 64;
        desc.height = 32;
        RenderTexture* target = GetTempRenderTexturePool()->GetTempBuffer(desc);
        ASSERT_TRUE(RenderTexture::EnsureCreated(target));
        // Cleared only after the target exists, so the first setup and the first bias call
        // recorded belong to the draw.
        m_Device->GetTrace().Clear();
        Device().m_Setups.clear();

        RenderForwardItemsDepth(loop, items, 1, target->GetColorSurface(), target->GetDepthSurface(), row.drawAll,
            GetGlobalShaderState());

        ASSERT_FALSE(Device().m_Setups.empty());
        // Colour is checked on the first setup and depth on the last, so the test does not fix how
        // many setups the draw makes.
        EXPECT_EQ(Device().m_Setups.front().color[0], target->GetColorSurface());
        EXPECT_EQ(Device().m_Setups.back().depth, target->GetDepthSurface());
        // Comparing the whole list also fixes the number and order of calls: a bias of 1 with
        // slope 0, then both back to 0, and no third call.
        EXPECT_EQ(m_Device->GetTrace().ArgumentsOf(kSlotSetGlobalDepthBias), (std::vector<std::string> {"1, 0", "0, 0"}));
        // The target stops being the active one before it returns to the pool.
        RenderTexture::SetActive(nullptr);
        GetTempRenderTexturePool()->ReleaseTempBuffer(target);
    }
}

TEST_F(DeferredDepthTexturesTest, WithoutTheCombineShaderThereIsNoDepthNormalsTextureAndNoGlobal)
{
    // The global values are compared with what they were before the call, so the test does not
    // depend on them starting out empty.
    const TextureID before = GlobalTexture("_CameraDepthNormalsTexture");
    const TextureID lastBefore = GlobalTexture("_LastCameraDepthNormalsTexture");
    m_Device->GetTrace().Clear();

    EXPECT_EQ(RenderDepthNormalsTexture(GetGlobalShaderState()), nullptr);

    EXPECT_EQ(m_State.GetBuiltinTexture(kBuiltinTextureCameraDepthNormals), nullptr);
    EXPECT_FALSE(m_Device->GetTrace().WasCalled(kSlotClear));
    EXPECT_EQ(GlobalTexture("_CameraDepthNormalsTexture"), before);
    EXPECT_EQ(GlobalTexture("_LastCameraDepthNormalsTexture"), lastBefore);
}

// Registering any loadable shader under the combine shader's name is enough for the texture to be
// made. The plain colour fixture is used, so the checks cover the texture, its first clear and the
// two globals, not the combined pixels.
TEST_F(DeferredDepthTexturesTest, TheCombinedDepthNormalsTextureIsClearedToTheEmptyEncodingAndPublished)
{
    Shader& shader = LoadShader(kShaderFixtureColor);
    m_Mapper->GetShaders().Add(shader.GetInstanceID(), core::string("Hidden/Internal-CombineDepthNormals"));
    m_Device->GetTrace().Clear();

    RenderTexture* texture = RenderDepthNormalsTexture(GetGlobalShaderState());

    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture, m_State.GetBuiltinTexture(kBuiltinTextureCameraDepthNormals));
    EXPECT_EQ(std::string(texture->GetName()), "Camera DepthNormals");
    const std::vector<std::string> clears = m_Device->GetTrace().ArgumentsOf(kSlotClear);
    ASSERT_FALSE(clears.empty());
    EXPECT_EQ(clears.front(), "1, {0.5 0.5 1 1}, 1, 0") << "colour only, to the encoding of a far, facing normal";
    // Both names must give the same texture after a single call; the "last" one does not lag a
    // frame behind.
    EXPECT_EQ(GlobalTexture("_CameraDepthNormalsTexture"), texture->GetTextureID());
    EXPECT_EQ(GlobalTexture("_LastCameraDepthNormalsTexture"), texture->GetTextureID());
}
