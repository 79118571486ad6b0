// The "warmup" scene: a variant collection of 24 variants over three fixture shaders is warmed up
// on GL core (direct and through the threaded client) and on Vulkan (validation layer on); the
// warm-up makes the pipelines, the scene's first draws with the same variants make no program or
// pipeline, and nothing visible is drawn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
struct WarmupSceneCase
{
    const char* arguments;
    /// What the warm-up itself made: on GL the programs of the variants a load leaves for their
    /// first use, on Vulkan the pipelines.
    const char* warmUpCreations;
};

TEST(GfxSceneWarmup, TheWarmUpMakesWhatTheFirstDrawsWouldAndDrawsNothingVisible)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";

    const WarmupSceneCase cases[] = {
        {"--device glcore --size 128x128", "warmup: the warm-up created 2 programs and 0 pipelines"},
        {"--device glcore --threading mt --size 128x128", "warmup: the warm-up created 2 programs and 0 pipelines"},
        {"--device vulkan --size 128x128 --window 128x128", "warmup: the warm-up created 0 programs and 5 pipelines"},
    };
    ComparedImage glFrame;
    for (const WarmupSceneCase& run : cases)
    {
        SCOPED_TRACE(run.arguments);
        const bool vulkan = std::string(run.arguments).find("vulkan") != std::string::npos;
        const GfxSceneRun scene = RunGfxScene("warmup", run.arguments);
        ASSERT_EQ(scene.status, 0) << scene.Report();
        EXPECT_NE(scene.log.find("Shader warmup: 3 shaders 24 combinations "), std::string::npos) << scene.Report();
        EXPECT_NE(scene.log.find("warmup: warmed up 1\n"), std::string::npos) << scene.Report();
        EXPECT_NE(scene.log.find(run.warmUpCreations), std::string::npos) << scene.Report();
        EXPECT_NE(scene.log.find("warmup: the scene's draws created 0 programs and 0 pipelines"), std::string::npos)
            << scene.Report();
        ComparedImage frame;
        ASSERT_TRUE(scene.ReadFrame(frame));
        if (vulkan)
        {
            EXPECT_NE(scene.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << scene.Report();
            EXPECT_EQ(scene.log.find("VULKAN DEBUG:"), std::string::npos) << scene.Report();
            EXPECT_TRUE(frame.rgba == glFrame.rgba) << "the Vulkan frame differs from the GL frame";
        }
        else
        {
            const ImageCompareResult reference = scene.Compare();
            EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
            const uint8_t* pixel = frame.Pixel(64, 64);
            EXPECT_EQ(std::vector<int>(pixel, pixel + 4), (std::vector<int> {0, 64, 128, 255})) << "the clear colour";
            glFrame = frame;
        }
        RemoveGfxSceneRun(scene);
    }
}
} // namespace
