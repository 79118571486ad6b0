// The scene harness on the Vulkan device under the test X server: the clear-triangle frame as the
// X server shows it against the harness's own Vulkan reference in every window and swap-chain
// set-up and in either colour space, the threading and graphics-jobs configurations against each
// other, and the targets, immediate, draw and instanced scenes against the GL device's frames. Every run has the validation layer on and must end with no
// message. Without an X server or a Vulkan device the runs fail with the harness's reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
constexpr uint8_t kClearPixel[4] = {51, 102, 153, 255};
constexpr uint8_t kTrianglePixel[4] = {255, 204, 51, 255};

void ExpectPixel(const ComparedImage& image, uint32_t x, uint32_t y, const uint8_t (&expected)[4], const char* what)
{
    ASSERT_LT(x, image.width);
    ASSERT_LT(y, image.height);
    const uint8_t* pixel = image.Pixel(x, y);
    EXPECT_EQ(std::vector<int>(pixel, pixel + 4), std::vector<int>(expected, expected + 4)) << what << " at " << x << ", " << y;
}

class GfxSceneVulkanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display != nullptr && display[0] != '\0')
            << "The Vulkan scenes need an X server: DISPLAY is not set. Run them through scripts/with-xserver.sh (make test does).";
    }

public:
    // A run that must have written its images with no validation message.
    static void ExpectCleanRun(const GfxSceneRun& run)
    {
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << run.Report();
        EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
    }
};

TEST_F(GfxSceneVulkanTest, ClearTriangleFramesEqualTheReferenceInEverySwapChainSetUp)
{
    const struct
    {
        const char* arguments;
        /// Lines the log must hold.
        std::vector<std::string> lines;
        uint32_t width, height;
    } cases[] = {
        {"--frames 3",
            {"InitializeOrResetSwapChain 64x64 samples=1\n",
                "swap chain 64x64, 3 images, format 44, present mode 1, intermediate images 0, rebuilds 0"},
            64, 64},
        // A new window size rebuilds the swap chain at that size.
        {"--frames 3 --resize 800x600",
            {"InitializeOrResetSwapChain 64x64 samples=1\n", "InitializeOrResetSwapChain 800x600 samples=1\n",
                "swap chain 800x600, 3 images, format 44"},
            800, 600},
        // Rendering at 1280x720 in the default 64x64 window, and in a 1920x1080 one: intermediate
        // images, scaled down and up by a linear blit.
        {"--frames 3 --size 1280x720",
            {"InitializeOrResetSwapChain 1280x720 samples=1\n", "swap chain 1280x720, 3 images, format 44, present mode 1, intermediate images 1"},
            64, 64},
        {"--frames 3 --size 1280x720 --window 1920x1080",
            {"InitializeOrResetSwapChain 1280x720 samples=1\n", "swap chain 1280x720, 3 images, format 44, present mode 1, intermediate images 1"},
            1920, 1080},
        // The same size shown at its own size: the scaling above can hide a pixel's shift, here
        // every pixel of the 1280x720 frame is compared.
        {"--frames 3 --size 1280x720 --window 1280x720",
            {"InitializeOrResetSwapChain 1280x720 samples=1\n", "swap chain 1280x720, 3 images, format 44, present mode 1, intermediate images 0"},
            1280, 720},
        {"--frames 3 --msaa 4", {"InitializeOrResetSwapChain 64x64 samples=4\n"}, 64, 64},
        // Without vertical sync the swap chain presents IMMEDIATE (0), with it MAILBOX (1).
        {"--frames 3 --vsync 0", {"format 44, present mode 0,"}, 64, 64},
        // An acquire answered out of date rebuilds the swap chain; the frame is drawn all the same.
        {"--frames 3 --out-of-date-at 1", {"rebuilds 1", "out of date answered at acquire 1"}, 64, 64},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments);
        const GfxSceneRun run = RunGfxScene("clear-triangle", std::string("--device vulkan ") + c.arguments);
        ExpectCleanRun(run);
        for (const std::string& line : c.lines)
            EXPECT_NE(run.log.find(line), std::string::npos) << line << "\n" << run.Report();
        ComparedImage frame;
        ASSERT_TRUE(run.ReadFrame(frame)) << run.Report();
        ASSERT_EQ(frame.width, c.width);
        ASSERT_EQ(frame.height, c.height);
        ExpectPixel(frame, 0, 0, kClearPixel, "the clear");
        ExpectPixel(frame, frame.width - 1, frame.height - 1, kClearPixel, "the clear");
        ExpectPixel(frame, frame.width / 2, frame.height / 2, kTrianglePixel, "the triangle");
        const ImageCompareResult reference = run.Compare();
        EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
        RemoveGfxSceneRun(run);
    }
}

