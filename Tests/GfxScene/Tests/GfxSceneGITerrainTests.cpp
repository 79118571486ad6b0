// A terrain's GI chunks through the Meta pass on the devices: the runtime manager renders each of
// the 3 x 2 chunk systems through the terrain's base-map material, and every chart texel the
// hand-over gives the kit is within 2 of the base map filtered on the CPU over the chunk's
// rectangle (1/3, 1/2, (j mod 3)/3, (j div 3)/2) and reduced from twice the size, first for all
// chunks and again after the layer is repainted and the middle column alone asked for (chunks 1
// and 4 show the new base map, the others the old one). The base-map material is not emissive, so
// the emission handed over is all zero, and its scale-offset is back at (1, 1, 0, 0) after the
// renders. Rectangles of no width or height on a chunk border queue nothing. On the GL device
// direct and threaded (the same bytes) and on the Vulkan device direct and threaded with no
// validation message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
// 3 x 2 chunk systems of 18 x 18 texels, 4 pixels a texel.
constexpr const char* kGITerrainSize = "216x144";
// The GPU's bilinear weights and the four rounded pixels of a texel against the CPU's.
constexpr int kGITerrainTolerance = 2;

void ExpectGITerrainRun(const GfxSceneRun& run, bool vulkan)
{
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find(vulkan ? "QueltGfxScene: status 0, 0 validation messages" : "QueltGfxScene: status 0, 0 GL errors"),
        std::string::npos)
        << run.Report();
    EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
    EXPECT_EQ(run.log.find("Unable to find shaders used for the terrain engine"), std::string::npos) << run.Report();
    for (const char* line : {
             "gi-terrain: systems 6 of 18x18, layout matches 1\n",
             "gi-terrain: zero-width rectangle on a chunk border queued 0, zero-height queued 0, answered 1\n",
             "gi-terrain: middle column queued 2 (chunks 1 4), rendered 1\n",
             "gi-terrain: base map scale-offset after the renders 1 1 0 0\n",
         })
        EXPECT_NE(run.log.find(line), std::string::npos) << line << run.Report();
    const std::string rendered = GfxSceneLogLine(run.log, "gi-terrain: rendered ");
    EXPECT_EQ(rendered.rfind("1 after ", 0), 0u) << rendered;
    EXPECT_NE(rendered.find("queues empty 1, emission bytes not 0: 0"), std::string::npos) << rendered;
    ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneImagesMatchOutsideEdges(run, "first.png", "first-reference.png", kGITerrainTolerance));
    ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneFrameMatchesOutsideEdges(run, kGITerrainTolerance));
}

void RequireGITerrainDisplay()
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
}
} // namespace

TEST(GfxSceneGITerrain, EachChunkShowsItsRectangleOfTheBaseMapOnGLInEachThreading)
{
    ASSERT_NO_FATAL_FAILURE(RequireGITerrainDisplay());
    RunGfxSceneInEachThreading("gi-terrain", std::string("--device glcore --size ") + kGITerrainSize,
        [](const GfxSceneRun& run) { ExpectGITerrainRun(run, false); });
}

TEST(GfxSceneGITerrain, EachChunkShowsItsRectangleOfTheBaseMapOnVulkanWithNoValidationMessage)
{
    ASSERT_NO_FATAL_FAILURE(RequireGITerrainDisplay());
    GfxSceneRun direct;
    for (const char* threading : {"direct", "mt"})
    {
        SCOPED_TRACE(threading);
        const GfxSceneRun run = RunGfxScene("gi-terrain",
            std::string("--device vulkan --size ") + kGITerrainSize + " --window " + kGITerrainSize + " --threading " + threading);
        ASSERT_NO_FATAL_FAILURE(ExpectGITerrainRun(run, true));
        if (direct.folder.empty())
        {
            direct = run;
            continue;
        }
        const ImageCompareResult same = CompareImageFiles(direct.FramePath(), run.FramePath(), ImageCompareOptions());
        EXPECT_EQ(same.status, kImagesMatch) << same.message;
        RemoveGfxSceneRun(run);
    }
    RemoveGfxSceneRun(direct);
}
