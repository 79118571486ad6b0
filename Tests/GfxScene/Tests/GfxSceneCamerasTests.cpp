// The "cameras" scene: four cameras through the render manager on GL core and Vulkan (validation
// layer on), in every threading mode: the off-screen camera in a stack of its own, the two
// display-0 cameras in two stacks, the camera of the display the display table lists as present
// but inactive nowhere; the frame is red
// with a green top-right quarter, equal to the raw GL reference, and the target texture reads
// back blue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
void ExpectCamerasPixel(const ComparedImage& image, uint32_t x, uint32_t y, std::vector<int> expected, const char* what)
{
    ASSERT_LT(x, image.width);
    ASSERT_LT(y, image.height);
    const uint8_t* pixel = image.Pixel(x, y);
    EXPECT_EQ(std::vector<int>(pixel, pixel + 4), expected) << what << " at " << x << ", " << y;
}

// Runs the scene on `device` in every threading mode (each threaded frame byte-identical to the
// direct one), checking each run, and keeps the direct run's frame.
void RunCamerasInEachThreading(const std::string& device, const char* statusLine, ComparedImage& frame)
{
    const std::string window = device == "vulkan" ? " --window 256x256" : "";
    RunGfxSceneInEachThreading("cameras", "--device " + device + " --size 256x256" + window, [&](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find(statusLine), std::string::npos) << run.Report();
        EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
        EXPECT_NE(run.log.find("stacks: offscreen [C] | display0 [A] [B]"), std::string::npos) << run.Report();
        EXPECT_NE(run.log.find("cameras: C reads 4096 of 4096 texels blue"), std::string::npos) << run.Report();
        EXPECT_NE(run.log.find("cameras: display table of 2, display 1 inactive; D rendered 0 times"), std::string::npos)
            << run.Report();
        if (device != "vulkan")
        {
            const ImageCompareResult reference = run.Compare();
            EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
        }
        if (frame.rgba.empty())
        {
            ASSERT_TRUE(run.ReadFrame(frame));
        }
    });
}

TEST(GfxSceneCameras, FourCamerasClearTheirTargetsThroughTheRenderManager)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";

    ComparedImage glFrame;
    RunCamerasInEachThreading("glcore", "QueltGfxScene: status 0, 0 GL errors", glFrame);
    ASSERT_FALSE(glFrame.rgba.empty());
    // Rows from the top: the green quarter is the top-right one, exactly.
    ExpectCamerasPixel(glFrame, 128, 0, {0, 255, 0, 255}, "the quarter's top-left corner");
    ExpectCamerasPixel(glFrame, 255, 127, {0, 255, 0, 255}, "the quarter's bottom-right corner");
    ExpectCamerasPixel(glFrame, 127, 0, {255, 0, 0, 255}, "just left of the quarter");
    ExpectCamerasPixel(glFrame, 128, 128, {255, 0, 0, 255}, "just below the quarter");
    ExpectCamerasPixel(glFrame, 0, 255, {255, 0, 0, 255}, "the far corner");

    ComparedImage vulkanFrame;
    RunCamerasInEachThreading("vulkan", "QueltGfxScene: status 0, 0 validation messages", vulkanFrame);
    ASSERT_EQ(vulkanFrame.width, glFrame.width);
    ASSERT_EQ(vulkanFrame.height, glFrame.height);
    EXPECT_TRUE(vulkanFrame.rgba == glFrame.rgba) << "the two devices' frames differ";
}
} // namespace
