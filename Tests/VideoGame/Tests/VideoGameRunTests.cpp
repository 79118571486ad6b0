// The headless player on the video game: its script adds a VideoPlayer at run time, prepares a
// 12-frame WebM file written beside the game's data, plays, seeks, steps and plays to the end, and
// its own checks of the events that arrive pass; a URL of no playable media gives its error event.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Tests/MediaFixtures/WebMFixtureWriter.h"
#include "Tests/SampleGame/SampleGame.h"
#include "Tests/TestPaths.h"

namespace
{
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
}
} // namespace
