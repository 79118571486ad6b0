// The "cloth" scene: a skinned strip simulated by a Cloth with its top row fixed swings for 100
// frames through the player's cloth frame, half faded in; the renderer draws what the cloth read
// back into its skinned stream, which equals the particles the cloth reports, mapped through the
// weld's remap (the strip has a seam) and the cloth frame and drawn by raw GL, within 2 outside the triangle edges, in every threading
// mode; the Vulkan device, direct and threaded, draws the GL frame with no validation message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
constexpr const char* kGfxSceneClothSize = "128x128";

void ExpectClothSceneLog(const GfxSceneRun& run)
{
    EXPECT_NE(run.log.find("cloth: 400 particles, 10 fixed, 410 mesh vertices\n"), std::string::npos) << run.Report();
    EXPECT_NE(run.log.find("cloth: frame 100 fade 0.50, the strip hangs below its fixed row\n"), std::string::npos) << run.Report();
}
} // namespace

TEST(GfxSceneCloth, TheStripDrawnFromTheClothsReadBackIsTheReferenceInEveryThreading)
{
    RunGfxSceneInEachThreading("cloth", std::string("--device glcore --size ") + kGfxSceneClothSize, [&](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 GL errors"), std::string::npos) << run.Report();
        ExpectClothSceneLog(run);
        ExpectGfxSceneFrameMatchesOutsideEdges(run, 2);
    });
}

TEST(GfxSceneCloth, TheVulkanDeviceDrawsTheGLFrame)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0')
        << "The Vulkan scenes need an X server: DISPLAY is not set. Run them through scripts/with-xserver.sh (make test does).";
    const GfxSceneRun gl = RunGfxScene("cloth", std::string("--device glcore --size ") + kGfxSceneClothSize);
    ASSERT_EQ(gl.status, 0) << gl.Report();
    ComparedImage glFrame;
    ASSERT_TRUE(gl.ReadFrame(glFrame));
    RemoveGfxSceneRun(gl);
    for (const char* threading : {"direct", "mt"})
    {
        SCOPED_TRACE(threading);
        const GfxSceneRun vulkan = RunGfxScene("cloth", std::string("--device vulkan --size ") + kGfxSceneClothSize + " --window " +
                                                            kGfxSceneClothSize + " --threading " + threading);
        ExpectClothSceneLog(vulkan);
        ASSERT_NO_FATAL_FAILURE(ExpectVulkanRunMatchesGLFrame(vulkan, glFrame));
    }
}
