// The stencil volume pass: the stencil-write material's pass applied, then the volume's blend,
// raster, depth and stencil states with the reference a | b, as the device receives them.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/Rendering/RenderLoops/StencilVolumePass.h"
#include "Runtime/Rendering/RenderLoops/Tests/StencilStateTestFixture.h"

using StencilVolumePassTest = StencilStateTest;

// Each row sets up the pass on the same recording device, so the checks read the states its own
// call set last.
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
        // Stops the test before the null pointer would be dereferenced below.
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
            // Operation 5 inverts, and the write mask confines that to the volume's bit. A surface
            // inside the volume fails only the back face, so 192 becomes 208. A surface in front
            // of it fails both faces, and the second flip restores 192.
            EXPECT_EQ(face->depthFailOperation, 5);
        }
        EXPECT_EQ(Device().m_StencilRef, row.reference);
    }

    // The states checked from here on are those left by the last row.
    const GfxBlendState& blend = Device().m_Blend->sourceState;
    for (int32_t target = 0; target < 8; ++target)
    {
        SCOPED_TRACE(target);
        // Target 0 masked out means the volume writes no colour there.
        EXPECT_EQ(blend.renderTarget[target].writeMask, target == 0 ? 0 : 15);
        EXPECT_EQ(blend.renderTarget[target].sourceBlend, 1);
        EXPECT_EQ(blend.renderTarget[target].destinationBlend, 0);
        EXPECT_EQ(blend.renderTarget[target].sourceBlendAlpha, 1);
        EXPECT_EQ(blend.renderTarget[target].destinationBlendAlpha, 0);
    }
    EXPECT_EQ(blend.flags, 0u);
    const GfxRasterState& raster = Device().m_Raster->sourceState;
    // Culling stays off because the mark depends on both faces being tested.
    EXPECT_EQ(raster.cullMode, 0);
    EXPECT_EQ(raster.depthBias, 0);
    EXPECT_EQ(raster.slopeScaledDepthBias, 0.0f);
    EXPECT_TRUE(raster.depthClip);
    const GfxDepthState& depth = Device().m_Depth->sourceState;
    EXPECT_FALSE(depth.depthWrite);
    EXPECT_EQ(depth.depthFunction, 4);
}
