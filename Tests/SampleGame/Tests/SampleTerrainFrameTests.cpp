// The terrain level drawn by the build's player in a 640 x 480 window of the test X server, on
// OpenGL and on Vulkan (validation layer on), both exiting 0 with the screenshot the level's
// script asks for in its thirtieth frame. Each screenshot is checked against what the test works
// out itself from the level's numbers, in double and without the engine
// (SampleTerrainFrameReference.h): the splat probes, the trees' windows and the grass range. The
// two devices' frames agree within 2 per channel away from the outlines and the patch borders, and
// neither log holds the terrain engine's complaints. Half a second later the wind has swayed the
// mesh trees, and nothing else has changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Tests/GfxScene/Tests/PlayerFrameRun.h"
#include "Tests/SampleGame/SampleGame.h"
#include "Tests/SampleGame/Tests/SampleGameFrameTest.h"
#include "Tests/SampleGame/Tests/SampleTerrainFrameReference.h"

namespace
{
constexpr int kFrameWidth = kSampleTerrainFrameWidth;
constexpr int kFrameHeight = kSampleTerrainFrameHeight;

const char* const kAbsentTerrainMessages[] = {"Unable to find shaders used for the terrain engine", "Tree removed",
    "Detail removed", "different heightmap resolution"};

void ExpectNoFailures(const std::vector<std::string>& failures)
{
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
}

struct TerrainRun
{
    ComparedImage frame;
    ComparedImage later;
};

class SampleTerrainFrameTest : public SampleGameFrameTest
{
protected:
    void SetUp() override
    {
        SampleGameOptions options;
        options.withScripts = true;
        options.withTerrain = true;
        ASSERT_NO_FATAL_FAILURE(WriteGame("QueltTerrainFrame", options));
    }

    // One device's run in a folder of its own, its screenshot read.
    void Run(const std::string& name, const std::vector<std::string>& arguments, bool vulkan, TerrainRun& result)
    {
        WindowedPlayerOptions options;
        options.deviceArguments = arguments;
        options.vulkan = vulkan;
        const PlayerFrameRun run = m_Frames.RunPlayer(name, m_Frames.Path() + "/game", options);
        ASSERT_EQ(run.status, 0) << name << "\n" << run.Report();
        EXPECT_NE(run.log.find("TerrainLevel quits at frame "), std::string::npos) << run.log;
        for (const char* message : kAbsentTerrainMessages)
            EXPECT_EQ(run.log.find(message), std::string::npos) << name << ": " << message;
        ASSERT_TRUE(run.ReadScreenshot(kSampleGameTerrainScreenshotName, uint32_t(kFrameWidth), uint32_t(kFrameHeight), result.frame)) << name;
        ASSERT_TRUE(run.ReadScreenshot(kSampleGameTerrainLaterScreenshotName, uint32_t(kFrameWidth), uint32_t(kFrameHeight), result.later)) << name;
    }
};
} // namespace

TEST_F(SampleTerrainFrameTest, BothDevicesDrawTheSplatsTreesAndGrassWhereTheLevelsNumbersPutThemAndTheWindSwaysTheTrees)
{
    TerrainRun gl, vulkan;
    Run("gl", {"-force-glcore"}, false, gl);
    if (HasFatalFailure())
        return;
    {
        SCOPED_TRACE("OpenGL");
        ExpectNoFailures(CheckSampleTerrainFrame(gl.frame));
        ExpectNoFailures(CheckSampleTerrainWindFrames(gl.frame, gl.later));
    }
    Run("vulkan", {"-force-vulkan"}, true, vulkan);
    if (HasFatalFailure())
        return;
    {
        SCOPED_TRACE("Vulkan");
        ExpectNoFailures(CheckSampleTerrainFrame(vulkan.frame));
        ExpectNoFailures(CheckSampleTerrainWindFrames(vulkan.frame, vulkan.later));
    }
    // Each run takes its screenshot in its thirtieth frame on its own clock, so the mesh trees the
    // wind sways stand apart between the runs: they are not compared. The rest must agree.
    uint64_t compared = 0;
    ExpectNoFailures(CompareSampleTerrainFrames(gl.frame, vulkan.frame, SampleTerrainSwayingTreeWindows(), compared));
}
