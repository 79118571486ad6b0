// The navigation game's drawn frame: the build's player runs the build's game in a 640 x 480
// window of the test X server, on OpenGL and on Vulkan, each directly and with the threaded device,
// and the screenshot the probe takes at frame 120 (the gate carved, the agents on their way) shows
// the floor's checker where the test's own projection of the camera (double precision, from the
// game's numbers) puts each chosen cell, the background beyond the floor's far and near edges, the
// wall's and the gate's tops, and each agent off the link in its colour at the place the game
// logged for it at that frame; and the whole frame equals, outside the triangles' edges, the scene
// harness's reference (--scene navigation) drawn from the game's table with the agents at those
// places. The Vulkan run prints no validation message. The harness's reference itself draws the
// same bytes with the threaded device, single-threaded or multi-threaded, as directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Tests/GfxScene/Tests/GfxSceneRun.h"
#include "Tests/GfxScene/Tests/PlayerFrameRun.h"
#include "Tests/NavigationGame/NavigationGame.h"
#include "Tests/NavigationGame/NavigationGameLooks.h"
#include "Tests/TestPaths.h"

namespace
{
constexpr uint32_t kFrameWidth = 640;
constexpr uint32_t kFrameHeight = 480;
// Per channel: every colour is a texel or a material colour drawn unlit.
constexpr int kFrameTolerance = 2;

struct FramePixel
{
    double column = 0.0;
    double row = 0.0; // from the top
    bool visible = false;
};

// The camera's view of a world point: its axes are the world's turned about x by the pitch (right
// = x, up = (0, cos, sin), forward = (0, -sin, cos)), then the perspective of its field of view.
FramePixel Project(double x, double y, double z)
{
    const double pitch = kNavigationGameCameraPitchDegrees * M_PI / 180.0;
    const double relative[3] = {x - kNavigationGameCameraPosition[0], y - kNavigationGameCameraPosition[1],
        z - kNavigationGameCameraPosition[2]};
    const double right = relative[0];
    const double up = relative[1] * std::cos(pitch) + relative[2] * std::sin(pitch);
    const double depth = -relative[1] * std::sin(pitch) + relative[2] * std::cos(pitch);
    const double focal = 1.0 / std::tan(0.5 * kNavigationGameCameraFieldOfView * M_PI / 180.0);
    const double aspect = double(kFrameWidth) / double(kFrameHeight);
    FramePixel pixel;
    const double ndcX = focal * right / (aspect * depth), ndcY = focal * up / depth;
    pixel.column = 0.5 * (ndcX + 1.0) * kFrameWidth;
    pixel.row = 0.5 * (1.0 - ndcY) * kFrameHeight;
    pixel.visible = depth > kNavigationGameCameraNear && pixel.column >= 0.0 && pixel.column < kFrameWidth && pixel.row >= 0.0 &&
        pixel.row < kFrameHeight;
    return pixel;
}

void ExpectColourAt(const ComparedImage& frame, const FramePixel& pixel, const uint8_t* rgb, const std::string& what)
{
    SCOPED_TRACE(what + " at (" + std::to_string(pixel.column) + ", " + std::to_string(pixel.row) + ")");
    ASSERT_TRUE(pixel.visible);
    const uint8_t* found = frame.Pixel(uint32_t(pixel.column), uint32_t(pixel.row));
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(int(found[channel]), int(rgb[channel]), kFrameTolerance) << "channel " << channel;
}

struct FrameDevice
{
    const char* name;
    std::vector<std::string> arguments;
    bool vulkan;
    /// The scene harness's device for the reference.
    const char* harnessDevice;
};

// The game's table with the agents' places appended, for the scene harness's reference; false
// with the reason in `error`.
bool WriteFrameReferenceTable(const std::string& folder, const std::map<std::string, std::vector<double>>& places, std::string& error)
{
    const std::string table = folder + "/NavigationGame.table";
    for (const char* file : {"NavigationGame.table", "NavigationGameChecker.raw", "NavigationGameWhite.raw"})
    {
        std::error_code failure;
        std::filesystem::copy_file(TestProgramPath(std::string("NavigationGame/") + file), folder + "/" + file,
            std::filesystem::copy_options::overwrite_existing, failure);
        if (failure)
        {
            error = std::string("cannot copy the build's ") + file + ": " + failure.message();
            return false;
        }
    }
    std::ofstream out(table, std::ios::app);
    out.precision(9);
    for (const auto& [name, place] : places)
        out << "place " << name << " " << place[0] << " " << place[1] << " " << place[2] << "\n";
    out.close();
    if (out.fail())
    {
        error = "cannot add the places to " + table;
        return false;
    }
    return true;
}

class NavigationGameFrameTest : public testing::TestWithParam<FrameDevice>
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(m_Frames.Open("QueltNavigationFrame")); }
    void TearDown() override { m_Frames.Close(HasFailure()); }

    PlayerFrameFolder m_Frames;
};
} // namespace

