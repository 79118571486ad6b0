// The "shadow-atlas" scene: a directional light's two-cascade shadow atlas drawn by the engine's
// shadow map rendering on GL core and Vulkan (validation layer on), direct and threaded, and read
// back: in both tiles every caster lies where the record's matrices put it, and nothing else is
// drawn. The verdict pictures of all runs are the same, and equal the one the matrices give.
#include <gtest/gtest.h>

#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

TEST(GfxSceneShadowAtlas, BothCascadeTilesHoldTheirCastersWhereTheMatricesPutThemOnGLAndVulkan)
{
    ExpectGfxSceneOnGLAndVulkan("shadow-atlas", "256x128", [&](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("shadow-atlas: map 256x128, 2 cascade(s), parts 3"), std::string::npos) << run.Report();
        for (const char* tile : {"shadow-atlas: tile 0: ", "shadow-atlas: tile 1: "})
        {
            const size_t line = run.log.find(tile);
            ASSERT_NE(line, std::string::npos) << run.Report();
            const std::string text = run.log.substr(line, run.log.find('\n', line) - line);
            EXPECT_NE(text.find(", 0 wrong"), std::string::npos) << text;
            EXPECT_EQ(text.find(": 0 texels covered"), std::string::npos) << "the tile holds casters: " << text;
        }
        EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
        EXPECT_TRUE(run.log.find("0 validation messages") != std::string::npos || run.log.find("0 GL errors") != std::string::npos)
            << run.Report();
    });
}
