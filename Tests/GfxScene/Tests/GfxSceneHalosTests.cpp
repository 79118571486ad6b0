// The "halos" scene: seventy halos drawn by the halo renderer on GL core and Vulkan (validation
// layer on), direct and threaded: every halo joins the list, the frame's only draw is theirs, the
// frame equals the device's raw reference of the squares (raw GL, or the harness's own Vulkan
// path), and that reference equals the CPU's squares, outside the pixels next to their edges.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
void ExpectSceneHalosRun(const GfxSceneRun& run, const char* statusLine)
{
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find(statusLine), std::string::npos) << run.Report();
    EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
    EXPECT_NE(run.log.find("halos: 70 halos, 1 draws\n"), std::string::npos) << run.Report();
    ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneFrameMatchesOutsideEdges(run));
    ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneImagesMatchOutsideEdges(run, "reference.png", "expected.png"));
}

TEST(GfxSceneHalos, SeventyHalosAreOneDrawOfSquaresInTheirColoursOnGLAndVulkan)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    RunGfxSceneInEachThreading("halos", "--device glcore --size 256x256", [&](const GfxSceneRun& run) {
        ExpectSceneHalosRun(run, "QueltGfxScene: status 0, 0 GL errors");
    });
    RunGfxSceneInEachThreading("halos", "--device vulkan --size 256x256 --window 256x256", [&](const GfxSceneRun& run) {
        ExpectSceneHalosRun(run, "QueltGfxScene: status 0, 0 validation messages");
    });
}
} // namespace
