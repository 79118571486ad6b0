// The headless player on the video game: its script adds a VideoPlayer at run time, prepares a
// 12-frame WebM file written beside the game's data, plays, seeks, steps and plays to the end, and
// its own checks of the events that arrive pass; a URL of no playable media gives its error event.
// Every frame it logs is the one the clock's frame selection gives for the logged time, and while it
// plays on the time advances with the logged real time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Tests/MediaFixtures/WebMFixtureWriter.h"
#include "Tests/SampleGame/SampleGame.h"
#include "Tests/TestPaths.h"

namespace
{
constexpr int kClipFrames = 12;
constexpr double kFrameRate = 30.0;

// One "VideoGame: frame F time T realtime R step S" line of the script's log.
struct LoggedFrame
{
    long long frame = -1;
    double time = 0.0;
    double realtime = 0.0;
    std::string step;
};

std::vector<LoggedFrame> LoggedFrames(const std::string& log)
{
    std::vector<LoggedFrame> frames;
    const std::string prefix = "VideoGame: frame ";
    for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1))
    {
        const std::string line = log.substr(at, log.find('\n', at) - at);
        LoggedFrame logged;
        char step[64] = {};
        if (std::sscanf(line.c_str(), "VideoGame: frame %lld time %lf realtime %lf step %63s", &logged.frame, &logged.time,
                &logged.realtime, step) == 4)
        {
            logged.step = step;
            frames.push_back(logged);
        }
        else
            ADD_FAILURE() << "unreadable: " << line;
    }
    return frames;
}

// The frame the clock shows at `time`: the last whose time is at or before the time plus a
// hundredth of a frame, within the clip.
long long SelectedFrame(double time)
{
    const long long found = static_cast<long long>(std::floor(time * kFrameRate + 0.01));
    return found < 0 ? 0 : (found >= kClipFrames ? kClipFrames - 1 : found);
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(VideoGameRunTest, AScriptPlaysAVideoPlayerItAddedAndHearsItsEvents)
{
    EnsureAllClassesRegistered();
    const bool madeFileSystem = !FileSystemExists();
    if (madeFileSystem)
        CreateFileSystem();
    ScratchFolder scratch("QueltVideoGame");
    ASSERT_FALSE(scratch.Path().empty());
    const std::string folder = scratch.Path();
    ASSERT_EQ(mkdir((folder + "/home").c_str(), 0755), 0);
    SampleGameOptions options;
    options.withScripts = true;
    options.scriptAssembly = QUELT_VIDEO_GAME_SCRIPT_ASSEMBLY;
    options.scriptClasses = {"VideoGameCheck"};
    options.productName = "Video Game";
    std::string error;
    const bool written = WriteSampleGame(folder + "/QueltPlayer_Data", options, &error);
    if (madeFileSystem)
        DestroyFileSystem();
    ASSERT_TRUE(written) << error;

    WebMFixtureOptions clip;
    clip.width = 64;
    clip.height = 48;
    clip.frameCount = 12;
    clip.clusterFrames = 4;
    const WebMFixture fixture = WriteWebMFixture(clip);
    ASSERT_FALSE(fixture.file.empty());
    {
        std::ofstream out(folder + "/QueltPlayer_Data/clip.webm", std::ios::binary);
        out.write(reinterpret_cast<const char*>(fixture.file.data()), std::streamsize(fixture.file.size()));
        ASSERT_TRUE(out.good());
    }
    // The player finds its data folder by its own name, so it runs from a copy beside the game.
    const ProgramRun copy = RunCommandLine("cp '" + TestProgramPath("QueltPlayer") + "' '" + folder + "/QueltPlayer'");
    ASSERT_EQ(copy.waitStatus, 0) << copy.output;

    const ProgramRun player = RunProgram("cd '" + folder + "' && HOME='" + folder + "/home' XDG_CONFIG_HOME='" + folder +
        "/home' SDL_AUDIODRIVER=dummy QUELT_AUDIO_KIT_OUTPUT=nosound timeout 120 ./QueltPlayer -batchmode -nographics -logfile out.log");
    const std::string log = ReadWholeFile(folder + "/out.log");
    EXPECT_EQ(player.waitStatus, 0) << player.output << log;
    EXPECT_NE(log.find("VideoGame: PASS\n"), std::string::npos) << log;
    const size_t events = log.find("VideoGame: events ");
    ASSERT_NE(events, std::string::npos) << log;
    std::printf("%s\n", log.substr(events, log.find('\n', events) - events).c_str());

    const std::vector<LoggedFrame> frames = LoggedFrames(log);
    ASSERT_GE(frames.size(), 6u) << log;
    const LoggedFrame* previous = nullptr;
    for (const LoggedFrame& logged : frames)
    {
        // What is still queued when the script stops the player arrives after the stop.
        if (logged.step == "Done")
            continue;
        // The script reads the time when its event arrives, after the frame was chosen: the frame
        // is never ahead of that time, and a busy machine may let the clock pass into the next
        // frame in between (10 ms have been seen), so the frame before is the clock's too.
        const long long selected = SelectedFrame(logged.time);
        EXPECT_TRUE(logged.frame == selected || logged.frame == selected - 1)
            << "frame " << logged.frame << " at time " << logged.time << " where the clock shows " << selected;
        if (previous != nullptr && previous->step == "PlayingToTheEnd" && logged.step == "PlayingToTheEnd")
        {
            const double drift = (logged.time - previous->time) - (logged.realtime - previous->realtime);
            EXPECT_LT(std::fabs(drift), 5.0 / kFrameRate) << "at time " << logged.time;
            EXPECT_GE(logged.frame, previous->frame);
        }
        previous = &logged;
    }
}
} // namespace