TEST_P(NavigationGameFrameTest, TheProbesScreenshotShowsTheLevelAndTheAgentsWhereTheCameraPutsThem)
{
    const FrameDevice& device = GetParam();
    WindowedPlayerOptions options;
    options.deviceArguments = device.arguments;
    options.vulkan = device.vulkan;
    options.seconds = 240.0;
    const PlayerFrameRun run = m_Frames.RunPlayer(device.name, TestProgramPath("NavigationGame/QueltPlayer_Data"), options);
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find(std::string(kNavigationGameLogPrefix) + "done|"), std::string::npos) << run.Report();
    ComparedImage frame;
    ASSERT_TRUE(run.ReadScreenshot(kNavigationGameScreenshotName, kFrameWidth, kFrameHeight, frame));

    // The top row looks 20 degrees down, past the floor's far edge; the bottom row 80 degrees
    // down, short of its near edge.
    uint8_t background[3];
    for (int channel = 0; channel < 3; ++channel)
        background[channel] = uint8_t(std::lround(kNavigationGameBackground[channel] * 255.0f));
    ExpectColourAt(frame, FramePixel{kFrameWidth / 2.0, 4.0, true}, background, "the background beyond the far edge");
    ExpectColourAt(frame, FramePixel{kFrameWidth / 2.0, kFrameHeight - 3.0, true}, background, "the background short of the near edge");

    // Cells away from the wall, the gate and every agent's way, in pairs of both colours: the
    // corners, the right edge's middle and the far left.
    const int cells[][2] = {{0, 0}, {1, 0}, {22, 0}, {23, 0}, {0, 22}, {1, 22}, {22, 22}, {23, 22}, {23, 12}, {22, 12}, {3, 20}, {4, 20}};
    const double half = 0.5 * kNavigationGameFloor.size[0];
    for (const auto& cell : cells)
    {
        const bool light = (cell[0] + cell[1]) % 2 == 0;
        ExpectColourAt(frame, Project(-half + cell[0] + 0.5, 0.0, -half + cell[1] + 0.5),
            light ? kNavigationGameCheckerLight : kNavigationGameCheckerDark,
            "the floor cell (" + std::to_string(cell[0]) + ", " + std::to_string(cell[1]) + ")");
    }

    // The wall's top along its length, and the gate's.
    const double wallTop = kNavigationGameWall.centre[1] + 0.5 * kNavigationGameWall.size[1];
    for (double z : {-9.0, -3.0, 3.0})
        ExpectColourAt(frame, Project(0.0, wallTop, z), kNavigationGameWallColor, "the wall's top at z " + std::to_string(z));
    const double gateTop = kNavigationGameGate.centre[1] + 0.5 * kNavigationGameGate.size[1];
    ExpectColourAt(frame, Project(0.0, gateTop, kNavigationGameGate.centre[2]), kNavigationGameGateColor, "the gate's top");

    // Each agent the probe logged at the screenshot's frame, at its capsule's middle, unless it is
    // crossing the link (it passes over the wall there).
    std::map<std::string, std::vector<double>> places;
    for (const NavigationGameAgent& agent : kNavigationGameAgents)
    {
        const std::string line =
            std::string(kNavigationGameLogPrefix) + "pos|" + std::to_string(kNavigationGameScreenshotFrame) + "|" + agent.name + "|";
        const size_t at = run.log.find(line);
        ASSERT_NE(at, std::string::npos) << "the game logged no place of " << agent.name << "\n" << run.log;
        double place[3] = {};
        ASSERT_EQ(std::sscanf(run.log.c_str() + at + line.size(), "%lf|%lf|%lf", &place[0], &place[1], &place[2]), 3);
        places[agent.name] = {place[0], place[1], place[2]};
        if (std::fabs(place[0]) < 1.5 + kNavigationGameAgentRadius)
            continue;
        ExpectColourAt(frame, Project(place[0], place[1] + 0.5 * kNavigationGameAgentHeight, place[2]), kNavigationGameAgentColor,
            std::string("agent ") + agent.name);
    }

    // The whole frame against the scene harness's reference of the level drawn from the game's
    // table with the agents at those places, by raw GL or the harness's own Vulkan path: equal
    // within 2 a channel outside the reference's triangle edges (the harness's outline of the baked
    // polygons is a picture of its own).
    std::string error;
    ASSERT_TRUE(WriteFrameReferenceTable(m_Frames.Path(), places, error)) << error;
    const GfxSceneRun reference = RunGfxScene("navigation", std::string("--device ") + device.harnessDevice +
        " --size 640x480 --table " + m_Frames.Path() + "/NavigationGame.table");
    ASSERT_EQ(reference.status, 0) << reference.Report();
    ExpectPlayerFrameMatchesReference(run.ScreenshotPath(kNavigationGameScreenshotName), frame, reference, {}, kFrameTolerance);
    if (!HasFailure())
        RemoveGfxSceneRun(reference);
}

