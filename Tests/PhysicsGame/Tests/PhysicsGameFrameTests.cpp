// The physics game's drawn frame: the build's player runs the build's game in a 640 x 480 window of
// the test X server on OpenGL and on Vulkan, each directly and with the threaded device, and the
// screenshot its last step asks for is checked against what the scene harness draws without the
// engine (--scene physics-scene: raw GL on glcore, its own Vulkan path on vulkan) from the table
// the writer exported and the poses of that step: Bullet driven directly from the same table for
// the compared bodies, the player's own log for the analytic bodies, the car and the walker. Equal within 2 a channel
// outside the harness's edge mask, the pixels it names showing their bodies' colours; the threaded
// device's screenshot equal to the direct one byte for byte; the Vulkan runs (player and harness)
// print no validation message. The test's own projection of the camera (double precision, from the
// game's numbers) puts the checker's cells and the unhidden bodies' colours where it expects them
// too, apart from the harness.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Tests/GfxScene/Tests/GfxSceneRun.h"
#include "Tests/GfxScene/Tests/PlayerFrameRun.h"
#include "Tests/PhysicsGame/PhysicsGame.h"
#include "Tests/PhysicsGame/PhysicsGameBulletPeer.h"
#include "Tests/PhysicsGame/PhysicsGameNativeScene.h"
#include "Tests/PhysicsGame/PhysicsGameScene.h"
#include "Tests/PhysicsGame/PhysicsGameTable.h"
#include "Tests/PhysicsGame/Tests/PhysicsGameTest.h"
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
    /// The harness's --device.
    const char* harnessDevice;
    std::vector<std::string> arguments;
    bool vulkan;
};

// The game's logged records of one kind ("pose", "controller"): their fields after the kind.
std::vector<std::vector<std::string>> LoggedRecords(const std::string& log, const std::string& kind)
{
    std::vector<std::vector<std::string>> records;
    const std::string start = std::string(kPhysicsGameLogPrefix) + kind + "|";
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind(start, 0) != 0)
            continue;
        std::vector<std::string> fields;
        std::istringstream stream(line.substr(start.size()));
        for (std::string field; std::getline(stream, field, '|');)
            fields.push_back(field);
        records.push_back(fields);
    }
    return records;
}

class PhysicsGameFrameTest : public PhysicsGameTest, public testing::WithParamInterface<FrameDevice>
{
protected:
    void SetUp() override
    {
        PhysicsGameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(m_Frames.Open("QueltPhysicsFrame"));
    }
    void TearDown() override
    {
        m_Frames.Close(HasFailure());
        PhysicsGameTest::TearDown();
    }

    // The player on a copy of the build's game (the screenshot lands in the data folder).
    PlayerFrameRun RunPlayer(const std::string& name, const std::vector<std::string>& arguments, bool vulkan)
    {
        WindowedPlayerOptions options;
        options.deviceArguments = arguments;
        options.vulkan = vulkan;
        options.seconds = 120.0;
        return m_Frames.RunPlayer(name, TestProgramPath("PhysicsGame/QueltPlayer_Data"), options);
    }

    // The poses the harness draws the frame at, as a poses file: each compared body where Bullet
    // driven directly from the exported table puts it after the game's steps (so a body the player
    // moved elsewhere shows in the frame; the run test compares the poses themselves), the others
    // where the player logged them.
    void WriteFramePoses(const std::string& log, const std::string& path)
    {
        PhysicsGameNativeScene native(m_Scene, *m_Manager, false);
        std::vector<btVector3> inertias;
        std::vector<PhysicsGamePeerJoint> joints;
        std::string error;
        ASSERT_TRUE(ReadPhysicsGamePeerInputs(native, inertias, joints, error)) << error;
        PhysicsGameScene table;
        ASSERT_TRUE(ReadPhysicsGameTable(TestProgramPath("PhysicsGame/PhysicsGame.table"), table, error)) << error;
        PhysicsGameBulletPeer peer(table, inertias, joints);
        for (int step = 0; step < table.steps; ++step)
            peer.Step();

        std::map<std::string, std::vector<std::string>> logged;
        for (const std::vector<std::string>& record : LoggedRecords(log, "pose"))
        {
            ASSERT_EQ(record.size(), 8u) << "a pose record of " << (record.empty() ? "nothing" : record[0]);
            logged[record[0]] = record;
        }
        const std::vector<std::vector<std::string>> controller = LoggedRecords(log, "controller");
        ASSERT_EQ(controller.size(), 1u) << "the game logs its walker once";
        ASSERT_EQ(controller[0].size(), 3u);

        std::string text;
        char line[512];
        std::vector<std::string> names;
        for (const PhysicsGameBody& body : table.bodies)
            names.push_back(body.name);
        names.push_back(table.car.name);
        int fromBullet = 0;
        for (size_t i = 0; i < names.size(); ++i)
        {
            btTransform expected;
            if (i < table.bodies.size() && peer.Pose(i, expected))
            {
                const btVector3& p = expected.getOrigin();
                const btQuaternion q = expected.getRotation();
                std::snprintf(line, sizeof(line), "pose|%s|%.9g|%.9g|%.9g|%.9g|%.9g|%.9g|%.9g\n", names[i].c_str(), p.x(), p.y(), p.z(),
                    q.x(), q.y(), q.z(), q.w());
                text += line;
                ++fromBullet;
                continue;
            }
            const auto found = logged.find(names[i]);
            ASSERT_NE(found, logged.end()) << "the game logged no pose of " << names[i];
            text += "pose|" + names[i];
            for (size_t v = 1; v < found->second.size(); ++v)
                text += "|" + found->second[v];
            text += "\n";
        }
        text += "controller|" + controller[0][0] + "|" + controller[0][1] + "|" + controller[0][2] + "\n";
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << text;
        file.close();
        ASSERT_FALSE(file.fail()) << path;
        EXPECT_EQ(fromBullet, 21) << "the compared bodies drawn at Bullet's poses";
    }

