// The "terrain-patch" scene: a 129² terrain drawn by the terrain patch renderer, through the
// camera's culling and the render loop, on GL core and Vulkan (validation layer on), direct and
// threaded. With every patch at level 0 the frame equals the harness's own picture of the rays
// through the pixels meeting the stored samples' surface within 1 outside the one-pixel band at
// the outlines, and on GL the raw GL draw of the same triangles within 1 everywhere; at the
// default pixel error (GL) no pixel inside the terrain shows the background through a crack.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

TEST(GfxSceneTerrainPatch, EveryPatchAtLevelZeroMatchesTheRayCastSurfaceAndTheLODFrameHasNoCracks)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    struct Device
    {
        const char* arguments;
        const char* statusLine;
        /// The default pixel error's crack frame and the raw GL reference.
        bool glChecks;
    };
    const Device devices[] = {
        {"--device glcore --size 320x240", "QueltGfxScene: status 0, 0 GL errors", true},
        {"--device vulkan --size 320x240 --window 320x240", "QueltGfxScene: status 0, 0 validation messages", false},
    };
    for (const Device& device : devices)
    {
        SCOPED_TRACE(device.arguments);
        RunGfxSceneInEachThreading("terrain-patch", device.arguments, [&](const GfxSceneRun& run) {
            ASSERT_EQ(run.status, 0) << run.Report();
            EXPECT_NE(run.log.find(device.statusLine), std::string::npos) << run.Report();
            EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
            EXPECT_EQ(GfxSceneLogLine(run.log, "terrain-patch: fine patches per level "), "64 0 0 0") << run.Report();
            if (device.glChecks)
            {
                EXPECT_EQ(GfxSceneLogLine(run.log, "terrain-patch: raw GL reference differing pixels "), "0")
                    << run.Report();
                // Levels 1 and 2 side by side: their borders are stitched.
                EXPECT_EQ(GfxSceneLogLine(run.log, "terrain-patch: default pixel error patches per level "), "0 8 2 0")
                    << run.Report();
                EXPECT_EQ(GfxSceneLogLine(run.log, "terrain-patch: crack pixels "), "0") << run.Report();
            }
            ExpectGfxSceneFrameMatchesOutsideEdges(run);
        });
    }
}
