// The stencil volume pass: the stencil-write material's pass applied, then the volume's blend,
// raster, depth and stencil states with the reference a | b, as the device receives them.
#include <gtest/gtest.h>

#include <memory>

#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Rendering/Materials/DefaultMaterials.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/RenderLoops/StencilVolumePass.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
/// Keeps the last state of each kind set and the stencil reference.
class StencilVolumeTestDevice : public TracingGfxDevice
{
public:
    StencilVolumeTestDevice() : TracingGfxDevice(kGfxRendererOpenGLCore) {}
    void SetBlendState(const DeviceBlendState* state) override
    {
        m_Blend = state;
        TracingGfxDevice::SetBlendState(state);
    }
    void SetRasterState(const DeviceRasterState* state) override
    {
        m_Raster = state;
        TracingGfxDevice::SetRasterState(state);
    }
    void SetDepthState(const DeviceDepthState* state) override
    {
        m_Depth = state;
        TracingGfxDevice::SetDepthState(state);
    }
    void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) override
    {
        m_Stencil = state;
        m_StencilRef = stencilRef;
        TracingGfxDevice::SetStencilState(state, stencilRef);
    }

    const DeviceBlendState* m_Blend = nullptr;
    const DeviceRasterState* m_Raster = nullptr;
    const DeviceDepthState* m_Depth = nullptr;
    const DeviceStencilState* m_Stencil = nullptr;
    int32_t m_StencilRef = -1;
};

class StencilVolumePassTest : public MaterialTestBase
{
protected:
    std::unique_ptr<TracingGfxDevice> MakeDevice() override { return std::make_unique<StencilVolumeTestDevice>(); }
    void SetUp() override
    {
        MaterialTestBase::SetUp();
        Shader& shader = LoadShader(kShaderFixtureColor);
        FillGlobalManagerTableTypes();
        m_Mapper = static_cast<ScriptMapper*>(CreateObjectOfType(ScriptMapper::GetClassTypeRecord()));
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerScriptMapper, m_Mapper));
        m_Mapper->GetShaders().Add(shader.GetInstanceID(), core::string("Hidden/Internal-StencilWrite"));
    }
    void TearDown() override
    {
        Material* material = GetStencilWriteMaterial();
        ForgetDefaultMaterials();
        DestroyObjectInstance(material);
        SetGlobalManagerByIndex(kGlobalManagerScriptMapper, nullptr);
        DestroyObjectInstance(m_Mapper);
        MaterialTestBase::TearDown();
    }
    StencilVolumeTestDevice& Device() { return static_cast<StencilVolumeTestDevice&>(*m_Device); }

    ScriptMapper* m_Mapper = nullptr;
    GlobalShaderState m_Context {GlobalShaderState::WorkingCopy {}};
};
} // namespace

TEST_F(StencilVolumePassTest, TheVolumeMarksBitFourWhereItsDepthTestFailsWithReferenceAOrB)
{
    const struct
    {
        uint8_t a;
        uint8_t b;
        int32_t compare;
        int32_t reference;
    } rows[] = {
        {0, 3, 8, 3},  // a = 0: always, reference b
        {4, 1, 6, 5},  // not equal, reference 4 | 1
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(int(row.a));
        const uint32_t channels = SetupStencilVolumePass(Device(), m_Context, row.a, row.b);
        EXPECT_NE(channels, kShaderStateNoProgramMask) << "the stencil-write pass applied";
        ASSERT_NE(Device().m_Stencil, nullptr);
        const GfxStencilState& stencil = Device().m_Stencil->sourceState;
        EXPECT_TRUE(stencil.stencilEnable);
        EXPECT_EQ(stencil.readMask, 255);
        EXPECT_EQ(stencil.writeMask, kStencilVolumeBit);
        for (const GfxStencilFaceState* face : {&stencil.front, &stencil.back})
        {
            EXPECT_EQ(face->compareFunction, row.compare);
            EXPECT_EQ(face->passOperation, 0);
            EXPECT_EQ(face->failOperation, 0);
            EXPECT_EQ(face->depthFailOperation, 5);
        }
        EXPECT_EQ(Device().m_StencilRef, row.reference);
    }

    const GfxBlendState& blend = Device().m_Blend->sourceState;
    for (int32_t target = 0; target < 8; ++target)
    {
        SCOPED_TRACE(target);
        EXPECT_EQ(blend.renderTarget[target].writeMask, target == 0 ? 0 : 15);
        EXPECT_EQ(blend.renderTarget[target].sourceBlend, 1);
        EXPECT_EQ(blend.renderTarget[target].destinationBlend, 0);
        EXPECT_EQ(blend.renderTarget[target].sourceBlendAlpha, 1);
        EXPECT_EQ(blend.renderTarget[target].destinationBlendAlpha, 0);
    }
    EXPECT_EQ(blend.flags, 0u);
    const GfxRasterState& raster = Device().m_Raster->sourceState;
    EXPECT_EQ(raster.cullMode, 0);
    EXPECT_EQ(raster.depthBias, 0);
    EXPECT_EQ(raster.slopeScaledDepthBias, 0.0f);
    EXPECT_TRUE(raster.depthClip);
    const GfxDepthState& depth = Device().m_Depth->sourceState;
    EXPECT_FALSE(depth.depthWrite);
    EXPECT_EQ(depth.depthFunction, 4);
}
