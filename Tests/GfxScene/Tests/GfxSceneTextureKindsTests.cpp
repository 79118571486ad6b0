// The scene harness's "texture-kinds" scene: a cubemap, a 2D array, a cubemap array and a 3D
// texture of the textures subsystem, each with its mips, made inline and read from their stored
// forms (pixels inline and streamed, both byte orders), reach the device texel for texel: every
// texel of every face, layer, slice and level sampled at its centre into a float target is the CPU
// byte over 255 (on Vulkan through the view and sampler the device binds for the texture, with no
// validation message), and on Vulkan every level and layer of the device's images copied by the
// harness's own commands is the CPU bytes. The sparse texture is refused on both devices.
#include <gtest/gtest.h>

#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

TEST(GfxSceneTextureKinds, EveryTexelOfEveryKindSamplesAsTheCPUData)
{
    for (const char* arguments : {"--device glcore", "--device glcore --threading mt", "--device vulkan",
             "--device vulkan --threading mt"})
    {
        SCOPED_TRACE(arguments);
        const GfxSceneRun run = RunGfxScene("texture-kinds", arguments);
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_EQ(run.Compare().status, kImagesMatch) << run.Report();
        for (const char* kind : {"cubemap", "2d array", "cubemap array", "3d"})
            for (const char* how : {": id", " stored inline: id", " stored inline, other byte order: id", " streamed: id",
                     " streamed, other byte order: id"})
                EXPECT_NE(run.log.find(std::string("texture-kinds: ") + kind + how), std::string::npos) << kind << how;
        EXPECT_NE(run.log.find("Sparse textures are not supported"), std::string::npos) << run.Report();
        EXPECT_NE(run.log.find("texture-kinds: the sparse texture was refused"), std::string::npos) << run.Report();
        EXPECT_NE(run.log.find("every texel was sampled at its centre, each a byte over 255"), std::string::npos)
            << run.Report();
        if (std::string(arguments).find("vulkan") != std::string::npos)
        {
            EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << run.Report();
            EXPECT_NE(run.log.find("every level and layer was read back from the device's Vulkan images"), std::string::npos)
                << run.Report();
        }
        RemoveGfxSceneRun(run);
    }
}
