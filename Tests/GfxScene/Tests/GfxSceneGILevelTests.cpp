// The sample game's real-time GI level in the harness on both devices: loaded as the player loads
// it, converged, the panel lit and converged again, and drawn from the screenshot pose. The frame
// at the lit room's checked pixels (the sunlit floor and the back wall, worked out on the CPU from
// the converged texels) is within 4 per channel on the GL device and on the Vulkan device, each
// direct and threaded, with no validation message: the level's objects, and the built-in shaders its
// graphics settings name, go before the device. Both devices converge to the same texels, so their
// checks agree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
constexpr int kGILevelFrameTolerance = 4;

struct GILevelDevice
{
    const char* name;
    const char* arguments;
    bool vulkan;
};
const GILevelDevice kGILevelDevices[] = {
    {"glcore", "--device glcore --size 640x480", false},
    {"glcore mt", "--device glcore --size 640x480 --threading mt", false},
    {"vulkan", "--device vulkan --size 640x480 --window 640x480", true},
    {"vulkan mt", "--device vulkan --size 640x480 --window 640x480 --threading mt", true},
};

/// The run's lit-room checks against its own frame; the checks for the comparison between devices.
std::vector<GfxSceneCheckPixel> ExpectGILevelRun(const GfxSceneRun& run, bool vulkan)
{
    EXPECT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find(vulkan ? "QueltGfxScene: status 0, 0 validation messages" : "QueltGfxScene: status 0, 0 GL errors"),
        std::string::npos)
        << run.Report();
    EXPECT_EQ(GfxSceneLogLine(run.log, "gi-level: converged ").rfind("1 after ", 0), 0u) << run.Report();
    EXPECT_EQ(GfxSceneLogLine(run.log, "gi-level: lit panel converged ").rfind("1 after ", 0), 0u) << run.Report();
    const std::vector<GfxSceneCheckPixel> checks = ReadGfxSceneCheckPixels(run.folder + "/checks.txt");
    EXPECT_FALSE(checks.empty()) << "the harness names no pixel to check\n" << run.Report();
    ComparedImage frame;
    std::string error;
    if (!ReadPngImage(run.FramePath(), frame, error))
    {
        ADD_FAILURE() << error;
        return checks;
    }
    int compared = 0;
    for (const GfxSceneCheckPixel& check : checks)
    {
        // The frame shows the room with the panel lit.
        if (check.node.rfind("lit panel ", 0) != 0 || check.x >= frame.width || check.y >= frame.height)
            continue;
        ++compared;
        const uint8_t* pixel = frame.Pixel(check.x, check.y);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(int(pixel[channel]), check.rgba[channel], kGILevelFrameTolerance)
                << check.node << " at (" << check.x << ", " << check.y << "), channel " << channel;
    }
    // Two regions of 5 x 5 pixels.
    EXPECT_EQ(compared, 50);
    return checks;
}
} // namespace

TEST(GfxSceneGILevel, TheLitRoomIsDrawnAsTheConvergedTexelsGiveItOnBothDevices)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    std::vector<GfxSceneCheckPixel> first;
    for (const GILevelDevice& device : kGILevelDevices)
    {
        SCOPED_TRACE(device.name);
        const GfxSceneRun run = RunGfxScene("gi-level", device.arguments);
        const std::vector<GfxSceneCheckPixel> checks = ExpectGILevelRun(run, device.vulkan);
        if (first.empty())
            first = checks;
        else
        {
            ASSERT_EQ(checks.size(), first.size());
            for (size_t i = 0; i < checks.size(); ++i)
            {
                EXPECT_EQ(checks[i].node, first[i].node);
                EXPECT_EQ(checks[i].x, first[i].x);
                EXPECT_EQ(checks[i].y, first[i].y);
                for (int channel = 0; channel < 3; ++channel)
                    EXPECT_NEAR(checks[i].rgba[channel], first[i].rgba[channel], 1) << checks[i].node << " check " << i;
            }
        }
        if (!::testing::Test::HasFailure())
            RemoveGfxSceneRun(run);
    }
}
