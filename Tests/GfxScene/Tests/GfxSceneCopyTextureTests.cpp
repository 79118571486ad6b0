// The scene harness's "copy-texture" scene: 2D, cube, 2D-array and 3D textures copied whole, by
// element and mip (all mips of one element too) and by region, a 2D texture and a cubemap (face
// by face) converted through a temporary render texture, read back level by level and element by element from
// the device equal to what each operation should leave there, on both devices, direct and
// threaded, with no validation message on Vulkan; the readable copies follow the device's.
#include <gtest/gtest.h>

#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

TEST(GfxSceneCopyTexture, EveryCopyAndTheConversionReadBackAsTheirSources)
{
    for (const char* arguments : {"--device glcore", "--device glcore --threading mt", "--device vulkan",
             "--device vulkan --threading mt"})
    {
        SCOPED_TRACE(arguments);
        const GfxSceneRun run = RunGfxScene("copy-texture", arguments);
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_EQ(run.Compare().status, kImagesMatch) << run.Report();
        EXPECT_EQ(run.log.find(": FAILED"), std::string::npos) << run.Report();
        for (const char* converted : {"copy-texture: cube converted: copied", "copy-texture: 2d converted: copied"})
            EXPECT_NE(run.log.find(converted), std::string::npos) << converted << "\n" << run.Report();
        EXPECT_EQ(run.log.find("read back differs"), std::string::npos) << run.Report();
        EXPECT_NE(run.log.find("copy-texture: readable data of every copy equal"), std::string::npos) << run.Report();
        if (std::string(arguments).find("vulkan") != std::string::npos)
        {
            EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << run.Report();
        }
        RemoveGfxSceneRun(run);
    }
}
