// The "blit" scene: a texture copied through a render texture with the built-in copy shader, a
// render texture left alone when blitted onto itself, the active target grabbed by a blit from no
// source, every pass of a three-pass material, the refused pass past its end and a depth render
// texture copied with the depth copy shader, on GL core and on
// Vulkan (validation layer on), direct and threaded; the GL frames equal the raw GL reference, and
// every Vulkan frame equals the GL one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
void ExpectBlitSceneLog(const GfxSceneRun& run)
{
    EXPECT_NE(run.log.find("blit: copy material shader Hidden/BlitCopy"), std::string::npos) << run.Report();
    EXPECT_NE(run.log.find("Invalid pass number (3) for Graphics.Blit (Material \"BlitSceneThreePass\" with 3 passes)"),
        std::string::npos)
        << run.Report();
}

TEST(GfxSceneBlit, CopiesGrabsAndMaterialPassesDrawTheSameOnGLAndVulkanInEveryThreading)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";

    ComparedImage glFrame;
    RunGfxSceneInEachThreading("blit", "--device glcore --size 128x128", [&glFrame](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        ExpectBlitSceneLog(run);
        const ImageCompareResult reference = run.Compare();
        EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
        if (glFrame.rgba.empty())
        {
            ASSERT_TRUE(run.ReadFrame(glFrame));
        }
    });
    ASSERT_FALSE(glFrame.rgba.empty());

    for (const char* threading : {"direct", "mt"})
    {
        SCOPED_TRACE(threading);
        const GfxSceneRun vulkan =
            RunGfxScene("blit", std::string("--device vulkan --size 128x128 --window 128x128 --threading ") + threading);
        ExpectBlitSceneLog(vulkan);
        ASSERT_NO_FATAL_FAILURE(ExpectVulkanRunMatchesGLFrame(vulkan, glFrame));
    }
}
} // namespace
