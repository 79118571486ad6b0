// The scene harness's "readpixels" scene: Texture2D::ReadPixels from a render texture, clipped at
// the target's left edge, equals the harness's own read-back of those columns (direct GL on
// llvmpipe, its own Vulkan copy on lavapipe), and a read into a DXT5 texture is refused.
#include <gtest/gtest.h>

#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

TEST(GfxSceneReadPixels, AClippedReadEqualsTheHarnesssOwnReadBackOfTheTarget)
{
    for (const char* arguments : {"--device glcore", "--device vulkan"})
    {
        SCOPED_TRACE(arguments);
        const GfxSceneRun run = RunGfxScene("readpixels", arguments);
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_EQ(run.Compare().status, kImagesMatch) << run.Report();
        EXPECT_NE(run.log.find("readpixels: read 90 columns of 128 x 32"), std::string::npos) << run.Report();
        EXPECT_NE(run.log.find("Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf"),
            std::string::npos)
            << run.Report();
        if (std::string(arguments) == "--device vulkan")
        {
            EXPECT_NE(run.log.find("0 validation messages"), std::string::npos) << run.Report();
        }
        RemoveGfxSceneRun(run);
    }
}
