// The device level a compute shader chooses its variant by, as the GL device really reports it:
// a core context leaves the ES level at 0 and gives its level in the context level, an ES context
// gives its level in both.
#include <gtest/gtest.h>

#include "Runtime/Rendering/Compute/Tests/ComputeShaderTestSupport.h"

TEST_F(ComputeShaderTestFixture, AGLContextsOwnLevelChoosesTheVariant)
{
    const struct
    {
        const char* what;
        GfxDeviceRenderer renderer;
        int32_t esLevel;
        int32_t contextLevel;
        size_t expected;
    } cases[] = {
        {"core 4.1 (no ES level) takes 4.0 below it", kGfxRendererOpenGLCore, 0, 8, 1},
        {"core 4.5 takes its exact level", kGfxRendererOpenGLCore, 0, 12, 2},
        {"ES 3.1 takes ES 3.0", kGfxRendererOpenGLES3x, 3, 3, 3},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.what);
        UseDevice(entry.renderer, entry.esLevel);
        GetGpuCapabilities().gles.contextLevel = entry.contextLevel;
        ComputeShader& shader = MakeShader({MakeComputeTestVariant(17, 5), MakeComputeTestVariant(17, 7),
            MakeComputeTestVariant(17, 12), MakeComputeTestVariant(11, 2)});
        EXPECT_EQ(&shader.GetCompatibleVariant(), &shader.GetVariants()[entry.expected]);
        EXPECT_EQ(shader.GetVariants().size(), 4u) << "nothing appended";
    }
}
