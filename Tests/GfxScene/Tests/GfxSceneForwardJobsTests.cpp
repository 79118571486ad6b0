// The "forward-jobs" scene: 300 cubes that the forward loop draws first in one render job, then,
// with 7 job threads and graphics jobs on, split into several. On GL core (direct, one job after
// the other; threaded, recorded on job threads) the split frame equals the single-job frame byte
// for byte and the harness's projection of the cubes outside their edges; on Vulkan (direct, one
// job after the other; with its native graphics jobs, each a secondary command buffer recorded on
// a job thread; threaded, recorded on job threads; validation layer on) the split frame equals the
// single-job frame of "forward-jobs-single" and the GL frame byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
void ExpectForwardJobsLog(const GfxSceneRun& run, bool split)
{
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find("forward-jobs: frame 1 render jobs 1\n"), std::string::npos) << run.Report();
    EXPECT_NE(run.log.find(split ? "forward-jobs: frame 2 render jobs 7\n" : "forward-jobs: frame 2 render jobs 1\n"),
        std::string::npos)
        << run.Report();
    EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
}
} // namespace

TEST(GfxSceneForwardJobs, TheSplitFrameEqualsTheSingleJobFrameOnGLAndVulkan)
{
    ComparedImage glFrame;
    RunGfxSceneInEachThreading("forward-jobs", "--device glcore --size 320x240", [&](const GfxSceneRun& run) {
        ASSERT_NO_FATAL_FAILURE(ExpectForwardJobsLog(run, true));
        EXPECT_NE(run.log.find("forward-jobs: frame 2 equals frame 1: 1"), std::string::npos) << run.Report();
        ExpectGfxSceneFrameMatchesOutsideEdges(run);
        if (glFrame.rgba.empty())
        {
            ASSERT_TRUE(run.ReadFrame(glFrame));
        }
    });
    ASSERT_FALSE(glFrame.rgba.empty());

    const std::string vulkan = "--device vulkan --size 320x240 --window 320x240";
    const GfxSceneRun single = RunGfxScene("forward-jobs-single", vulkan);
    ASSERT_NO_FATAL_FAILURE(ExpectForwardJobsLog(single, false));
    ASSERT_NO_FATAL_FAILURE(ExpectVulkanRunMatchesGLFrame(single, glFrame));
    for (const char* mode : {"--threading direct", "--jobs native", "--threading mt"})
    {
        SCOPED_TRACE(mode);
        const GfxSceneRun run = RunGfxScene("forward-jobs", vulkan + " " + mode);
        ASSERT_NO_FATAL_FAILURE(ExpectForwardJobsLog(run, true));
        ASSERT_NO_FATAL_FAILURE(ExpectVulkanRunMatchesGLFrame(run, glFrame));
    }
}
