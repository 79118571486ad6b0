// The "blit" scene: a texture copied through a render texture with the built-in copy shader, a
// render texture left alone when blitted onto itself, the active target grabbed by a blit from no
// source, every pass of a three-pass material, the refused pass past its end and a depth render
// texture copied with the depth copy shader, on GL core and on
// Vulkan (validation layer on), direct and threaded; the GL frames equal the raw GL reference, and
// every Vulkan frame equals the GL one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
void ExpectBlitSceneLog(const GfxSceneRun& run)
{
    EXPECT_NE(run.log.find("blit: copy material shader Hidden/BlitCopy"), std::string::npos) << run.Report();
    EXPECT_NE(run.log.find("Invalid pass number (3) for Graphics.Blit (Material \"BlitSceneThreePass\" with 3 passes)"),
        std::string::npos)
        << run.Report();
}

TEST(GfxSceneBlit, CopiesGrabsAndMaterialPassesDrawTheSameOnGLAndVulkanInEveryThreading)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";

    ExpectGfxSceneOnGLAndVulkan("blit", "128x128", ExpectBlitSceneLog);
}
} // namespace
