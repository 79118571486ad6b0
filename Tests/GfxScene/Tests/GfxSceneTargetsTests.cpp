// The scene harness's "targets" scene on each GL device kind, and the harness's own refusals.
#include <gtest/gtest.h>

#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
struct TargetsCase
{
    const char* arguments;
};

TEST(GfxSceneTargets, TheRenderTextureAndTheBackBufferReadBackTheClearColourOnEveryDevice)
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
        // The render texture above the back buffer: every pixel of both is the clear colour.
        const ComparedImage expected = ComparedImage::Filled(frame.width, frame.height, 64, 128, 191, 255);
        const ImageCompareResult exact = CompareImages(frame, expected, ImageCompareOptions());
        EXPECT_EQ(exact.status, kImagesMatch) << exact.message;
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
        "--device glcore --color-space linear",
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
