// The "per-object-lighting" scene: sixteen cubes of one "Test/LitProbe" material drawn by the
// camera on GL core and Vulkan (validation layer on), direct and threaded, each lit by the SH the
// forward loop gave it (the ambient probe, or the light probe the camera's queue build sampled at
// its centre, or its light probe proxy volume's texture at the point drawn: the second row), its
// lightmap texel (the bottom row), its reflection probe's RGBM cubemap at the normal (the top row;
// the others the default black cube), the main directional light and three point
// lights as its vertex lights. Every frame equals the harness's own
// double-precision lighting within 1 per channel outside the pixels next to an edge, the cubes'
// centre pixels on GL too, the threadings give the same bytes, the two devices' frames agree
// within 1, a second camera's RGBA32F target holds the light values its cube was drawn with bit for
// bit (the vertex lights' positions, factors and colours, the main light's position and colour,
// "quelt_WorldToLight"), and the device counts the draws of the runs the harness predicts: one per probe-lit
// cube, and one per run of ambient-lit cubes whose vertex lights rank alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
void ExpectPerObjectLightingRun(const GfxSceneRun& run, bool vulkan)
{
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find(vulkan ? "QueltGfxScene: status 0, 0 validation messages" : "QueltGfxScene: status 0, 0 GL errors"),
        std::string::npos)
        << run.Report();
    EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
    EXPECT_NE(run.log.find("per-object-lighting: 16 cubes, 12 probe-lit (4 through the proxy volume, 4 with a reflection probe), 4 lightmapped"),
        std::string::npos)
        << run.Report();
    // Sixteen cubes each lit its own way and the values pass's cube; the main camera applies the pass
    // once per variant (plain and lightmapped), the values camera once.
    EXPECT_NE(run.log.find("per-object-lighting: draw calls 17, batches 17, set-pass calls 3, runs predicted 17"),
        std::string::npos)
        << run.Report();
    EXPECT_NE(run.log.find("per-object-lighting: light values 16 of 16 texels equal bit for bit"), std::string::npos)
        << run.Report();
    if (!vulkan)
    {
        const std::string centre = GfxSceneLogLine(run.log, "per-object-lighting: centre pixels within ");
        EXPECT_TRUE(centre == "0 of the reference" || centre == "1 of the reference") << run.Report();
    }
    ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneFrameMatchesOutsideEdges(run));
}

void RunPerObjectLightingInEachThreading(bool vulkan, ComparedImage& frame)
{
    const std::string arguments =
        vulkan ? "--device vulkan --size 256x256 --window 256x256" : "--device glcore --size 256x256";
    RunGfxSceneInEachThreading("per-object-lighting", arguments, [&](const GfxSceneRun& run) {
        ExpectPerObjectLightingRun(run, vulkan);
        if (frame.rgba.empty())
        {
            ASSERT_TRUE(run.ReadFrame(frame));
        }
    });
}
} // namespace

TEST(GfxScenePerObjectLighting, EachCubeDrawsWithItsOwnProbeOrTheAmbientProbeAndItsLightsOnGLAndVulkan)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";

    ComparedImage glFrame;
    RunPerObjectLightingInEachThreading(false, glFrame);
    ASSERT_FALSE(glFrame.rgba.empty());
    ComparedImage vulkanFrame;
    RunPerObjectLightingInEachThreading(true, vulkanFrame);
    ASSERT_EQ(vulkanFrame.width, glFrame.width);
    ASSERT_EQ(vulkanFrame.height, glFrame.height);
    int largest = 0;
    for (size_t index = 0; index < glFrame.rgba.size(); ++index)
        largest = std::max(largest, std::abs(int(glFrame.rgba[index]) - int(vulkanFrame.rgba[index])));
    EXPECT_LE(largest, 1) << "the two devices' frames differ by more than 1 in a channel";
}
