// The "draw-texture" scene: a filled, a nine-slice and a rounded texture drawn through the GUI
// texture material, every pass of the eight-pass clear material and pass 2 of a two-pass one, on GL
// core and on Vulkan (validation layer on); the frames equal the raw GL reference, and the two
// devices read back the same pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
void ExpectDrawTextureSceneLog(const GfxSceneRun& run)
{
    EXPECT_NE(run.log.find("draw-texture: rounded rect 16 80 40 20 radius 10 borders 30 10 30 10"), std::string::npos) << run.Report();
    EXPECT_NE(run.log.find("draw-texture: passes GUI 1 clear 8 two-pass 2"), std::string::npos) << run.Report();
    EXPECT_NE(run.log.find("Invalid pass number (2) for Graphics.DrawTexture. Material=DrawTextureTwoPass, npasses=2"),
        std::string::npos)
        << run.Report();
}

TEST(GfxSceneDrawTexture, QuadsNineSlicesAndPassesDrawTheSameOnGLAndVulkanAsTheReference)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";

    const GfxSceneRun gl = RunGfxScene("draw-texture", "--device glcore --size 256x256");
    ASSERT_EQ(gl.status, 0) << gl.Report();
    ExpectDrawTextureSceneLog(gl);
    const ImageCompareResult reference = gl.Compare();
    EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
    ComparedImage glFrame;
    ASSERT_TRUE(gl.ReadFrame(glFrame));
    RemoveGfxSceneRun(gl);

    const GfxSceneRun vulkan = RunGfxScene("draw-texture", "--device vulkan --size 256x256 --window 256x256");
    ASSERT_NO_FATAL_FAILURE(ExpectVulkanRunMatchesGLFrame(vulkan, glFrame));
    ExpectDrawTextureSceneLog(vulkan);
}
} // namespace
