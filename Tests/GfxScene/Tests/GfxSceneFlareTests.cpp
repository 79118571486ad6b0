// The "flare" scene: a lens flare drawn by the camera's flare layer on GL core and Vulkan
// (validation layer on), direct and threaded: both flares are registered, the one in front fades
// fully in and the one behind the camera stays out, and the frame equals the harness's square at
// the light's viewport point outside the pixels next to its edge.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
void ExpectSceneFlareRun(const GfxSceneRun& run, const char* statusLine)
{
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find(statusLine), std::string::npos) << run.Report();
    EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
    EXPECT_NE(run.log.find("flare: fades 1 0\n"), std::string::npos) << run.Report();
    ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneFrameMatchesOutsideEdges(run));
}

TEST(GfxSceneFlare, TheFlareShowsAtItsLightsViewportPointAndNotForALightBehindTheCameraOnGLAndVulkan)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    RunGfxSceneInEachThreading("flare", "--device glcore --size 256x256", [&](const GfxSceneRun& run) {
        ExpectSceneFlareRun(run, "QueltGfxScene: status 0, 0 GL errors");
    });
    RunGfxSceneInEachThreading("flare", "--device vulkan --size 256x256 --window 256x256", [&](const GfxSceneRun& run) {
        ExpectSceneFlareRun(run, "QueltGfxScene: status 0, 0 validation messages");
    });
}
} // namespace
