// The particles game's drawn frame: the build's player runs the build's game in a 640 x 480 window
// of the test X server on OpenGL and on Vulkan, each directly and with the threaded device, and
// the screenshot of its screenshot frame is checked against what the scene harness draws without
// the engine (--scene particles-game: raw GL on glcore, its own Vulkan path on vulkan) from the
// oracle's particles of the exported table. Equal within 2 a channel outside the harness's edge
// mask, the pixels it names showing their particles' colours; the threaded device's screenshot
// equal to the direct one byte for byte, and so the in-process player's on job queues of 0, 1, 3
// and 7 workers; the Vulkan runs (player and harness) print no validation
// message; the windowed runs log what the headless run logs, and nothing else but the missing boot
// configuration's note. Level1's screenshot, in the same runs, is checked likewise against
// --scene particles-game-legacy. The device run second in the process compares its direct shots
// with the first's, within 2 a channel outside both references' edge masks: each device agreeing
// with its own harness path could still leave the two devices apart by twice the tolerance.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"
#include "Tests/GfxScene/Tests/PlayerFrameRun.h"
#include "Tests/ParticlesGame/LegacyParticlesGameTable.h"
#include "Tests/ParticlesGame/ParticlesGameTable.h"
#include "Tests/ParticlesGame/Tests/ParticlesGameLogMessages.h"
#include "Tests/TestPaths.h"

namespace
{
constexpr uint32_t kFrameWidth = 640;
constexpr uint32_t kFrameHeight = 480;
// Per channel: the particles are drawn unlit in their colours, so only the devices' rounding
// differs.
constexpr int kFrameTolerance = 2;

struct FrameDevice
{
    const char* name;
    const char* harnessDevice;
    const char* argument;
    bool vulkan;
};

// The script's CHECK messages, in order (each message ends with its "(Filename: ...)" line).
std::string CheckLines(const std::string& log)
{
    std::string text;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind(kParticlesGameLogPrefix, 0) == 0)
            text += line + "\n";
    }
    return text;
}

// A level's direct screenshot on one device, with the mask its harness reference left out.
struct DeviceShot
{
    ComparedImage shot;
    ComparedImage edges;
};

// The shots of the devices already run in this process, by device, then by level.
std::map<std::string, std::map<std::string, DeviceShot>>& DeviceShots()
{
    static std::map<std::string, std::map<std::string, DeviceShot>> shots;
    return shots;
}

// `a`'s and `b`'s shot of one level, within the tolerance outside the union of their masks.
void ExpectShotsAgreeAcrossDevices(const std::string& level, const std::string& nameA, const DeviceShot& a, const std::string& nameB,
    const DeviceShot& b, const PlayerFrameFolder& frames)
{
    SCOPED_TRACE(level + ": " + nameA + " against " + nameB);
    ASSERT_EQ(a.shot.rgba.size(), b.shot.rgba.size());
    ASSERT_EQ(a.edges.rgba.size(), a.shot.rgba.size());
    ASSERT_EQ(b.edges.rgba.size(), b.shot.rgba.size());
    ComparedImage mask = a.edges;
    for (size_t i = 0; i < mask.rgba.size(); ++i)
        mask.rgba[i] = std::max(mask.rgba[i], b.edges.rgba[i]);
    ImageCompareOptions options;
    options.tolerance = kFrameTolerance;
    ComparedImage diff;
    const ImageCompareResult result = CompareImages(a.shot, b.shot, options, &diff, &mask);
    EXPECT_EQ(result.status, kImagesMatch) << result.message;
    // Most of the frame must take part, or a mask gone wrong would hide the devices' difference.
    EXPECT_LT(result.maskedPixels, uint64_t(a.shot.width) * a.shot.height / 4) << result.message;
    if (result.status != kImagesMatch)
        ADD_FAILURE() << "the difference is " << frames.WriteImage(nameA + "-" + nameB + "-" + level + "-diff.png", diff);
}

bool ReadEdges(const GfxSceneRun& reference, ComparedImage& edges)
{
    std::string error;
    const bool read = ReadPngImage(reference.folder + "/edges.png", edges, error);
    EXPECT_TRUE(read) << error;
    return read;
}

class ParticlesGameFrameTest : public testing::TestWithParam<FrameDevice>
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(m_Frames.Open("QueltParticlesFrame")); }
    void TearDown() override { m_Frames.Close(HasFailure()); }

    // The player on a copy of the build's game (the screenshot lands in the data folder); a run
    // that ended well leaves its screenshot in `shot`.
    // With `jobWorkers` at 0 or more, the in-process player on a job queue of that many workers.
    PlayerFrameRun RunPlayer(const std::string& name, bool threaded, ComparedImage& shot, int jobWorkers = -1)
    {
        WindowedPlayerOptions options;
        options.deviceArguments = {GetParam().argument, threaded ? "-force-gfx-mt" : "-force-gfx-direct"};
        options.vulkan = GetParam().vulkan;
        options.seconds = 240.0;
        options.jobWorkers = jobWorkers;
        const PlayerFrameRun run = m_Frames.RunPlayer(name, TestProgramPath("ParticlesGame/QueltPlayer_Data"), options);
        EXPECT_EQ(run.status, 0) << run.Report();
        // Nothing but the scripts' lines, as the headless run.
        EXPECT_EQ(ParticlesGameOtherMessages(run.log), std::vector<std::string>{"no boot config - using default values"}) << run.Report();
        if (run.status == 0)
        {
            EXPECT_TRUE(run.ReadScreenshot(kParticlesGameScreenshotName, kFrameWidth, kFrameHeight, shot)) << run.Report();
        }
        return run;
    }

    PlayerFrameFolder m_Frames;
};

