// The "render-paths" scene on GL core in every threading: the camera's deferred shading frame
// (G-buffer, one pass per light, the final decode) against its forward frame of the same scene,
// within 1 per channel away from the silhouettes, both drawing the same pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
TEST(GfxSceneRenderPaths, TheDeferredShadingFrameEqualsTheForwardFrameOfTheSameScene)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    RunGfxSceneInEachThreading("render-paths", "--device glcore --size 96x64", [](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        const std::string forward = GfxSceneLogLine(run.log, "render-paths: path 1 drew ");
        const std::string deferred = GfxSceneLogLine(run.log, "render-paths: path 3 drew ");
        EXPECT_NE(forward, "(missing)") << run.Report();
        EXPECT_EQ(deferred, forward) << "the same pixels covered";
        ExpectGfxSceneFrameMatchesOutsideEdges(run, 1);
    });
}
} // namespace
