// The scene harness's "probe-volume" scene: a light probe proxy volume of a 10-unit box at 0.25
// probes per unit gets a 4 x 4 x 4 grid, and its coefficient texture (16 x 4 x 4 texels of four
// floats), filled by the fill jobs and uploaded by the volume manager's frame, reads back from the
// device equal to the CPU sampling of the same probes within 1e-6: on GL core through
// glGetTextureImage, on Vulkan through the harness's own copy of each slice with no validation
// message, directly and through the threaded device.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
void ExpectProbeVolumeSceneMatchesTheCPUSampling(const GfxSceneRun& run)
{
    EXPECT_NE(run.log.find("probe-volume: grid 4 x 4 x 4, texture 16 x 4 x 4 format 6, active 1"), std::string::npos)
        << run.Report();
    const size_t at = run.log.find(" floats read back, largest difference ");
    ASSERT_NE(at, std::string::npos) << run.Report();
    const size_t lineStart = run.log.rfind("probe-volume: ", at);
    ASSERT_NE(lineStart, std::string::npos);
    unsigned floats = 0;
    double largest = -1.0;
    ASSERT_EQ(std::sscanf(run.log.c_str() + lineStart, "probe-volume: %u floats read back, largest difference %lf",
                  &floats, &largest),
        2)
        << run.log.substr(lineStart, 120);
    EXPECT_EQ(floats, 16u * 4u * 4u * 4u);
    EXPECT_GE(largest, 0.0);
    EXPECT_LE(largest, 1e-6) << run.Report();
    // A float within 1e-6 may still round to the neighbouring byte.
    ImageCompareOptions options;
    options.tolerance = 1;
    EXPECT_EQ(CompareImageFiles(run.FramePath(), run.ReferencePath(), options).status, kImagesMatch) << run.Report();
}
} // namespace

TEST(GfxSceneProbeVolume, TheCoefficientTextureReadsBackAsTheCPUSamplingOnGL)
{
    for (const char* arguments : {"--device glcore", "--device glcore --threading mt"})
    {
        SCOPED_TRACE(arguments);
        const GfxSceneRun run = RunGfxScene("probe-volume", arguments);
        ASSERT_EQ(run.status, 0) << run.Report();
        ExpectProbeVolumeSceneMatchesTheCPUSampling(run);
        RemoveGfxSceneRun(run);
    }
}

TEST(GfxSceneProbeVolume, TheCoefficientTextureReadsBackAsTheCPUSamplingOnVulkan)
{
    for (const char* arguments : {"--device vulkan", "--device vulkan --threading mt"})
    {
        SCOPED_TRACE(arguments);
        const GfxSceneRun run = RunGfxScene("probe-volume", arguments);
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << run.Report();
        ExpectProbeVolumeSceneMatchesTheCPUSampling(run);
        RemoveGfxSceneRun(run);
    }
}
