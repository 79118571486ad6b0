// The headless player on the game whose one script builds its level at run time (a 2D box on a
// tilemap and one on a tilemap feeding a composite, a hinged sphere, an agent on a floor built at
// run time) and enables nothing by hand: the script's own checks pass, and it logs what it measured.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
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

TEST(RunTimeGameRunTest, TheLevelBuiltAtRunTimeWorksWithoutEnablingAnything)
{
    EnsureAllClassesRegistered();
    const bool madeFileSystem = !FileSystemExists();
    if (madeFileSystem)
        CreateFileSystem();
    ScratchFolder scratch("QueltRunTimeGame");
    ASSERT_FALSE(scratch.Path().empty());
    const std::string folder = scratch.Path();
    ASSERT_EQ(mkdir((folder + "/home").c_str(), 0755), 0);
    SampleGameOptions options;
    options.withScripts = true;
    options.scriptAssembly = QUELT_RUN_TIME_GAME_SCRIPT_ASSEMBLY;
    options.scriptClasses = {"RunTimeGameCheck"};
    options.productName = "Run Time Game";
    std::string error;
    const bool written = WriteSampleGame(folder + "/QueltPlayer_Data", options, &error);
    if (madeFileSystem)
        DestroyFileSystem();
    ASSERT_TRUE(written) << error;
    // The player finds its data folder by its own name, so it runs from a copy beside the game.
    const ProgramRun copy = RunCommandLine("cp '" + TestProgramPath("QueltPlayer") + "' '" + folder + "/QueltPlayer'");
    ASSERT_EQ(copy.waitStatus, 0) << copy.output;

    const ProgramRun player = RunProgram("cd '" + folder + "' && HOME='" + folder + "/home' XDG_CONFIG_HOME='" + folder +
        "/home' timeout 120 ./QueltPlayer -batchmode -nographics -logfile out.log");
    const std::string log = ReadWholeFile(folder + "/out.log");
    EXPECT_EQ(player.waitStatus, 0) << player.output << log;
    EXPECT_NE(log.find("RunTimeGame: PASS\n"), std::string::npos) << log;
    const size_t measured = log.find("RunTimeGame: boxes at y ");
    ASSERT_NE(measured, std::string::npos) << log;
    std::printf("%s\n", log.substr(measured, log.find('\n', measured) - measured).c_str());
}
} // namespace
