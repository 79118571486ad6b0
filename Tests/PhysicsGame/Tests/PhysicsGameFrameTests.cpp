// The physics game's drawn frame: the build's player runs the build's game in a 640 x 480 window of
// the test X server, once on OpenGL directly and once on Vulkan with the threaded device, and the
// screenshot its last step asks for shows the floor's checker where the test's own projection of
// the camera (double precision, from the game's numbers) puts each chosen cell, the background
// above the far edge and below the near one, and the colour of each unhidden drawn body at the
// centre the game logged for it. The Vulkan run prints no validation message.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Tests/GfxScene/Tests/WindowedPlayerRun.h"
#include "Tests/PhysicsGame/PhysicsGame.h"
#include "Tests/PhysicsGame/PhysicsGameScene.h"
#include "Tests/TestPaths.h"

namespace
{
constexpr uint32_t kFrameWidth = 640;
constexpr uint32_t kFrameHeight = 480;
// Per channel: the colours are texels drawn unlit, so only the devices' rounding differs.
constexpr int kFrameTolerance = 2;

struct FramePixel
{
    double x = 0.0;
    double y = 0.0;
    bool inFront = false;
};

// Where the camera puts a world point: its pose is a pitch about x, so its right axis is world x,
// its forward (0, -sin, cos) and its up (0, cos, sin); rows count from the top.
FramePixel ProjectToFrame(double x, double y, double z)
{
    const double pitch = kPhysicsGameCameraPitchDegrees * M_PI / 180.0;
    const double dx = x - kPhysicsGameCameraPosition[0];
    const double dy = y - kPhysicsGameCameraPosition[1];
    const double dz = z - kPhysicsGameCameraPosition[2];
    const double forward = -dy * std::sin(pitch) + dz * std::cos(pitch);
    const double up = dy * std::cos(pitch) + dz * std::sin(pitch);
    const double tanHalf = std::tan(0.5 * kPhysicsGameCameraFieldOfView * M_PI / 180.0);
    const double aspect = double(kFrameWidth) / double(kFrameHeight);
    FramePixel pixel;
    pixel.inFront = forward > kPhysicsGameCameraNear;
    pixel.x = (dx / (forward * tanHalf * aspect) + 1.0) * 0.5 * kFrameWidth;
    pixel.y = (1.0 - up / (forward * tanHalf)) * 0.5 * kFrameHeight;
    return pixel;
}

struct FrameDevice
{
    const char* name;
    std::vector<std::string> arguments;
    bool vulkan;
};

class PhysicsGameFrameTest : public testing::TestWithParam<FrameDevice>
{
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display != nullptr && display[0] != '\0')
            << "The drawn frame needs an X server: DISPLAY is not set. Run it through scripts/with-xserver.sh (make test does).";
        m_Display = display;
        char pattern[] = "/tmp/QueltPhysicsFrameXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    std::string m_Display;
    std::string m_Folder;
};

void ExpectColour(const ComparedImage& image, uint32_t x, uint32_t y, const uint8_t* rgb, const std::string& what)
{
    SCOPED_TRACE(what + " at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
    const uint8_t* pixel = image.Pixel(x, y);
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(int(pixel[channel]), int(rgb[channel]), kFrameTolerance) << "channel " << channel;
}
} // namespace