// The build's table as written (the agents at their starts), drawn by the harness on each device
// with the threaded device in both modes: the frame is the direct run's, byte for byte, and the
// Vulkan runs print no validation message.
TEST(NavigationGameHarnessThreading, TheThreadedRunsDrawTheDirectFrameOnEachDevice)
{
    const std::string table = TestProgramPath("NavigationGame/NavigationGame.table");
    for (const char* device : {"glcore", "vulkan"})
    {
        SCOPED_TRACE(device);
        const std::string arguments = std::string("--device ") + device + " --size 640x480 --table " + table;
        const GfxSceneRun direct = RunGfxScene("navigation", arguments + " --threading direct");
        ASSERT_EQ(direct.status, 0) << direct.Report();
        for (const char* threading : {"st", "mt"})
        {
            SCOPED_TRACE(threading);
            const GfxSceneRun threaded = RunGfxScene("navigation", arguments + " --threading " + threading);
            ASSERT_EQ(threaded.status, 0) << threaded.Report();
            if (std::string(device) == "vulkan")
            {
                EXPECT_NE(threaded.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << threaded.Report();
            }
            const ImageCompareResult compared = CompareImageFiles(direct.FramePath(), threaded.FramePath(), ImageCompareOptions());
            EXPECT_EQ(compared.status, kImagesMatch) << compared.message;
            if (!HasFailure())
                RemoveGfxSceneRun(threaded);
        }
        if (std::string(device) == "vulkan")
        {
            EXPECT_NE(direct.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << direct.Report();
        }
        if (!HasFailure())
            RemoveGfxSceneRun(direct);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, NavigationGameFrameTest,
    testing::Values(FrameDevice {"OpenGLDirect", {"-force-glcore", "-force-gfx-direct"}, false, "glcore"},
        FrameDevice {"OpenGLThreaded", {"-force-glcore", "-force-gfx-mt"}, false, "glcore"},
        FrameDevice {"VulkanDirect", {"-force-vulkan", "-force-gfx-direct"}, true, "vulkan"},
        FrameDevice {"VulkanThreaded", {"-force-vulkan", "-force-gfx-mt"}, true, "vulkan"}),
    [](const testing::TestParamInfo<FrameDevice>& info) { return std::string(info.param.name); });
