// The scene harness's "texture2d" scene: every level of Texture2D objects (RGBA32, RGB24, DXT1,
// DXT5; inline, streamed, and re-uploaded at half size under a master limit of 1) reads back
// through the texture's native handle byte for byte as the texture's own pixels, in every threading
// mode: the GL name on GL core, the device's image copied by the harness's own Vulkan commands on
// Vulkan (block levels smaller than a block included), with no validation message.
#include <gtest/gtest.h>

#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

TEST(GfxSceneTexture2D, EveryUploadedLevelReadsBackAsTheTexturesOwnPixels)
{
    for (const char* arguments : {"--device glcore", "--device glcore --threading st", "--device glcore --threading mt"})
    {
        SCOPED_TRACE(arguments);
        const GfxSceneRun run = RunGfxScene("texture2d", arguments);
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_EQ(run.Compare().status, kImagesMatch) << run.Report();
        EXPECT_NE(run.log.find("texture2d: rgba32: id"), std::string::npos) << run.Report();
        EXPECT_NE(run.log.find("4 levels from level 1"), std::string::npos) << run.Report();
        RemoveGfxSceneRun(run);
    }
}

TEST(GfxSceneTexture2D, OnVulkanEveryUploadedLevelOfTheDevicesImagesReadsBackAsTheTexturesOwnPixels)
{
    for (const char* arguments : {"--device vulkan", "--device vulkan --threading mt", "--device vulkan --jobs native"})
    {
        SCOPED_TRACE(arguments);
        const GfxSceneRun run = RunGfxScene("texture2d", arguments);
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << run.Report();
        EXPECT_NE(run.log.find("every level was read back from the device's Vulkan images"), std::string::npos) << run.Report();
        EXPECT_EQ(run.Compare().status, kImagesMatch) << run.Report();
        EXPECT_NE(run.log.find("texture2d: dxt5: id"), std::string::npos) << run.Report();
        EXPECT_NE(run.log.find("4 levels from level 1"), std::string::npos) << run.Report();
        RemoveGfxSceneRun(run);
    }
}
