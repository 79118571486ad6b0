// The "canvas" scene: an overlay canvas of canvas renderers drawn by the UI manager's frame work on
// 640 x 480 equals the raw GL scissor clears of its quads (a group's alpha 0.5, a clip rectangle
// over half a quad) and the generator's glyph quads drawn one by one from the font's atlas, on GL
// core in each threading mode, and on Vulkan (validation layer on) the GL frame; the three quads of
// one material and texture draw as one batch, the clipped one as a second, the text as a third.
#include <gtest/gtest.h>

#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

TEST(GfxSceneCanvas, AnOverlayCanvasDrawsItsBatchedClippedAndTextQuadsOnGLAndVulkan)
{
    ExpectGfxSceneOnGLAndVulkan("canvas", "640x480", [&](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("canvas: 3 batches, 3 draws"), std::string::npos) << run.Report();
        if (run.log.find("on glcore") != std::string::npos)
        {
            EXPECT_NE(run.log.find("canvas: the reference drew 10 glyph quads one by one"), std::string::npos) << run.Report();
        }
    });
}

// The "canvas-cameras" scene: a camera-space and a world-space canvas go to the camera as one
// intermediate renderer each and draw in sorting-word order (the farther world canvas of the larger
// order over the camera canvas), as the raw GL clears of their rectangles, on GL in each threading
// mode and on Vulkan as the GL frame.
TEST(GfxSceneCanvas, CameraAndWorldCanvasesDrawThroughTheCameraInSortingOrder)
{
    ExpectGfxSceneOnGLAndVulkan("canvas-cameras", "640x480", [&](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("canvas-cameras: 2 renderers"), std::string::npos) << run.Report();
    });
}
