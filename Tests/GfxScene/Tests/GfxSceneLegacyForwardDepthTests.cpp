// The "legacy-forward-depth" scene: a cube the legacy deferred path hands to the forward loop is in
// the camera's "_CameraDepthTexture" at the depth its base pass gives it when it has one (within
// 1e-5), and, on GL, at the depth glReadPixels reads from the camera target after the frame; on
// GL direct and single-threaded, on Vulkan (validation layer on) direct and threaded.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
// Enough of the view that a depth texture without the forward cube cannot pass for one with it.
constexpr unsigned long kForwardDepthCubeTexelsAtLeast = 200;

/// "D of N texels differ by more than T, largest L" after `prefix` in the run's log: D must be 0.
void ExpectNoDepthDifference(const GfxSceneRun& run, const std::string& prefix)
{
    const std::string line = GfxSceneLogLine(run.log, prefix);
    unsigned long differing = 1, count = 0;
    double tolerance = 0.0, largest = 1.0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lu of %lu texels differ by more than %lf, largest %lf", &differing, &count, &tolerance,
                  &largest),
        4)
        << run.Report();
    EXPECT_EQ(differing, 0ul) << line;
    EXPECT_EQ(count, 64ul * 64ul) << line;
}

TEST(GfxSceneLegacyForwardDepth, AForwardDrawnCubeIsInTheDepthTextureAtItsOwnDepth)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    for (const char* options : {"--device glcore --threading direct", "--device glcore --threading st",
             "--device vulkan --threading direct", "--device vulkan --threading mt"})
    {
        SCOPED_TRACE(options);
        const bool vulkan = std::string(options).find("vulkan") != std::string::npos;
        const GfxSceneRun run = RunGfxScene("legacy-forward-depth", options);
        ASSERT_EQ(run.status, 0) << run.Report();
        if (vulkan)
        {
            EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << run.Report();
        }
        unsigned long covered = 0;
        ASSERT_EQ(std::sscanf(GfxSceneLogLine(run.log, "legacy-forward-depth: the cube covers ").c_str(), "%lu", &covered), 1)
            << run.Report();
        EXPECT_GE(covered, kForwardDepthCubeTexelsAtLeast);
        ASSERT_NO_FATAL_FAILURE(ExpectNoDepthDifference(run, "forward against base-pass depth: "));
        if (!vulkan)
        {
            ASSERT_NO_FATAL_FAILURE(ExpectNoDepthDifference(run, "legacy-forward-depth: against the target's depth: "));
        }
        if (!::testing::Test::HasFailure())
            RemoveGfxSceneRun(run);
    }
}
} // namespace
