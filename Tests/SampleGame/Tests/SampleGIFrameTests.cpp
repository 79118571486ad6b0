// The real-time GI level drawn by the build's player in a 640 x 480 window of the test X server, on
// OpenGL and on Vulkan (validation layer on), both exiting 0 with the two screenshots the level's
// script takes from its fixed pose: the converged room before the panel is lit, and after the GI
// took the panel's emission in. Each is checked against the scene harness's "gi-level", which
// loads the same level, converges its GI on the same device and works out the frame path on the CPU
// from the converged irradiance texels (bilinear lookup through each renderer's lightmap
// scale-offset, times the material's colour plus its emission): 5 x 5 pixels where the Sun falls
// through the window onto the floor, and on the back wall beside the panel, within 4 per channel.
// The room's shader has no direct-light term, so the sunlit floor carries only what the GI output
// holds there; with the panel dark that is a few steps of 255, and the lit panel's frame is the one
// that tells a wrong texel, row or scale-offset apart. The whole frame is not compared: the software
// rasterisers' filtering of the shared-exponent output format departs from the bilinear blend of the
// decoded texels where the texels blended differ in exponent (by tens of steps next to the lit
// panel; the harness's own frame and the player's show the same rings), so the harness places each
// region, near its point, where every pixel blends texels of one exponent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Tests/GfxScene/Tests/GfxSceneRun.h"
#include "Tests/GfxScene/Tests/PlayerFrameRun.h"
#include "Tests/SampleGame/SampleGame.h"
#include "Tests/SampleGame/Tests/SampleGameFrameTest.h"
#include "Tests/SampleGame/Tests/SampleGamePlayerLog.h"

namespace
{
constexpr int kGIFrameWidth = 640;
constexpr int kGIFrameHeight = 480;
/// Per channel, the player's screenshot against the harness's frame path.
constexpr int kGIFrameTolerance = 4;

struct GIShot
{
    const char* screenshot;
    /// The harness's checks for it start with this.
    const char* checkPrefix;
};
const GIShot kGIShots[] = {
    {kSampleGameGIScreenshotName, "dark panel "},
    {kSampleGameGILitScreenshotName, "lit panel "},
};

class SampleGIFrameTest : public SampleGameFrameTest
{
protected:
    void SetUp() override
    {
        SampleGameOptions options;
        options.withScripts = true;
        options.withGI = true;
        ASSERT_NO_FATAL_FAILURE(WriteGame("QueltGIFrame", options));
    }
};

void ExpectGIShotMatchesChecks(const ComparedImage& shot, const std::vector<GfxSceneCheckPixel>& checks, const std::string& prefix)
{
    int compared = 0;
    for (const GfxSceneCheckPixel& check : checks)
    {
        if (check.node.rfind(prefix, 0) != 0)
            continue;
        ++compared;
        ASSERT_LT(check.x, shot.width);
        ASSERT_LT(check.y, shot.height);
        const uint8_t* pixel = shot.Pixel(check.x, check.y);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(int(pixel[channel]), check.rgba[channel], kGIFrameTolerance)
                << check.node << " at (" << check.x << ", " << check.y << "), channel " << channel;
    }
    // Two regions of 5 x 5 pixels.
    EXPECT_EQ(compared, 50) << prefix;
}
} // namespace

TEST_F(SampleGIFrameTest, BothDevicesDrawTheRoomAsTheHarnessWorksItOutFromTheConvergedTexels)
{
    struct Device
    {
        const char* name;
        const char* argument;
        const char* harnessArguments;
        bool vulkan;
    };
    for (const Device& device : {Device {"gl", "-force-glcore", "--device glcore --size 640x480", false},
             Device {"vulkan", "-force-vulkan", "--device vulkan --size 640x480 --window 640x480", true}})
    {
        SCOPED_TRACE(device.name);
        const GfxSceneRun reference = RunGfxScene("gi-level", device.harnessArguments);
        ASSERT_EQ(reference.status, 0) << reference.Report();
        EXPECT_NE(GfxSceneLogLine(reference.log, "gi-level: converged ").rfind("1 after ", 0), std::string::npos)
            << reference.Report();
        const std::vector<GfxSceneCheckPixel> checks = ReadPlayerFrameReferenceChecks(reference, device.vulkan);
        WindowedPlayerOptions options;
        options.deviceArguments = {device.argument};
        options.vulkan = device.vulkan;
        const PlayerFrameRun run = m_Frames.RunPlayer(device.name, m_Frames.Path() + "/game", options);
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_EQ(SampleGameLinesStartingWith(run.log, "GIRoom camera at "),
            std::vector<std::string> {"GIRoom camera at (0, 2.2, 31.8) euler (30, 180, 0)"})
            << run.Report();
        EXPECT_EQ(SampleGameLinesStartingWith(run.log, "DynamicGI.isConverged=True at frame ").size(), 1u) << run.Report();
        EXPECT_EQ(SampleGameLinesStartingWith(run.log, "GIRoom quits at frame ").size(), 1u) << run.Report();
        // A GI system or probe set that failed to load or a missing output would show here.
        EXPECT_EQ(SampleGameEngineMessages(run.log), std::vector<std::string> {"no boot config - using default values"})
            << run.Report();
        for (const GIShot& shot : kGIShots)
        {
            SCOPED_TRACE(shot.screenshot);
            ComparedImage image;
            ASSERT_TRUE(run.ReadScreenshot(shot.screenshot, uint32_t(kGIFrameWidth), uint32_t(kGIFrameHeight), image));
            ExpectGIShotMatchesChecks(image, checks, shot.checkPrefix);
        }
        if (!HasFailure())
            RemoveGfxSceneRun(reference);
    }
}
