// The "gui-layer" scene: a camera's GUI layer draws a GUI texture with the inset (10, 20, -20, -40)
// on 800 x 600 as the rectangle (10, 20, 780, 560), a nine-slice element over it and nothing of an
// element on a layer the camera does not draw, on GL core in each threading mode as the raw GL
// scissor clears of those rectangles, and on Vulkan (validation layer on) as the GL frame. The
// layer's hit test answers the element at its corner pixels and nothing one pixel outside them,
// and the nearer element where two overlap. The rounded-rectangle material draws a filled and an
// outlined rounded rectangle as the pixel centres they hold.
#include <gtest/gtest.h>

#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

TEST(GfxSceneGUILayer, AnInsetElementCoversItsPixelRectangleAndAnswersHitTestsOnGLAndVulkan)
{
    ExpectGfxSceneOnGLAndVulkan("gui-layer", "800x600", [&](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        for (const char* line : {"gui-layer: hit 10 20: Inset", "gui-layer: hit 789 579: Inset", "gui-layer: hit 9 20: none",
                 "gui-layer: hit 10 19: none", "gui-layer: hit 790 300: none", "gui-layer: hit 200 450: Sliced"})
            EXPECT_NE(run.log.find(line), std::string::npos) << line << "\n" << run.Report();
    });
}
