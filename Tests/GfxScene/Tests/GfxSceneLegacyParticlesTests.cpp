// The "legacy-particles" scene: six legacy particle renderers, one per render mode, their quads
// built at draw time into the device's transient buffer, on GL core and Vulkan (validation layer
// on), direct and threaded. On GL the frame equals the quads the harness placed itself (from the
// particles read back, the renderers' settings, the emitters' transforms and the camera) drawn by
// its raw GL calls, and the harness's own picture of them, within 1 outside the pixels next to
// their edges; on Vulkan it equals that picture and the GL run's raw GL reference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

TEST(GfxSceneLegacyParticles, EveryRenderModeDrawsTheQuadsTheHarnessPlacesOnGLAndVulkan)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    struct Device
    {
        const char* arguments;
        const char* statusLine;
        bool vulkan;
    };
    const Device devices[] = {
        {"--device glcore --size 640x480", "QueltGfxScene: status 0, 0 GL errors", false},
        {"--device vulkan --size 640x480 --window 640x480", "QueltGfxScene: status 0, 0 validation messages", true},
    };
    const std::string glReference = ::testing::TempDir() + "legacy-particles-gl-reference.png";
    std::filesystem::remove(glReference);
    for (const Device& device : devices)
    {
        SCOPED_TRACE(device.arguments);
        RunGfxSceneInEachThreading("legacy-particles", device.arguments, [&](const GfxSceneRun& run) {
            ASSERT_EQ(run.status, 0) << run.Report();
            EXPECT_NE(run.log.find(device.statusLine), std::string::npos) << run.Report();
            EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
            EXPECT_EQ(GfxSceneLogLine(run.log, "legacy-particles: "), "96 particles") << run.Report();
            ExpectGfxSceneFrameMatchesOutsideEdges(run);
            if (!device.vulkan)
            {
                ExpectGfxSceneImagesMatchOutsideEdges(run, "frame.png", "quads.png");
                std::filesystem::copy_file(run.ReferencePath(), glReference, std::filesystem::copy_options::overwrite_existing);
                return;
            }
            ASSERT_TRUE(std::filesystem::exists(glReference)) << "the GL runs come first";
            std::filesystem::copy_file(glReference, run.folder + "/gl-reference.png");
            ExpectGfxSceneImagesMatchOutsideEdges(run, "frame.png", "gl-reference.png");
        });
    }
    std::filesystem::remove(glReference);
}
