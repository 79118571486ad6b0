// The harness's "streaming" scene: streamed textures reach the device through the upload manager
// over several frames, with a ring smaller than their data, in every threading mode and on both
// devices, and read back as the resource file's bytes.
#include <gtest/gtest.h>

#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

TEST(GfxSceneStreaming, StreamedTexturesReachTheDeviceOverFramesAsTheFilesBytes)
{
    for (const char* arguments : {"--device glcore", "--device glcore --threading st", "--device glcore --threading mt",
             "--device vulkan", "--device vulkan --threading mt"})
    {
        SCOPED_TRACE(arguments);
        const GfxSceneRun run = RunGfxScene("streaming", arguments);
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_EQ(run.Compare().status, kImagesMatch) << run.Report();
        EXPECT_NE(run.log.find("streaming: 48 textures of 21844 bytes uploaded through the manager in"), std::string::npos)
            << run.Report();
        if (std::string(arguments).find("vulkan") != std::string::npos)
        {
            EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << run.Report();
        }
        RemoveGfxSceneRun(run);
    }
}