// The swap chain's format follows the player settings' colour space: B8G8R8A8_UNORM (44) in gamma
// space, B8G8R8A8_SRGB (50) in linear space, where what is written is stored sRGB-encoded (the
// clear 0.2, 0.4, 0.6 shows as 124, 170, 203) as in the reference's sRGB images.
TEST_F(GfxSceneVulkanTest, TheSwapChainFormatIsSRGBInLinearColorSpaceOnly)
{
    const struct
    {
        const char* arguments;
        const char* format;
        uint8_t clear[4];
        uint8_t triangle[4];
    } cases[] = {
        {"--color-space gamma", "format 44,", {51, 102, 153, 255}, {255, 204, 51, 255}},
        {"--color-space linear", "format 50,", {124, 170, 203, 255}, {255, 231, 124, 255}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments);
        const GfxSceneRun run = RunGfxScene("clear-triangle", std::string("--device vulkan --frames 2 ") + c.arguments);
        ExpectCleanRun(run);
        EXPECT_NE(run.log.find(std::string("swap chain 64x64, 3 images, ") + c.format), std::string::npos) << run.Report();
        ComparedImage frame;
        ASSERT_TRUE(run.ReadFrame(frame)) << run.Report();
        ExpectPixel(frame, 0, 0, c.clear, "the clear");
        ExpectPixel(frame, frame.width / 2, frame.height / 2, c.triangle, "the triangle");
        const ImageCompareResult reference = run.Compare();
        EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
        RemoveGfxSceneRun(run);
    }
}

// The scene in the direct, worker and native-jobs configurations: byte-identical frames, each equal
// to the harness's Vulkan reference, or, for a scene without one, within one of the GL device's
// frame (its back buffer: `glBackBufferHalf` when the GL frame stacks a render texture above it).
void ExpectConfigurationsAgree(const char* scene, bool fromGL, bool glBackBufferHalf)
{
    SCOPED_TRACE(scene);
    ComparedImage glFrame;
    if (fromGL)
    {
        const GfxSceneRun gl = RunGfxScene(scene, "--device glcore");
        ASSERT_EQ(gl.status, 0) << gl.Report();
        ASSERT_TRUE(gl.ReadFrame(glFrame));
        if (glBackBufferHalf)
        {
            glFrame.height /= 2;
            glFrame.rgba.erase(glFrame.rgba.begin(), glFrame.rgba.begin() + glFrame.rgba.size() / 2);
        }
        RemoveGfxSceneRun(gl);
    }
    const struct
    {
        const char* arguments;
        /// Whether the device runs on its worker, and whether the submission thread runs.
        bool worker;
        bool submission;
    } configurations[] = {
        {"--threading direct", false, false},
        {"--threading mt", true, false},
        {"--jobs native", false, true},
    };
    std::vector<uint8_t> first;
    for (const auto& configuration : configurations)
    {
        SCOPED_TRACE(configuration.arguments);
        const GfxSceneRun run = RunGfxScene(scene, std::string("--device vulkan ") + configuration.arguments);
        GfxSceneVulkanTest::ExpectCleanRun(run);
        const size_t threads = run.log.find("QueltGfxScene: threads after the frames ");
        ASSERT_NE(threads, std::string::npos) << run.Report();
        const std::string names = run.log.substr(threads, run.log.find('\n', threads) - threads);
        EXPECT_EQ(names.find("[QueltGfxDeviceW") != std::string::npos, configuration.worker) << names;
        EXPECT_EQ(names.find("[Vulkan Submissi") != std::string::npos, configuration.submission) << names;
        ComparedImage frame;
        ASSERT_TRUE(run.ReadFrame(frame)) << run.Report();
        if (first.empty())
            first = frame.rgba;
        else
            EXPECT_TRUE(frame.rgba == first) << "the frame differs from the first configuration's";
        if (fromGL)
        {
            // Vulkan's clip space has y down, OpenGL's y up: with the same matrices the two frames
            // are each other's mirror, so they are compared in one row order.
            ComparedImage mirrored = frame;
            const size_t rowBytes = size_t(frame.width) * 4;
            for (uint32_t y = 0; y < frame.height; ++y)
                std::copy_n(frame.rgba.begin() + ptrdiff_t((frame.height - 1 - y) * rowBytes), rowBytes,
                    mirrored.rgba.begin() + ptrdiff_t(y * rowBytes));
            ImageCompareOptions withinOne;
            withinOne.tolerance = 1;
            const ImageCompareResult gl = CompareImages(mirrored, glFrame, withinOne);
            EXPECT_EQ(gl.status, kImagesMatch) << gl.message;
        }
        else
        {
            const ImageCompareResult reference = run.Compare();
            EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
        }
        RemoveGfxSceneRun(run);
    }
}

TEST_F(GfxSceneVulkanTest, TheThreadingAndGraphicsJobsConfigurationsGiveByteIdenticalFrames)
{
    ExpectConfigurationsAgree("clear-triangle", false, false);
    ExpectConfigurationsAgree("targets", true, true);
}

// Immediate-mode batches through the Vulkan transient geometry buffer, with the Vulkan twin of
// "Test/Unlit".
TEST_F(GfxSceneVulkanTest, TheImmediateSceneAgreesWithTheGLFrameInEveryConfiguration)
{
    ExpectConfigurationsAgree("immediate", true, false);
}

// Depth-tested, textured quads into a multisampled render texture, resolved, grabbed and drawn to
// the back buffer with the Vulkan twin of "Test/Lit"; and a thousand cubes through the device
// layer's instancing with the twin of the instancing program.
TEST_F(GfxSceneVulkanTest, TheDrawAndInstancedScenesAgreeWithTheGLFramesInEveryConfiguration)
{
    ExpectConfigurationsAgree("draw", true, false);
    ExpectConfigurationsAgree("instanced", true, false);
}
} // namespace
