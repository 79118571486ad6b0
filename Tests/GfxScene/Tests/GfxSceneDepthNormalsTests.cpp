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

    ExpectGfxSceneOnGLAndVulkan("depthnormals", "64x64", [&logLine](const GfxSceneRun& run) {
        EXPECT_NE(run.log.find(logLine), std::string::npos) << run.Report();
    });
}
} // namespace
