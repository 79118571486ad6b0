// The scene harness's "render-textures" scene: render textures made by RenderTexture::Create,
// every mip, face and slice bound with SetActive and cleared, read back exactly through their GL
// names; the release of the active texture and of all of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

TEST(GfxSceneRenderTextures, EveryImageOfEveryKindReadsBackItsClearColour)
{
    for (const char* arguments : {"--device glcore", "--device glcore --threading st", "--device glcore --threading mt"})
    {
        SCOPED_TRACE(arguments);
        const GfxSceneRun run = RunGfxScene("render-textures", arguments);
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 GL errors"), std::string::npos) << run.Report();
        const ImageCompareResult reference = run.Compare();
        EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
        ComparedImage frame;
        ASSERT_TRUE(run.ReadFrame(frame));
        // 7 mips of 64, 6 faces of 32, 3 slices of 32, 12 layer-faces of 16, 4 slices of 16, one
        // multisampled 32: 127 + 192 + 96 + 192 + 64 + 32 rows.
        EXPECT_EQ(frame.height, 703u);
        // The first clear (mip 0) and the last (the resolved multisampled texture), exactly.
        EXPECT_EQ(std::vector<int>(frame.Pixel(0, 0), frame.Pixel(0, 0) + 4), (std::vector<int> {37, 91, 60, 254}));
        EXPECT_EQ(std::vector<int>(frame.Pixel(31, 702), frame.Pixel(31, 702) + 4),
            (std::vector<int> {(33 * 37) % 256, (33 * 91) % 256, (33 * 53 + 7) % 256, 255 - 33}));
        EXPECT_NE(run.log.find("the multisampled texture renders with 4 samples and a resolved surface"), std::string::npos);
        EXPECT_NE(run.log.find("Releasing render texture that is set to be RenderTexture.active!"), std::string::npos);
        EXPECT_NE(run.log.find("after releasing the active texture the active target is the back buffer"), std::string::npos);
        EXPECT_NE(run.log.find("after ReleaseAll the device holds 0 render-texture bytes"), std::string::npos);
        RemoveGfxSceneRun(run);
    }
}

// Each image copied out of the device's Vulkan image by the harness's own commands holds its clear
// colour exactly: the frame is those copies, the reference the colours.
TEST(GfxSceneRenderTextures, OnVulkanEveryImageOfTheDevicesImagesReadsBackItsClearColourWithoutValidationMessages)
{
    for (const char* arguments : {"--device vulkan", "--device vulkan --threading mt", "--device vulkan --jobs native"})
    {
        SCOPED_TRACE(arguments);
        const GfxSceneRun run = RunGfxScene("render-textures", arguments);
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << run.Report();
        EXPECT_NE(run.log.find("the multisampled texture renders with 4 samples"), std::string::npos);
        // Every mip, face, slice, layer-face, depth slice and the resolved multisampled texture.
        EXPECT_NE(run.log.find("23 of 23 images of level 0 read back their clear colour; 6 of 6 deeper levels and 4 of 4 "
                               "3D slices do"),
            std::string::npos)
            << run.Report();
        const ImageCompareResult reference = run.Compare();
        EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
        ComparedImage frame;
        ASSERT_TRUE(run.ReadFrame(frame));
        // As many rows as the GL frame: every image of every kind.
        EXPECT_EQ(frame.height, 703u);
        EXPECT_NE(run.log.find("Releasing render texture that is set to be RenderTexture.active!"), std::string::npos);
        EXPECT_NE(run.log.find("after releasing the active texture the active target is the back buffer"), std::string::npos);
        EXPECT_NE(run.log.find("after ReleaseAll the device holds 0 render-texture bytes"), std::string::npos);
        RemoveGfxSceneRun(run);
    }
}