TEST_P(ParticlesGameFrameTest, TheScreenshotEqualsTheOraclesParticlesAndTheThreadedDevicesBytes)
{
    const FrameDevice& device = GetParam();
    ComparedImage directShot;
    const PlayerFrameRun direct = RunPlayer(std::string(device.name) + "-direct", false, directShot);
    ASSERT_FALSE(directShot.rgba.empty());
    EXPECT_NE(CheckLines(direct.log).find("CHECK Sparks 100 count"), std::string::npos) << direct.Report();

    const GfxSceneRun reference = RunGfxScene("particles-game", std::string("--device ") + device.harnessDevice +
                                                                    " --size 640x480 --table " +
                                                                    TestProgramPath("ParticlesGame/ParticlesGame.table"));
    ASSERT_EQ(reference.status, 0) << reference.Report();
    const std::vector<GfxSceneCheckPixel> checks = ReadPlayerFrameReferenceChecks(reference, device.vulkan);
    const std::string shot = m_Frames.WriteImage(std::string(device.name) + "-direct.png", directShot);
    ExpectPlayerFrameMatchesReference(shot, directShot, reference, checks, kFrameTolerance);

    ComparedImage threadedShot;
    const PlayerFrameRun threaded = RunPlayer(std::string(device.name) + "-threaded", true, threadedShot);
    ASSERT_FALSE(threadedShot.rgba.empty());
    EXPECT_TRUE(threadedShot.rgba == directShot.rgba) << "the threaded device's screenshot differs from the direct one's";
    EXPECT_EQ(CheckLines(threaded.log), CheckLines(direct.log));

    // Level1 in the same runs: the legacy emitter's screenshot against the harness's legacy
    // reference, the threaded shot byte for byte the direct one.
    EXPECT_NE(CheckLines(direct.log).find("CHECK Legacy 100 count"), std::string::npos) << direct.Report();
    ComparedImage legacyDirect, legacyThreaded;
    ASSERT_TRUE(direct.ReadScreenshot(kLegacyParticlesGameScreenshotName, kFrameWidth, kFrameHeight, legacyDirect));
    const GfxSceneRun legacyReference = RunGfxScene("particles-game-legacy", std::string("--device ") + device.harnessDevice +
                                                                            " --size 640x480 --table " +
                                                                            TestProgramPath("ParticlesGame/ParticlesGame.table"));
    ASSERT_EQ(legacyReference.status, 0) << legacyReference.Report();
    const std::vector<GfxSceneCheckPixel> legacyChecks = ReadPlayerFrameReferenceChecks(legacyReference, device.vulkan);
    const std::string legacyShot = m_Frames.WriteImage(std::string(device.name) + "-legacy-direct.png", legacyDirect);
    ExpectPlayerFrameMatchesReference(legacyShot, legacyDirect, legacyReference, legacyChecks, kFrameTolerance);
    ASSERT_TRUE(threaded.ReadScreenshot(kLegacyParticlesGameScreenshotName, kFrameWidth, kFrameHeight, legacyThreaded));
    EXPECT_TRUE(legacyThreaded.rgba == legacyDirect.rgba) << "the threaded device's level1 screenshot differs from the direct one's";

    // The reference draws the oracle, which has no jobs: on a job queue of any size (none, every
    // job inline, or 1, 3 or 7 workers) the player's shots are the direct run's, byte for byte,
    // and its script logs the same lines.
    for (const int workers : {0, 1, 3, 7})
    {
        SCOPED_TRACE(std::to_string(workers) + " job workers");
        ComparedImage jobsShot, jobsLegacy;
        const PlayerFrameRun jobs = RunPlayer(std::string(device.name) + "-jobs-" + std::to_string(workers), false, jobsShot, workers);
        ASSERT_FALSE(jobsShot.rgba.empty());
        EXPECT_NE(jobs.output.find("job queue: " + std::to_string(workers) + " workers\n"), std::string::npos) << jobs.Report();
        EXPECT_TRUE(jobsShot.rgba == directShot.rgba) << "the screenshot differs from the default queue's; it is "
                                                      << m_Frames.WriteImage(std::string(device.name) + "-jobs-" + std::to_string(workers) + ".png", jobsShot);
        EXPECT_EQ(CheckLines(jobs.log), CheckLines(direct.log));
        ASSERT_TRUE(jobs.ReadScreenshot(kLegacyParticlesGameScreenshotName, kFrameWidth, kFrameHeight, jobsLegacy));
        EXPECT_TRUE(jobsLegacy.rgba == legacyDirect.rgba) << "the level1 screenshot differs from the default queue's";
    }

    std::map<std::string, DeviceShot> mine;
    mine["level0"].shot = directShot;
    mine["level1"].shot = legacyDirect;
    ASSERT_TRUE(ReadEdges(reference, mine["level0"].edges));
    ASSERT_TRUE(ReadEdges(legacyReference, mine["level1"].edges));
    for (const auto& [other, shots] : DeviceShots())
    {
        if (other == device.name)
            continue;
        for (const auto& [level, shot] : mine)
            ExpectShotsAgreeAcrossDevices(level, device.name, shot, other, shots.at(level), m_Frames);
    }
    DeviceShots()[device.name] = mine;
    if (!HasFailure())
    {
        RemoveGfxSceneRun(reference);
        RemoveGfxSceneRun(legacyReference);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, ParticlesGameFrameTest,
    testing::Values(FrameDevice{"OpenGL", "glcore", "-force-glcore", false}, FrameDevice{"Vulkan", "vulkan", "-force-vulkan", true}),
    [](const testing::TestParamInfo<FrameDevice>& info) { return std::string(info.param.name); });
} // namespace
