// The "depthnormals" scene: the built-in depth-normals shader on a sloped quad under a non-uniform
// scale, on GL core in every threading against the raw GL reference (whose normal is computed on
// the CPU through the inverse transpose), and on Vulkan (validation layer on), direct and
// threaded, against the GL frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
TEST(GfxSceneDepthNormals, ANonUniformlyScaledQuadEncodesItsTrueNormalOnGLAndVulkan)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    const std::string logLine = "depthnormals: shader Hidden/Internal-DepthNormalsTexture, view normal 0.2182 0.4364 0.8729";

    ComparedImage glFrame;
    RunGfxSceneInEachThreading("depthnormals", "--device glcore --size 64x64", [&](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find(logLine), std::string::npos) << run.Report();
        const ImageCompareResult reference = run.Compare();
        EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
        if (glFrame.rgba.empty())
        {
            ASSERT_TRUE(run.ReadFrame(glFrame));
        }
    });
    ASSERT_FALSE(glFrame.rgba.empty());

    for (const char* threading : {"direct", "mt"})
    {
        SCOPED_TRACE(threading);
        const GfxSceneRun vulkan =
            RunGfxScene("depthnormals", std::string("--device vulkan --size 64x64 --window 64x64 --threading ") + threading);
        EXPECT_NE(vulkan.log.find(logLine), std::string::npos) << vulkan.Report();
        ASSERT_NO_FATAL_FAILURE(ExpectVulkanRunMatchesGLFrame(vulkan, glFrame));
    }
}
} // namespace
