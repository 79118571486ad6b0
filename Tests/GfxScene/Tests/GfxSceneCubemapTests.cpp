// The "cubemap" scene: a camera inside six coloured boxes renders itself into a readable cubemap
// and into a cube render texture on GL core and Vulkan (validation layer on), direct and threaded:
// every face shows its box's colour and the small white box where the harness's own cube face
// mapping puts it, a mask of 0 renders nothing but applies the cubemap, an explicit view matrix
// survives, a cubemap that is not readable is refused before anything renders; the blend and the
// convolution filters give the colours the harness predicts.
#include <gtest/gtest.h>

#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

TEST(GfxSceneCubemap, FacesFiltersAndRefusalsMatchOnGLAndVulkan)
{
    const char* const kCubemapSceneLines[] = {
        "cubemap: texture mask 63 answered 1, 6 faces rendered, explicit view kept",
        "cubemap: mask 0 answered 1, 0 faces rendered, pixels kept, stored sRGB",
        "cubemap: not readable answered 0, 0 faces rendered, message \"Unable to render to cubemap, make sure it's marked as'Readable'\"",
        "cubemap: render texture mask 63 answered 1",
        // A uniform cube stays uniform through the blur chain and the resampling.
        "cubemap: convolve 128 answered 1, mip 7 uniform",
        "cubemap: convolve 1 answered 0",
        // 0.75 x red + 0.25 x blue.
        "cubemap: blend 0.25 face 0 (191, 0, 64)",
        "cubemap: blend 1.7 stored _value 1",
        "cubemap: blend without destination answered 0",
    };
    ExpectGfxSceneOnGLAndVulkan("cubemap", "256x256", [&](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        for (const char* line : kCubemapSceneLines)
            EXPECT_NE(run.log.find(line), std::string::npos) << line << "\n" << run.Report();
        EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
        EXPECT_TRUE(run.log.find("0 validation messages") != std::string::npos || run.log.find("0 GL errors") != std::string::npos)
            << run.Report();
    });
}
