// The "billboards" scene: 100 billboard renderers of one asset, their render nodes drawn by the
// render batcher as one run and by the billboard drawing as one group, on GL core and Vulkan
// (validation layer on), direct and threaded: one device call draws them all. On GL the frame
// equals the quads the harness placed itself (from the asset's vertices and size, the billboards'
// transforms and the camera's tangent) drawn by its raw GL calls, within 1 outside the pixels next
// to their edges; on Vulkan it equals the harness's own picture of those quads and the GL run's
// raw GL reference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

TEST(GfxSceneBillboards, AHundredBillboardsTakeOneDrawAndMatchTheRawGLReferenceOnGLAndVulkan)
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
    // The GL runs' raw GL reference, kept for the Vulkan frames.
    const std::string glReference = ::testing::TempDir() + "billboards-gl-reference.png";
    std::filesystem::remove(glReference);
    for (const Device& device : devices)
    {
        SCOPED_TRACE(device.arguments);
        RunGfxSceneInEachThreading("billboards", device.arguments, [&](const GfxSceneRun& run) {
            ASSERT_EQ(run.status, 0) << run.Report();
            EXPECT_NE(run.log.find(device.statusLine), std::string::npos) << run.Report();
            EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
            EXPECT_EQ(GfxSceneLogLine(run.log, "billboards: stats "), "draw calls 1") << run.Report();
            ExpectGfxSceneFrameMatchesOutsideEdges(run);
            if (!device.vulkan)
            {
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
