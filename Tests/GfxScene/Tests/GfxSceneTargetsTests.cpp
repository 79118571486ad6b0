// The scene harness's "targets" scene on each GL device kind, and the harness's own refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
struct TargetsCase
{
    const char* arguments;
};

TEST(GfxSceneTargets, TheRenderTextureAndTheBackBufferReadBackTheClearAndTheTriangleOnEveryDevice)
{
    const TargetsCase cases[] = {
        {"--device glcore"},
        {"--device gles3"},
        {"--device gles2"},
        {"--device glcore --threading st --size 40x24"},
        {"--device glcore --threading mt"},
        {"--device gles3 --threading mt"},
        {"--device glcore --level 5"},
    };
    for (const TargetsCase& c : cases)
    {
        SCOPED_TRACE(c.arguments);
        const GfxSceneRun run = RunGfxScene("targets", c.arguments);
        ASSERT_EQ(run.status, 0) << run.output << run.log.substr(run.log.size() > 2000 ? run.log.size() - 2000 : 0);
        EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 GL errors"), std::string::npos) << run.log;
        ComparedImage frame;
        ASSERT_TRUE(run.ReadFrame(frame));
        // The render texture above the back buffer: each the clear colour with one red triangle in
        // its lower left part, drawn over the same pixels in both.
        ASSERT_EQ(frame.height % 2, 0u);
        const uint32_t half = frame.height / 2;
        size_t red[2] = {0, 0};
        for (uint32_t y = 0; y < frame.height; ++y)
            for (uint32_t x = 0; x < frame.width; ++x)
            {
                const uint8_t* pixel = frame.Pixel(x, y);
                const std::vector<int> value(pixel, pixel + 4);
                if (value == std::vector<int> {255, 0, 0, 255})
                    ++red[y / half];
                else
                    EXPECT_EQ(value, (std::vector<int> {64, 128, 191, 255})) << x << ", " << y;
            }
        EXPECT_GT(red[0], size_t(frame.width) * half / 8);
        EXPECT_EQ(red[0], red[1]);
        EXPECT_EQ(frame.Pixel(frame.width - 1, 0)[2], 191) << "the right column is clear";
        const ImageCompareResult reference = run.Compare();
        EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
        RemoveGfxSceneRun(run);
    }
}

TEST(GfxSceneTargets, BadArgumentsEndWithTheUsageAndWriteNoImage)
{
    const char* const cases[] = {
        "--device metal",
        "--device glcore --threading many",
        // Options of the Vulkan device alone, on a GL device, and values out of their range.
        "--device glcore --msaa 4",
        "--device gles3 --jobs native",
        "--device glcore --frames 3",
        "--device vulkan --level 5",
        "--device vulkan --msaa 3",
        "--device vulkan --jobs sometimes",
        "--device vulkan --frames 0",
        "--device vulkan --resize 0x600",
        "--device glcore --color-space srgb",
        "--device vulkan --color-space srgb",
        "--device glcore --draw-variant sampler",
        // A scene that draws one frame cannot be repeated or resized.
        "--device vulkan --frames 2",
        "--device vulkan --resize 800x600",
        "--device glcore --size 0x10",
        "--device glcore --level 13",
        "--device gles2 --level 12",
        "--device glcore --level 3",
    };
    for (const char* arguments : cases)
    {
        SCOPED_TRACE(arguments);
        const GfxSceneRun run = RunGfxScene("targets", arguments);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("usage: QueltGfxScene"), std::string::npos) << run.output;
        EXPECT_FALSE(std::filesystem::exists(run.FramePath()));
        RemoveGfxSceneRun(run);
    }
    // The Vulkan scene's SPIR-V program does not run on a GL device.
    const GfxSceneRun vulkanOnly = RunGfxScene("clear-triangle", "--device glcore");
    EXPECT_EQ(vulkanOnly.status, 1);
    EXPECT_NE(vulkanOnly.output.find("runs on the Vulkan device only"), std::string::npos) << vulkanOnly.output;
    RemoveGfxSceneRun(vulkanOnly);
    const GfxSceneRun unknown = RunGfxScene("no-such-scene", "--device glcore");
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.output.find("scenes: targets"), std::string::npos) << unknown.output;
    RemoveGfxSceneRun(unknown);
}
} // namespace
