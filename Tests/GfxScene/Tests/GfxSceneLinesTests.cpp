// The "lines" scene: a line renderer's strip, built by a geometry job and drawn through its render
// node, on GL core and Vulkan (validation layer on), direct and threaded: the frame equals the
// harness's red-to-blue band outside the pixels next to its edge.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
void ExpectSceneLinesRun(const GfxSceneRun& run, const char* statusLine)
{
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find(statusLine), std::string::npos) << run.Report();
    EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
    ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneFrameMatchesOutsideEdges(run));
}

TEST(GfxSceneLines, ARedToBlueLineCoversItsBandWithTheInterpolatedColoursOnGLAndVulkan)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    RunGfxSceneInEachThreading("lines", "--device glcore --size 640x480", [&](const GfxSceneRun& run) {
        ExpectSceneLinesRun(run, "QueltGfxScene: status 0, 0 GL errors");
    });
    RunGfxSceneInEachThreading("lines", "--device vulkan --size 640x480 --window 640x480", [&](const GfxSceneRun& run) {
        ExpectSceneLinesRun(run, "QueltGfxScene: status 0, 0 validation messages");
    });
}
} // namespace
