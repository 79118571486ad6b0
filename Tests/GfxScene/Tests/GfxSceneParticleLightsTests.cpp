// The "particle-lights" scene on GL core in every threading: the ground and cube lit only by the
// point lights a particle system placed on its particles and the camera's light culling took,
// drawn by the forward path, against the harness's raw GL drawing of the scene's table with the
// lights it works out from the particles itself, within 2 per channel outside the edge mask; the
// frame differs from the table without those lights.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
TEST(GfxSceneParticleLights, TheParticlesLightsLightTheGroundAsTheHarnessWorksThemOut)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    RunGfxSceneInEachThreading("particle-lights", "--device glcore --size 160x120", [&](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 GL errors"), std::string::npos) << run.Report();
        EXPECT_EQ(GfxSceneLogLine(run.log, "particle-lights: "), "4 lights placed") << run.Report();
        ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneFrameMatchesOutsideEdges(run, 2));
        uint64_t compared = 0, differing = 0;
        std::string first;
        ASSERT_NO_FATAL_FAILURE(CountGfxSceneDifferencesOutsideEdges(run, "frame.png", "reference_unlit.png", 2, compared, differing, first));
        EXPECT_GT(differing, compared / 20) << "the particles' lights do not show";
    });
}
} // namespace
