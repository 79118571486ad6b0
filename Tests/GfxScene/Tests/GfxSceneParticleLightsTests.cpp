// The "particle-lights" scene: the ground and cube lit only by the point lights a particle system
// placed on its particles and the camera's light culling took, drawn by the forward path. On GL
// core in every threading it matches the harness's raw GL drawing of the scene's table, whose
// lights the harness works out from the particles itself, within 2 per channel outside the edge
// mask, and differs from the table without those lights; on Vulkan (validation layer on), direct
// and threaded, its frame equals the GL one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
void ExpectParticleLightsShow(const GfxSceneRun& run)
{
    EXPECT_EQ(GfxSceneLogLine(run.log, "particle-lights: "), "4 lights placed") << run.Report();
    ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneFrameMatchesOutsideEdges(run, 2));
    uint64_t compared = 0, differing = 0;
    std::string first;
    ASSERT_NO_FATAL_FAILURE(CountGfxSceneDifferencesOutsideEdges(run, "frame.png", "reference_unlit.png", 2, compared, differing, first));
    EXPECT_GT(differing, compared / 20) << "the particles' lights do not show";
}

TEST(GfxSceneParticleLights, TheParticlesLightsLightTheGroundAsTheHarnessWorksThemOut)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    ComparedImage glFrame;
    RunGfxSceneInEachThreading("particle-lights", "--device glcore --size 160x120", [&](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 GL errors"), std::string::npos) << run.Report();
        ASSERT_NO_FATAL_FAILURE(ExpectParticleLightsShow(run));
        if (glFrame.rgba.empty())
        {
            ASSERT_TRUE(run.ReadFrame(glFrame));
        }
    });
    ASSERT_FALSE(glFrame.rgba.empty());
    for (const char* threading : {"direct", "mt"})
    {
        SCOPED_TRACE(threading);
        const GfxSceneRun vulkan = RunGfxScene("particle-lights",
            std::string("--device vulkan --size 160x120 --window 160x120 --threading ") + threading);
        ASSERT_NO_FATAL_FAILURE(ExpectParticleLightsShow(vulkan));
        ASSERT_NO_FATAL_FAILURE(ExpectVulkanRunMatchesGLFrame(vulkan, glFrame));
    }
}
} // namespace
