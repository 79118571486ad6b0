// The "srp-shadows" scene: a ground and a cube under a shadowed directional light, rendered by the
// managed test pipeline (its shadow map drawn by DrawShadows into a depth texture its command
// buffer set up, the ground compared against it through the matrices the culling results gave),
// on GL core and Vulkan (validation layer on), direct and threaded, with the job system at 0 and 7
// workers. At least 99.5% of the ground pixels away from every outline of the harness's ray-test
// answer show the light lit or shadowed as the answer says, with enough of each that a missing,
// moved or misprojected shadow cannot pass; each threaded frame equals the direct one. The test
// pipeline's two culling mistakes are reported once each.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
constexpr double kSrpShadowsAgreement = 0.995;
constexpr uint64_t kSrpShadowsLeastPixelsEachWay = 500;

void ExpectSrpShadowsGround(const GfxSceneRun& run)
{
    ComparedImage frame, reference, edges;
    ASSERT_NO_FATAL_FAILURE(ReadGfxSceneImagesAndEdges(run, "frame.png", "reference.png", frame, reference, edges));
    uint64_t compared = 0, agreeing = 0, lit = 0;
    for (uint32_t y = 0; y < frame.height; ++y)
        for (uint32_t x = 0; x < frame.width; ++x)
        {
            if (edges.Pixel(x, y)[0] != 0)
                continue;
            // Lit ground is 0.8 red, shadowed ground black: the middle tells them apart.
            const bool expected = reference.Pixel(x, y)[0] > 102;
            ++compared;
            lit += expected ? 1 : 0;
            agreeing += (frame.Pixel(x, y)[0] > 102) == expected ? 1 : 0;
        }
    EXPECT_GE(lit, kSrpShadowsLeastPixelsEachWay);
    EXPECT_GE(compared - lit, kSrpShadowsLeastPixelsEachWay);
    EXPECT_GE(double(agreeing), kSrpShadowsAgreement * double(compared)) << agreeing << " of " << compared << " ground pixels agree";
}

void ExpectSrpShadowsRun(const GfxSceneRun& run, const std::string& workerLine, const char* statusLine)
{
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find(statusLine), std::string::npos) << run.Report();
    EXPECT_NE(run.log.find(workerLine), std::string::npos) << run.Report();
    EXPECT_NE(run.log.find("srp-shadows: the pipeline rendered 1 camera in 1 frame, 1 shadow map"), std::string::npos) << run.Report();
    for (const std::string mistake : {"Culling parameters has no valid culling planes", "Light index must be a valid shadow casting light"})
    {
        const size_t first = run.log.find(mistake);
        EXPECT_NE(first, std::string::npos) << mistake << "\n" << run.Report();
        EXPECT_EQ(run.log.find(mistake, first + 1), std::string::npos) << mistake << "\n" << run.Report();
    }
    EXPECT_EQ(run.log.find("No valid shadow casters"), std::string::npos) << run.Report();
    EXPECT_EQ(run.log.find("Unable to use Blit"), std::string::npos) << run.Report();
    EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
    ASSERT_NO_FATAL_FAILURE(ExpectSrpShadowsGround(run));
}

TEST(GfxSceneSrpShadows, AManagedPipelineShadowsTheGroundThroughItsOwnShadowMapOnGLAndVulkan)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    for (const int workers : {0, 7})
    {
        SCOPED_TRACE(std::to_string(workers) + " job workers");
        const std::string jobs = " --job-workers " + std::to_string(workers);
        const std::string workerLine = "srp-shadows: " + std::to_string(workers) + " job workers";
        RunGfxSceneInEachThreading("srp-shadows", "--device glcore --size 256x256" + jobs,
            [&](const GfxSceneRun& run) { ExpectSrpShadowsRun(run, workerLine, "QueltGfxScene: status 0, 0 GL errors"); });
        RunGfxSceneInEachThreading("srp-shadows", "--device vulkan --size 256x256 --window 256x256" + jobs,
            [&](const GfxSceneRun& run) { ExpectSrpShadowsRun(run, workerLine, "QueltGfxScene: status 0, 0 validation messages"); });
    }
}
} // namespace
