// Which stored variant a compute shader uses on each device: the OpenGL family by renderer kind
// and device level (the exact level, else the highest lower level of the same ES or core range,
// the first of equals), other devices by renderer kind alone, and an empty variant appended when
// nothing fits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Rendering/Compute/Tests/ComputeShaderTestSupport.h"

namespace
{
struct ComputeVariantChoiceCase
{
    const char* what;
    GfxDeviceRenderer renderer;
    int32_t level;
    std::vector<std::pair<int32_t, int32_t>> stored;
    /// The stored variant expected, or -1 for an appended one.
    int32_t expected;
    /// The appended variant's level (renderer kind: the device's).
    int32_t appendedLevel = 0;
};
} // namespace

TEST_F(ComputeShaderTestFixture, TheVariantFollowsTheDeviceRendererAndLevel)
{
    const ComputeVariantChoiceCase cases[] = {
        {"core 4.1 takes 4.0 below it", kGfxRendererOpenGLCore, 8, {{17, 5}, {17, 7}, {17, 9}}, 1},
        {"only higher levels: an empty (17, 8)", kGfxRendererOpenGLCore, 8, {{17, 9}, {17, 10}}, -1, 8},
        {"the exact level wins over a lower one", kGfxRendererOpenGLCore, 8, {{17, 7}, {17, 8}, {17, 6}}, 1},
        {"equal levels: the first", kGfxRendererOpenGLCore, 9, {{17, 6}, {17, 6}}, 0},
        {"an ES level is no candidate on core", kGfxRendererOpenGLCore, 8, {{17, 3}}, -1, 8},
        {"another renderer's variant is never used", kGfxRendererOpenGLCore, 8, {{2, 8}, {21, 0}}, -1, 8},
        {"ES 3.1 takes ES 3.0 without (11, 3)", kGfxRendererOpenGLES3x, 3, {{11, 2}, {11, 5}}, 0},
        {"a core level is no candidate on ES", kGfxRendererOpenGLES3x, 3, {{11, 5}}, -1, 3},
        {"ES 2 by exact level", kGfxRendererOpenGLES20, 1, {{8, 1}}, 0},
        {"Vulkan takes its first variant whatever the level", kGfxRendererVulkan, 0, {{17, 8}, {21, 3}, {21, 0}}, 1},
        {"the null device appends level 0", kGfxRendererNull, 0, {{17, 8}}, -1, 0},
        {"no variants at all", kGfxRendererVulkan, 0, {}, -1, 0},
    };
    for (const ComputeVariantChoiceCase& test : cases)
    {
        SCOPED_TRACE(test.what);
        UseDevice(test.renderer, test.level);
        std::vector<ComputeShaderVariant> variants;
        for (const auto& [renderer, level] : test.stored)
            variants.push_back(MakeComputeTestVariant(renderer, level));
        ComputeShader& shader = MakeShader(variants);
        ComputeShaderVariant* chosen = &shader.GetCompatibleVariant();
        if (test.expected >= 0)
        {
            EXPECT_EQ(chosen, &shader.GetVariants()[size_t(test.expected)]);
            EXPECT_EQ(shader.GetVariants().size(), test.stored.size());
            continue;
        }
        ASSERT_EQ(shader.GetVariants().size(), test.stored.size() + 1);
        EXPECT_EQ(chosen, &shader.GetVariants().back());
        EXPECT_EQ(chosen->m_TargetRenderer, int32_t(test.renderer));
        EXPECT_EQ(chosen->m_TargetLevel, test.appendedLevel);
        EXPECT_TRUE(chosen->m_Kernels.empty());
        EXPECT_TRUE(chosen->m_ConstantBuffers.m_Buffers.empty());
        EXPECT_FALSE(chosen->m_ResourcesResolved);
        // Later calls find the appended variant by its exact match and add no other.
        EXPECT_EQ(&shader.GetCompatibleVariant(), &shader.GetVariants().back());
        EXPECT_EQ(shader.GetVariants().size(), test.stored.size() + 1);
    }
}

TEST_F(ComputeShaderTestFixture, WithoutAFittingVariantTheShaderHasNoKernels)
{
    UseDevice(kGfxRendererOpenGLCore, 8);
    ComputeShaderVariant high = MakeComputeTestVariant(17, 9);
    high.m_Kernels.push_back(MakeComputeTestKernel("Nope"));
    ComputeShader& shader = MakeLoadedShader({high, MakeComputeTestVariant(17, 10)});
    EXPECT_EQ(shader.GetKernelCount(), 0);
    EXPECT_EQ(m_Device->m_LivePrograms, 0) << "no program is built from a variant that was not chosen";
    EXPECT_EQ(shader.FindKernel(PropertyNameToId("Nope")), -1);
    EXPECT_TRUE(m_Log.Contains("Kernel 'Nope' not found"));
    EXPECT_FALSE(shader.HasKernel(PropertyNameToId("Nope")));
    uint32_t x = 7, y = 7, z = 7;
    EXPECT_FALSE(shader.GetKernelThreadGroupSizes(0, x, y, z));
    EXPECT_EQ(x + y + z, 21u) << "the outputs are left alone";
}

TEST_F(ComputeShaderTestFixture, TheChoiceIsMadeAgainForTheCurrentDevice)
{
    ComputeShader& shader = MakeShader({MakeComputeTestVariant(17, 8), MakeComputeTestVariant(21, 0)});
    UseDevice(kGfxRendererOpenGLCore, 8);
    EXPECT_EQ(&shader.GetCompatibleVariant(), &shader.GetVariants()[0]);
    UseDevice(kGfxRendererVulkan, 0);
    EXPECT_EQ(&shader.GetCompatibleVariant(), &shader.GetVariants()[1]);
    EXPECT_EQ(shader.GetVariants().size(), 2u);
}
