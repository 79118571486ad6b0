// The "effects-and-targets" scene: what a game draws on its first post-processing effect and
// render texture, through the camera path on GL core and Vulkan (validation layer on), direct and
// threaded: a full-view camera's image effect through a material that tests the depth, cubes drawn
// by command buffers after the image effects and after everything, a render texture shown on a
// quad the right way up, three cubes of one instanced draw and two of one static batch. Each frame
// equals the harness's own picture outside the pixels next to an edge, and the two devices' frames
// agree within 1 per channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
void RunEffectsAndTargets(const std::string& device, const char* statusLine, ComparedImage& frame)
{
    const std::string window = device == "vulkan" ? " --window 256x256" : "";
    RunGfxSceneInEachThreading("effects-and-targets", "--device " + device + " --size 256x256" + window,
        [&](const GfxSceneRun& run) {
            ASSERT_EQ(run.status, 0) << run.Report();
            EXPECT_NE(run.log.find(statusLine), std::string::npos) << run.Report();
            EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
            EXPECT_NE(run.log.find("effects-and-targets: filter ran 1 times"), std::string::npos) << run.Report();
            ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneFrameMatchesOutsideEdges(run));
            if (frame.rgba.empty())
            {
                ASSERT_TRUE(run.ReadFrame(frame));
            }
        });
}

// On GL the tint's depth test met the window's depth, which the camera, drawing into a texture of
// its own, had never cleared: the frame came out black, and the cubes after the effects were not
// drawn. On Vulkan the render texture reached the quad upside down.
TEST(GfxSceneEffectsAndTargets, TheEffectTheLateCubesAndTheRenderTextureMatchTheHarnessOnGLAndVulkan)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    ComparedImage glFrame;
    RunEffectsAndTargets("glcore", "QueltGfxScene: status 0, 0 GL errors", glFrame);
    ASSERT_FALSE(glFrame.rgba.empty());
    ComparedImage vulkanFrame;
    RunEffectsAndTargets("vulkan", "QueltGfxScene: status 0, 0 validation messages", vulkanFrame);
    ASSERT_EQ(vulkanFrame.width, glFrame.width);
    ASSERT_EQ(vulkanFrame.height, glFrame.height);
    int largest = 0;
    for (size_t index = 0; index < glFrame.rgba.size(); ++index)
        largest = std::max(largest, std::abs(int(glFrame.rgba[index]) - int(vulkanFrame.rgba[index])));
    EXPECT_LE(largest, 1) << "the two devices' frames differ by more than 1 in a channel";
}
} // namespace
