// The harness's "compute" scene: the stored compute shader loaded from the compute fixture file
// picks its variant by device and level, and its kernel fills a compute buffer with 3 x i by a
// direct dispatch, an indirect dispatch and a command buffer, in every threading mode, equal to
// the raw GL run of the same kernel text (GL) or to the expected values (Vulkan).
#include <gtest/gtest.h>

#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

TEST(GfxSceneCompute, TheStoredKernelFillsTheBufferByEveryDispatchOnEachDevice)
{
    const struct
    {
        const char* arguments;
        const char* variant;
    } cases[] = {
        {"--device glcore", "(17, 12)"},
        {"--device glcore --threading st", "(17, 12)"},
        {"--device glcore --threading mt", "(17, 12)"},
        // ES 3.1 falls back to the ES 3.0 variant: the file has no (11, 3).
        {"--device gles3 --level 3", "(11, 2)"},
        {"--device gles3 --level 3 --threading mt", "(11, 2)"},
        {"--device vulkan", "(21, 0)"},
        {"--device vulkan --threading mt", "(21, 0)"},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.arguments);
        const GfxSceneRun run = RunGfxScene("compute", entry.arguments);
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_EQ(run.Compare().status, kImagesMatch) << run.Report();
        EXPECT_NE(run.log.find(std::string("compute: Fill uses the variant ") + entry.variant + " with 1 kernels"), std::string::npos)
            << run.Report();
        for (const char* line : {"compute: dispatch (16, 1, 1) sent read back 0, 3, ..., 3069",
                 "compute: indirect dispatch sent read back 0, 3, ..., 3069",
                 "compute: command buffer dispatch read back 0, 3, ..., 3069"})
        {
            EXPECT_NE(run.log.find(line), std::string::npos) << line << "\n" << run.Report();
        }
        if (std::string(entry.arguments).find("vulkan") != std::string::npos)
        {
            EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << run.Report();
        }
        else
        {
            EXPECT_NE(run.log.find("compute: the raw GL reference read back 0, 3, ..., 3069"), std::string::npos) << run.Report();
        }
        RemoveGfxSceneRun(run);
    }
}
