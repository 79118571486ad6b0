// The "sprites" scene: sprite renderers of a quadrant texture (plain, flipped, tinted, tiled, sliced) and
// 1000 small copies, their render nodes handed by the render batcher to the sprite nodes' batched
// callback as one run and joined into dynamic batches, and a sprite mask with a renderer visible
// inside it and one visible outside it, on GL core and Vulkan (validation layer on), direct and
// threaded: the frame equals the harness's own picture of the texels each pixel selects exactly
// (every edge lies on a pixel boundary), all 1005 unmasked sprites take one device draw, and the
// mask's two stencil draws and the two masked renderers one each.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

TEST(GfxSceneSprites, SpritesJoinOneDrawAndMatchTheHarnessPictureExactlyOnGLAndVulkan)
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
        RunGfxSceneInEachThreading("sprites", device.arguments, [&](const GfxSceneRun& run) {
            ASSERT_EQ(run.status, 0) << run.Report();
            EXPECT_NE(run.log.find(device.statusLine), std::string::npos) << run.Report();
            EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
            EXPECT_EQ(GfxSceneLogLine(run.log, "sprites: nodes "), "1007 masks 1") << run.Report();
            EXPECT_EQ(GfxSceneLogLine(run.log, "sprites: stats draw calls ").substr(0, 10), "5 batches ") << run.Report();
            ExpectGfxSceneFrameMatchesOutsideEdges(run, 0);
        });
    }
}
