// The "renderers" scene: a Transform hierarchy of three mesh renderers flattened from the registry
// into render nodes (the job pass with no workers and with 7, the main-thread pass for the mesh
// with changes still to upload) and drawn through the nodes' draw callbacks equals the raw
// reference exactly on each device and in every threading mode, and byte for byte the same frame
// across threading modes; moving the root reaches both children's node matrices and bounds after
// one renderer update, and a warm flatten allocates nothing. The scene saved into a level file by
// the project's writer and loaded again as a scene gives three nodes again, and that reloaded frame
// is the one compared with the reference (and, on GL, with frame 1).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
void ExpectRenderersLog(const GfxSceneRun& run, bool frameComparisons)
{
    EXPECT_NE(run.log.find("renderers: frame 1 nodes 3 deferred "), std::string::npos) << run.Report();
    // The child cube's mesh still had changes to upload: the main-thread pass took it.
    EXPECT_EQ(run.log.find("renderers: frame 1 nodes 3 deferred 0\n"), std::string::npos) << run.Report();
    EXPECT_NE(run.log.find("renderers: moved parent: 3 of 3 nodes match\n"), std::string::npos) << run.Report();
    for (const char* line : {"renderers: frame 2 workers 0 nodes 3 jobs 1 flatten allocations 0 (",
             "renderers: frame 3 workers 7 nodes 3 jobs 3 flatten allocations 0 (",
             "renderers: reloaded 3 renderers, nodes 3\n"})
        EXPECT_NE(run.log.find(line), std::string::npos) << line << run.Report();
    if (!frameComparisons)
        return;
    for (const char* line : {"renderers: frame 2 equals frame 1: 1\n", "renderers: frame 3 equals frame 1: 1\n",
             "renderers: the reloaded frame equals frame 1: 1\n"})
        EXPECT_NE(run.log.find(line), std::string::npos) << line << run.Report();
}

struct RenderersDeviceCase
{
    const char* device;
    const char* statusLine;
};

void RunRenderersOnDevice(const RenderersDeviceCase& device)
{
    const bool vulkan = std::string(device.device) == "vulkan";
    RunGfxSceneInEachThreading("renderers", std::string("--device ") + device.device + " --size 64x64", [&](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find(device.statusLine), std::string::npos) << run.Report();
        EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
        ExpectRenderersLog(run, !vulkan);
        const ImageCompareResult reference = run.Compare();
        EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
    });
}
} // namespace

TEST(GfxSceneRenderers, TheGLDeviceDrawsTheFlattenedRenderersAsTheReference)
{
    RunRenderersOnDevice({"glcore", "QueltGfxScene: status 0, 0 GL errors"});
}

TEST(GfxSceneRenderers, TheVulkanDeviceDrawsTheFlattenedRenderersAsTheReference)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0')
        << "The Vulkan scenes need an X server: DISPLAY is not set. Run them through scripts/with-xserver.sh (make test does).";
    RunRenderersOnDevice({"vulkan", "QueltGfxScene: status 0, 0 validation messages"});
}
