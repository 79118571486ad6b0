// The "skybox" scene: six cameras clearing with the six-sided sky of their own Skybox component on
// GL core and Vulkan (validation layer on), direct and threaded: each cell shows the face of its
// camera's direction whole, although the sky lies beyond the cameras' far plane, and the cube in
// front of the +Z camera stays over the sky that is drawn after it. Each device's frame equals its
// raw reference (raw GL, or the harness's own Vulkan path), and that reference equals the CPU's
// picture, outside the pixels next to the cells' borders and the cube's outline.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
void ExpectSceneSkyboxRun(const GfxSceneRun& run, const char* statusLine)
{
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find(statusLine), std::string::npos) << run.Report();
    EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
    ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneFrameMatchesOutsideEdges(run));
    ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneImagesMatchOutsideEdges(run, "reference.png", "expected.png"));
}

TEST(GfxSceneSkybox, EachCameraShowsTheSkyFaceOfItsDirectionUnclippedBehindTheCubeInFrontOnGLAndVulkan)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    RunGfxSceneInEachThreading("skybox", "--device glcore --size 240x160", [&](const GfxSceneRun& run) {
        ExpectSceneSkyboxRun(run, "QueltGfxScene: status 0, 0 GL errors");
    });
    RunGfxSceneInEachThreading("skybox", "--device vulkan --size 240x160 --window 240x160", [&](const GfxSceneRun& run) {
        ExpectSceneSkyboxRun(run, "QueltGfxScene: status 0, 0 validation messages");
    });
}
} // namespace