TEST_P(PhysicsGameFrameTest, TheLastStepsScreenshotShowsTheFloorAndTheBodiesWhereTheCameraPutsThem)
{
    const FrameDevice& device = GetParam();
    PrepareWindowedPlayerFolder(m_Folder);
    // A copy (its runtime files stay links), since the screenshot lands in the data folder.
    std::error_code failure;
    std::filesystem::copy(TestProgramPath("PhysicsGame/QueltPlayer_Data"), m_Folder + "/QueltPlayer_Data",
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, failure);
    ASSERT_FALSE(failure) << failure.message();

    WindowedPlayerOptions options;
    options.deviceArguments = device.arguments;
    options.vulkan = device.vulkan;
    options.seconds = 120.0;
    const WindowedPlayerRun run = RunWindowedPlayer(m_Folder, m_Display, options);
    ASSERT_EQ(run.status, 0) << run.output << run.log;
    EXPECT_NE(run.log.find(std::string(kPhysicsGameLogPrefix) + "done|"), std::string::npos) << run.log;
    if (device.vulkan)
    {
        for (const char* message : {"Validation Error", "Validation Warning", "VUID-", "SYNC-HAZARD"})
            EXPECT_EQ(run.output.find(message), std::string::npos) << message << "\n" << run.output;
    }
    ComparedImage frame;
    std::string error;
    ASSERT_TRUE(ReadPngImage(m_Folder + "/QueltPlayer_Data/" + kPhysicsGameScreenshotName, frame, error)) << error << "\n" << run.log;
    ASSERT_EQ(frame.width, kFrameWidth);
    ASSERT_EQ(frame.height, kFrameHeight);

    // Above the far edge (the top row looks level) and below the near edge (the bottom row looks
    // down the pitch and half the field of view, short of the floor's near edge).
    uint8_t background[3];
    for (int channel = 0; channel < 3; ++channel)
        background[channel] = uint8_t(std::lround(kPhysicsGameBackground[channel] * 255.0f));
    ExpectColour(frame, kFrameWidth / 2, 4, background, "the sky above the far edge");
    ExpectColour(frame, kFrameWidth / 2, kFrameHeight - 3, background, "the background below the near edge");

    // Cells clear of every body and of the line of sight to them: the near row, the near and far
    // corners on the right, and the left edge's middle; neighbours, so both colours show.
    const PhysicsGameScene& scene = GetPhysicsGameScene();
    const double half = 0.5 * scene.floorCells * scene.floorCellSize;
    const int cells[][2] = {{2, 1}, {3, 1}, {9, 0}, {10, 0}, {18, 1}, {18, 2}, {17, 18}, {18, 18}, {0, 10}, {1, 10}, {10, 19}};
    for (const auto& cell : cells)
    {
        const double x = -half + (cell[0] + 0.5) * scene.floorCellSize;
        const double z = -half + (cell[1] + 0.5) * scene.floorCellSize;
        const FramePixel pixel = ProjectToFrame(x, 0.0, z);
        const std::string what = "the floor cell (" + std::to_string(cell[0]) + ", " + std::to_string(cell[1]) + ")";
        ASSERT_TRUE(pixel.inFront && pixel.x >= 0.0 && pixel.x < kFrameWidth && pixel.y >= 0.0 && pixel.y < kFrameHeight)
            << what << " is out of the frame at (" << pixel.x << ", " << pixel.y << ")";
        const bool light = (cell[0] + cell[1]) % 2 == 0;
        ExpectColour(frame, uint32_t(pixel.x), uint32_t(pixel.y), light ? kPhysicsGameCheckerLight : kPhysicsGameCheckerDark, what);
    }

    // The drawn bodies with nothing between them and the camera, at the centres the game logged
    // for its last step: the line of sight to a centre enters the body itself.
    const std::vector<std::pair<std::string, const uint8_t*>> bodies = {{"Stack 0 Box 3", kPhysicsGameBoxColor},
        {"Stack 1 Box 3", kPhysicsGameBoxColor}, {"Stack 2 Box 3", kPhysicsGameBoxColor}, {"Sliding Box", kPhysicsGameBoxColor},
        {"Probe", kPhysicsGameSphereColor}, {"Bouncing Ball", kPhysicsGameSphereColor}};
    for (const auto& [name, colour] : bodies)
    {
        const std::string line = std::string(kPhysicsGameLogPrefix) + "pose|" + name + "|";
        const size_t at = run.log.find(line);
        ASSERT_NE(at, std::string::npos) << "the game logged no pose of " << name << "\n" << run.log;
        double centre[3] = {};
        ASSERT_EQ(std::sscanf(run.log.c_str() + at + line.size(), "%lf|%lf|%lf", &centre[0], &centre[1], &centre[2]), 3)
            << run.log.substr(at, 200);
        const FramePixel pixel = ProjectToFrame(centre[0], centre[1], centre[2]);
        ASSERT_TRUE(pixel.inFront && pixel.x >= 0.0 && pixel.x < kFrameWidth && pixel.y >= 0.0 && pixel.y < kFrameHeight)
            << name << " is out of the frame at (" << pixel.x << ", " << pixel.y << ")";
        ExpectColour(frame, uint32_t(pixel.x), uint32_t(pixel.y), colour, name);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, PhysicsGameFrameTest,
    testing::Values(FrameDevice {"OpenGLDirect", {"-force-glcore", "-force-gfx-direct"}, false},
        FrameDevice {"VulkanThreaded", {"-force-vulkan", "-force-gfx-mt"}, true}),
    [](const testing::TestParamInfo<FrameDevice>& info) { return std::string(info.param.name); });
