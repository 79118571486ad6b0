// The "projector" scene: an orthographic projector that ignores layer 8 draws the five row cubes
// inside its frustum again with its red material, before the transparent queue, on GL core and
// Vulkan (validation layer on), direct and threaded; the frame equals the harness's own
// projection of the cubes, with the cubes outside the frustum, the ignored cube and the
// transparent cube in their own colours.
#include <gtest/gtest.h>

#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

TEST(GfxSceneProjector, FiveCubesInsideTheFrustumAreTintedOnGLAndVulkan)
{
    ExpectGfxSceneOnGLAndVulkan("projector", "256x256", [&](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        // A geometry-queue material keys the projector after the opaque queues.
        EXPECT_NE(run.log.find("projector: key 2501, 1 projector(s) registered"), std::string::npos) << run.Report();
        EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
        EXPECT_TRUE(run.log.find("0 validation messages") != std::string::npos || run.log.find("0 GL errors") != std::string::npos)
            << run.Report();
    });
}
