// The "clears" scene: a 64 x 64 viewport cleared inside a 256 x 256 back buffer goes through the
// clear shader's quad on GL core and through the device's clear on Vulkan (validation layer on),
// and the two devices read back the same pixels, which equal the raw GL reference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
void ExpectClearsPixel(const ComparedImage& image, uint32_t x, uint32_t y, std::vector<int> expected, const char* what)
{
    ASSERT_LT(x, image.width);
    ASSERT_LT(y, image.height);
    const uint8_t* pixel = image.Pixel(x, y);
    EXPECT_EQ(std::vector<int>(pixel, pixel + 4), expected) << what << " at " << x << ", " << y;
}

TEST(GfxSceneClears, AViewportClearGoesByQuadOnGLAndByTheDeviceOnVulkanAndReadsTheSame)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";

    const GfxSceneRun gl = RunGfxScene("clears", "--device glcore --size 256x256");
    ASSERT_EQ(gl.status, 0) << gl.Report();
    EXPECT_NE(gl.log.find("clears: viewport 32 40 64 64 of 256 x 256 by quad 1"), std::string::npos) << gl.Report();
    const ImageCompareResult reference = gl.Compare();
    EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
    ComparedImage glFrame;
    ASSERT_TRUE(gl.ReadFrame(glFrame));
    RemoveGfxSceneRun(gl);
    // The viewport's rows 40-103 from the bottom are rows 152-215 from the top, columns 32-95.
    ExpectClearsPixel(glFrame, 40, 160, {255, 0, 0, 255}, "inside the viewport");
    ExpectClearsPixel(glFrame, 95, 215, {255, 0, 0, 255}, "the viewport's far corner");
    ExpectClearsPixel(glFrame, 10, 10, {0, 0, 255, 255}, "outside the viewport");
    ExpectClearsPixel(glFrame, 96, 160, {0, 0, 255, 255}, "just right of the viewport");
    ExpectClearsPixel(glFrame, 40, 151, {0, 0, 255, 255}, "just above the viewport");
    ExpectClearsPixel(glFrame, 40, 216, {0, 0, 255, 255}, "just below the viewport");

    const GfxSceneRun vulkan = RunGfxScene("clears", "--device vulkan --size 256x256 --window 256x256");
    ASSERT_NO_FATAL_FAILURE(ExpectVulkanRunMatchesGLFrame(vulkan, glFrame));
    EXPECT_NE(vulkan.log.find("clears: viewport 32 40 64 64 of 256 x 256 by quad 0"), std::string::npos) << vulkan.Report();
}
} // namespace
