// The "lines" scene: two line renderers' strips (24- and 52-byte vertices) built by the camera's
// one geometry batch and drawn through their render nodes, on GL core and Vulkan (validation
// layer on), direct and threaded: they share the batch's chunk, the second starting at the first's
// end rounded up to a multiple of 52; a trail follows an object moved for one second; and the
// frame equals the harness's red-to-blue, green and yellow bands outside the pixels next to their
// edges.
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
    // 4 vertices of 24 bytes, then 96 rounded up to 104.
    EXPECT_NE(run.log.find("lines: offsets 0 104, one chunk 1\n"), std::string::npos) << run.Report();
    // One second of points ten times a second, the first still live at exactly its lifetime.
    EXPECT_NE(run.log.find("lines: trail 11 points\n"), std::string::npos) << run.Report();
    ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneFrameMatchesOutsideEdges(run));
}

TEST(GfxSceneLines, LinesOfBothStridesShareTheBatchAndATrailFollowsItsObjectOnGLAndVulkan)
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
