// The "screenspaceshadows" scene: a two-cascade shadow map collected into the screen-space shadow
// texture by the built-in collector on GL core (depth -1..1) and Vulkan (reversed depth, validation
// layer on), direct and threaded: the hard collection through the far-plane rays and the soft one
// through a script projection's inverse equal the harness's own evaluation of the same depth
// texture and map, pixel by pixel, away from texel edges and splits; each collection hands back a
// camera-sized "Screenspace ShadowMap" and returns its shadow map to the pool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
void ExpectSceneScreenSpaceShadowsRun(const GfxSceneRun& run, const char* statusLine)
{
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find(statusLine), std::string::npos) << run.Report();
    EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
    EXPECT_NE(run.log.find("screenspaceshadows: collected 64x64 \"Screenspace ShadowMap\""), std::string::npos) << run.Report();
    // The two collected textures; both shadow maps went back to the pool.
    EXPECT_NE(run.log.find("screenspaceshadows: 2 textures in use after the collections"), std::string::npos) << run.Report();
    ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneFrameMatchesOutsideEdges(run));
}

TEST(GfxSceneScreenSpaceShadows, TheCollectedShadowsEqualTheEvaluatedMapOnGLAndVulkan)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    RunGfxSceneInEachThreading("screenspaceshadows", "--device glcore --size 64x64", [&](const GfxSceneRun& run) {
        ExpectSceneScreenSpaceShadowsRun(run, "QueltGfxScene: status 0, 0 GL errors");
    });
    RunGfxSceneInEachThreading("screenspaceshadows", "--device vulkan --size 64x64 --window 64x64", [&](const GfxSceneRun& run) {
        ExpectSceneScreenSpaceShadowsRun(run, "QueltGfxScene: status 0, 0 validation messages");
    });
}
} // namespace