    const PhysicsGameScene& m_Scene = GetPhysicsGameScene();
    PlayerFrameFolder m_Frames;
};

void ExpectColour(const ComparedImage& image, uint32_t x, uint32_t y, const uint8_t* rgb, const std::string& what)
{
    SCOPED_TRACE(what + " at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
    const uint8_t* pixel = image.Pixel(x, y);
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(int(pixel[channel]), int(rgb[channel]), kFrameTolerance) << "channel " << channel;
}

// The test's own projection: the background beyond the floor's far and near edges, chosen floor
// cells' checker colours and the unhidden bodies' colours at the centres the game logged.
void ExpectProjectedColours(const ComparedImage& frame, const std::string& log)
{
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
        {"Probe", kPhysicsGameSphereColor}, {"Bouncing Ball", kPhysicsGameSphereColor}, {"Car", kPhysicsGameCarColor}};
    for (const auto& [name, colour] : bodies)
    {
        const std::string line = std::string(kPhysicsGameLogPrefix) + "pose|" + name + "|";
        const size_t at = log.find(line);
        ASSERT_NE(at, std::string::npos) << "the game logged no pose of " << name << "\n" << log;
        double centre[3] = {};
        ASSERT_EQ(std::sscanf(log.c_str() + at + line.size(), "%lf|%lf|%lf", &centre[0], &centre[1], &centre[2]), 3)
            << log.substr(at, 200);
        // The car's body sits below its chassis: its chassis's middle, half a metre up.
        if (name == "Car")
            centre[1] += GetPhysicsGameScene().car.chassisOffset.y;
        const FramePixel pixel = ProjectToFrame(centre[0], centre[1], centre[2]);
        ASSERT_TRUE(pixel.inFront && pixel.x >= 0.0 && pixel.x < kFrameWidth && pixel.y >= 0.0 && pixel.y < kFrameHeight)
            << name << " is out of the frame at (" << pixel.x << ", " << pixel.y << ")";
        ExpectColour(frame, uint32_t(pixel.x), uint32_t(pixel.y), colour, name);
    }
}

// A run that ended well: exit 0 after the last step and a 640 x 480 screenshot, read into `shot`.
void ExpectFinishedRun(const PlayerFrameRun& run, ComparedImage& shot)
{
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find(std::string(kPhysicsGameLogPrefix) + "done|"), std::string::npos) << run.Report();
    ASSERT_TRUE(run.ReadScreenshot(kPhysicsGameScreenshotName, kFrameWidth, kFrameHeight, shot));
}
} // namespace

TEST_P(PhysicsGameFrameTest, TheLastStepsScreenshotEqualsTheHarnessReferenceAndTheThreadedDevicesBytes)
{
    const FrameDevice& device = GetParam();
    std::vector<std::string> arguments = device.arguments;
    arguments.push_back("-force-gfx-direct");
    const PlayerFrameRun direct = RunPlayer(std::string(device.name) + "-direct", arguments, device.vulkan);
    ComparedImage directShot;
    ASSERT_NO_FATAL_FAILURE(ExpectFinishedRun(direct, directShot));
    ExpectProjectedColours(directShot, direct.log);

    const std::string poses = m_Frames.Path() + "/poses.txt";
    ASSERT_NO_FATAL_FAILURE(WriteFramePoses(direct.log, poses));
    const GfxSceneRun reference = RunGfxScene("physics-scene", std::string("--device ") + device.harnessDevice +
                                                                   " --size 640x480 --table " +
                                                                   TestProgramPath("PhysicsGame/PhysicsGame.table") + " --poses " + poses);
    ASSERT_EQ(reference.status, 0) << reference.Report();
    const std::vector<GfxSceneCheckPixel> checks = ReadPlayerFrameReferenceChecks(reference, device.vulkan);
    const std::string shot = m_Frames.WriteImage(std::string(device.name) + "-direct.png", directShot);
    ExpectPlayerFrameMatchesReference(shot, directShot, reference, checks, kFrameTolerance);

    arguments.back() = "-force-gfx-mt";
    const PlayerFrameRun threaded = RunPlayer(std::string(device.name) + "-threaded", arguments, device.vulkan);
    ComparedImage threadedShot;
    ASSERT_NO_FATAL_FAILURE(ExpectFinishedRun(threaded, threadedShot));
    EXPECT_TRUE(threadedShot.rgba == directShot.rgba) << "the threaded device's screenshot differs from the direct one's";
    if (!HasFailure())
        RemoveGfxSceneRun(reference);
}

INSTANTIATE_TEST_SUITE_P(Devices, PhysicsGameFrameTest,
    testing::Values(FrameDevice {"OpenGL", "glcore", {"-force-glcore"}, false}, FrameDevice {"Vulkan", "vulkan", {"-force-vulkan"}, true}),
    [](const testing::TestParamInfo<FrameDevice>& info) { return std::string(info.param.name); });
