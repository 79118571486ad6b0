// The "sprite-buffers" scene: four sprites drawn from their own device buffers through the sprite
// draw description equal the raw GL reference of the same quads exactly with no GL error in every
// threading mode, the GL device's buffers carry the labels "Sprite-Mesh-VB" and "Sprite-Mesh-IB",
// the Vulkan device draws them as the harness's own Vulkan path does with no validation message,
// and the scene leaves nothing under "Sprites" or "VertexData" in any threading mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
void ExpectSpriteDraws(const GfxSceneRun& run)
{
    for (int sprite = 0; sprite < 4; ++sprite)
        EXPECT_NE(run.log.find("sprite-buffers: sprite " + std::to_string(sprite) + ": 3 streams, 6 indices"),
            std::string::npos)
            << run.Report();
}
} // namespace

TEST(GfxSceneSpriteBuffers, TheGLDeviceDrawsSpritesFromTheirLabelledBuffers)
{
    RunGfxSceneInEachThreading("sprite-buffers", "--device glcore --size 64x64", [](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 GL errors"), std::string::npos) << run.Report();
        ExpectSpriteDraws(run);
        EXPECT_NE(run.log.find("sprite-buffers: Sprites 0 VertexData 0 after the scene"), std::string::npos) << run.Report();
        if (run.log.find("threading 0") != std::string::npos)
        {
            EXPECT_NE(run.log.find("sprite-buffers: labels Sprite-Mesh-VB Sprite-Mesh-IB"), std::string::npos) << run.Report();
        }
        const ImageCompareResult reference = run.Compare();
        EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
    });
}

TEST(GfxSceneSpriteBuffers, TheVulkanDeviceDrawsThemWithoutValidationMessages)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0')
        << "The Vulkan scenes need an X server: DISPLAY is not set. Run them through scripts/with-xserver.sh (make test does).";
    const GfxSceneRun run = RunGfxScene("sprite-buffers", "--device vulkan --size 64x64");
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << run.Report();
    EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
    ExpectSpriteDraws(run);
    EXPECT_NE(run.log.find("sprite-buffers: Sprites 0 VertexData 0 after the scene"), std::string::npos) << run.Report();
    const ImageCompareResult reference = run.Compare();
    EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
    RemoveGfxSceneRun(run);
}
