// The "grab-pass" scene: a named grab copied once and reused after the target changed, an
// unnamed grab of the changed target, shown and blitted on into a render texture, a grab region
// at negative x keeping the shrunken width and no grab without a rendering camera, on GL core and
// on Vulkan (validation layer on), direct and threaded; the GL frames equal the raw GL reference,
// and every Vulkan frame equals the GL one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
void ExpectGrabPassSceneLog(const GfxSceneRun& run)
{
    for (const char* line : {"grab-pass: named reused yes", "grab-pass: pool textures made 2",
             "grab-pass: without a camera the unnamed texture stays yes"})
        EXPECT_NE(run.log.find(line), std::string::npos) << line << "\n" << run.Report();
}

TEST(GfxSceneGrabPass, NamedAndUnnamedGrabsAndAClippedRegionDrawTheSameOnGLAndVulkanInEveryThreading)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";

    ExpectGfxSceneOnGLAndVulkan("grab-pass", "128x128", ExpectGrabPassSceneLog);
}
} // namespace
