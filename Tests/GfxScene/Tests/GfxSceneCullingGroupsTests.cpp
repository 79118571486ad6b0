// The "culling-groups" scene: a culling group culled with its camera on GL core and Vulkan
// (validation layer on), direct and threaded. In each of the two passes the engine delivers two
// calls, and the events of both equal what the harness's own plane and band test predicts, with
// something to report in each pass; the frame, cubes coloured by their reported state, equals the
// harness's picture outside the pixels next to a projected edge.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
void ExpectSceneCullingGroupsRun(const GfxSceneRun& run, const char* statusLine)
{
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find(statusLine), std::string::npos) << run.Report();
    EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
    for (const char* pass : {"0", "1"})
    {
        SCOPED_TRACE(pass);
        const std::string head = std::string("culling-groups: pass ") + pass;
        EXPECT_EQ(GfxSceneLogLine(run.log, head + " delivered "), "2 calls") << run.Report();
        const std::string events = GfxSceneLogLine(run.log, head + " events ");
        EXPECT_EQ(events, GfxSceneLogLine(run.log, head + " harness ")) << run.Report();
        EXPECT_NE(events, "[] []") << "the pass is meant to change states";
    }
    // The second pass turns one sphere visible and one invisible: each goes out in its own call.
    const std::string second = GfxSceneLogLine(run.log, "culling-groups: pass 1 events ");
    EXPECT_NE(second.find("3:2:128"), std::string::npos) << second;
    EXPECT_NE(second.find("4:128:2"), std::string::npos) << second;
    EXPECT_LT(second.find("3:2:128"), second.find("] ["));
    EXPECT_GT(second.find("4:128:2"), second.find("] ["));
    ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneFrameMatchesOutsideEdges(run));
}

TEST(GfxSceneCullingGroups, EventsAndColouredCubesMatchTheHarnessPlaneAndBandTestOnGLAndVulkan)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    RunGfxSceneInEachThreading("culling-groups", "--device glcore --size 256x256", [&](const GfxSceneRun& run) {
        ExpectSceneCullingGroupsRun(run, "QueltGfxScene: status 0, 0 GL errors");
    });
    RunGfxSceneInEachThreading("culling-groups", "--device vulkan --size 256x256 --window 256x256", [&](const GfxSceneRun& run) {
        ExpectSceneCullingGroupsRun(run, "QueltGfxScene: status 0, 0 validation messages");
    });
}
} // namespace
