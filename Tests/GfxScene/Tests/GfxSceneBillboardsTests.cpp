// The "billboards" scene: 100 billboard renderers of one asset, their render nodes drawn by the
// render batcher as one run and by the billboard drawing as one group, on GL core and Vulkan
// (validation layer on), direct and threaded: one device call draws them all, and the frame equals
// the harness's own picture of the quads (from the asset's vertices and size, the billboards'
// transforms and the camera's tangent) within 1 outside the pixels next to their edges.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

TEST(GfxSceneBillboards, AHundredBillboardsTakeOneDrawAndMatchTheHarnessPictureOnGLAndVulkan)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    struct Device
    {
        const char* arguments;
        const char* statusLine;
    };
    const Device devices[] = {
        {"--device glcore --size 640x480", "QueltGfxScene: status 0, 0 GL errors"},
        {"--device vulkan --size 640x480 --window 640x480", "QueltGfxScene: status 0, 0 validation messages"},
    };
    for (const Device& device : devices)
    {
        SCOPED_TRACE(device.arguments);
        RunGfxSceneInEachThreading("billboards", device.arguments, [&](const GfxSceneRun& run) {
            ASSERT_EQ(run.status, 0) << run.Report();
            EXPECT_NE(run.log.find(device.statusLine), std::string::npos) << run.Report();
            EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
            EXPECT_EQ(GfxSceneLogLine(run.log, "billboards: stats "), "draw calls 1") << run.Report();
            ExpectGfxSceneFrameMatchesOutsideEdges(run);
        });
    }
}
