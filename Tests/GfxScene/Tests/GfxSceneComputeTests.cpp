// The harness's "compute" scene: the stored compute shader loaded from the compute fixture file
// picks its variant by device and level, and its kernel fills a compute buffer with 3 x i by a
// direct dispatch, an indirect dispatch and a command buffer, in every threading mode, equal to
// the raw GL run of the same kernel text (GL) or to the expected values (Vulkan). On GL core and
// Vulkan a command buffer then draws the buffer as the vertex source of points, whose picture
// holds element i on pixel (i mod 32, i / 32) from the bottom left.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

TEST(GfxSceneCompute, TheStoredKernelFillsTheBufferByEveryDispatchOnEachDevice)
{
    const struct
    {
        const char* arguments;
        const char* variant;
        bool points;
    } cases[] = {
        {"--device glcore", "(17, 12)", true},
        {"--device glcore --threading st", "(17, 12)", true},
        {"--device glcore --threading mt", "(17, 12)", true},
        // ES 3.1 falls back to the ES 3.0 variant: the file has no (11, 3). The points shader has
        // no ES program.
        {"--device gles3 --level 3", "(11, 2)", false},
        {"--device gles3 --level 3 --threading mt", "(11, 2)", false},
        {"--device vulkan", "(21, 0)", true},
        {"--device vulkan --threading mt", "(21, 0)", true},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.arguments);
        const GfxSceneRun run = RunGfxScene("compute", entry.arguments);
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_EQ(run.Compare().status, kImagesMatch) << run.Report();
        EXPECT_NE(run.log.find(std::string("compute: Fill uses the variant ") + entry.variant + " with 2 kernels"), std::string::npos)
            << run.Report();
        for (const char* line : {"compute: dispatch (16, 1, 1) sent read back 0, 3, ..., 3069",
                 "compute: indirect dispatch sent read back 0, 3, ..., 3069",
                 "compute: command buffer dispatch read back 0, 3, ..., 3069"})
        {
            EXPECT_NE(run.log.find(line), std::string::npos) << line << "\n" << run.Report();
        }
        ComparedImage frame;
        ASSERT_TRUE(run.ReadFrame(frame)) << run.Report();
        ASSERT_EQ(frame.width, 32u);
        ASSERT_EQ(frame.height, entry.points ? 128u : 96u) << "three read-back blocks, then the points";
        if (entry.points)
        {
            EXPECT_NE(run.log.find("compute: a command buffer dispatched CSMain and drew the buffer as 1024 points"),
                std::string::npos)
                << run.Report();
            int wrong = 0;
            for (uint32_t i = 0; i < 1024; ++i)
            {
                uint32_t value = 0;
                std::memcpy(&value, frame.Pixel(i % 32, 127 - i / 32), 4);
                wrong += value != 3 * i ? 1 : 0;
            }
            EXPECT_EQ(wrong, 0) << "points not where the shader puts them or not of their element's bytes";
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
