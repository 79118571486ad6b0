// The audio and video game's video scene in a window that loses the focus mid-clip: another
// program's window (QueltFocusTaker) takes the keyboard focus once the clip has shown a few frames
// and holds it past the run's end. The game asks to run in the background, so the player must not
// pause on the lost focus: the clip plays on to its last frame and the script takes its screenshot
// with the focus still elsewhere. A player that pauses waits for the focus until it is killed.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Tests/AudioVideoGame/AudioVideoGame.h"
#include "Tests/GfxScene/Tests/PlayerFrameRun.h"
#include "Tests/TestPaths.h"

extern char** environ;

namespace
{
constexpr int kFocusRunWidth = 640;
constexpr int kFocusRunHeight = 360;
// The frame after which the focus goes: well before the clip's end.
constexpr long long kFocusTakenAfterFrame = 5;

struct FocusLossDevice
{
    const char* name;
    std::vector<std::string> arguments;
    bool vulkan;
};

// The highest clip frame the script logged as ready, and the frame of its screenshot (-1 without).
struct LoggedFrames
{
    long long ready = -1;
    long long screenshot = -1;
};

LoggedFrames ReadLoggedFrames(const std::string& log)
{
    LoggedFrames frames;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
    {
        long long frame = -1;
        if (std::sscanf(line.c_str(), "AudioVideoGame|frame|%lld|", &frame) == 1 && frame > frames.ready)
            frames.ready = frame;
        if (std::sscanf(line.c_str(), "AudioVideoGame|screenshot|%lld", &frame) == 1)
            frames.screenshot = frame;
    }
    return frames;
}

// The focus taker's process, ended when it goes.
class FocusTaker
{
public:
    bool Start(const std::string& readyFile)
    {
        const std::string program = TestProgramPath("QueltFocusTaker");
        // Held well past any run of the clip: the test ends it.
        std::vector<std::string> arguments = {program, "600", readyFile};
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        return posix_spawn(&m_Pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
    }
    ~FocusTaker()
    {
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGTERM);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    bool Running() const { return m_Pid > 0 && waitpid(m_Pid, nullptr, WNOHANG) == 0; }

private:
    pid_t m_Pid = -1;
};

class AudioVideoGameFocusLossTest : public testing::TestWithParam<FocusLossDevice>
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(m_Frames.Open("QueltAudioVideoFocus")); }
    void TearDown() override { m_Frames.Close(HasFailure()); }

    PlayerFrameFolder m_Frames;
};
} // namespace

TEST_P(AudioVideoGameFocusLossTest, TheClipPlaysToItsEndAndTheScreenshotIsTakenWhileAnotherWindowHoldsTheFocus)
{
    const FocusLossDevice& device = GetParam();
    const std::string gameFolder = TestProgramPath("AudioVideoGameVideo/QueltPlayer_Data");
    ASSERT_TRUE(std::filesystem::exists(gameFolder + "/globalgamemanagers")) << "the build wrote no " << gameFolder;
    const std::string runFolder = m_Frames.RunFolder(device.name);
    const std::string readyFile = m_Frames.Path() + "/" + device.name + "-focus-taken";

    FocusTaker taker;
    bool started = false;
    bool taken = false;
    // The last frame the clip had shown when the other window had the focus.
    long long readyAtTheSteal = -1;
    WindowedPlayerOptions options;
    options.deviceArguments = device.arguments;
    options.vulkan = device.vulkan;
    options.width = kFocusRunWidth;
    options.height = kFocusRunHeight;
    options.seconds = 240.0;
    options.whileRunning = [&](pid_t) {
        if (taken)
            return;
        if (!started)
        {
            if (ReadLoggedFrames(ReadWindowedPlayerFile(runFolder + "/Player.log")).ready < kFocusTakenAfterFrame)
                return;
            started = taker.Start(readyFile);
            ASSERT_TRUE(started) << "cannot start " << TestProgramPath("QueltFocusTaker");
        }
        if (std::filesystem::exists(readyFile))
        {
            taken = true;
            readyAtTheSteal = ReadLoggedFrames(ReadWindowedPlayerFile(runFolder + "/Player.log")).ready;
        }
    };
    const PlayerFrameRun run = m_Frames.RunPlayer(device.name, gameFolder, options);
    ASSERT_TRUE(taken) << "the focus taker never had the focus" << run.Report();
    ASSERT_LT(readyAtTheSteal, kAudioVideoGameVideoFrames - 1) << "the clip had ended before the focus went: nothing was shown";
    EXPECT_TRUE(taker.Running()) << "the focus taker let go of the focus before the player ended";
    ASSERT_EQ(run.status, 0) << run.Report();
    const LoggedFrames frames = ReadLoggedFrames(run.log);
    EXPECT_EQ(frames.ready, kAudioVideoGameVideoFrames - 1) << run.Report();
    EXPECT_EQ(frames.screenshot, kAudioVideoGameVideoFrames - 1) << run.Report();
    ComparedImage shot;
    EXPECT_TRUE(run.ReadScreenshot(kAudioVideoGameVideoScreenshotName, kFocusRunWidth, kFocusRunHeight, shot));
}

INSTANTIATE_TEST_SUITE_P(Devices, AudioVideoGameFocusLossTest,
    testing::Values(FocusLossDevice {"OpenGL", {"-force-glcore"}, false}),
    [](const testing::TestParamInfo<FocusLossDevice>& info) { return std::string(info.param.name); });
