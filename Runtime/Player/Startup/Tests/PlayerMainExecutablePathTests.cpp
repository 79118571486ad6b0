// Finding the running executable and the current folder at start-up.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/FileSystem/FileSystemFolders.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Player/Startup/PlayerMain.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"

namespace
{
// A scratch folder holding the file "Game" and a link "self" to it, standing in for the process's
// own executable link; the working folder is put back afterwards.
class PlayerMainExecutablePathTest : public ScratchFileTest
{
protected:
    void SetUp() override
    {
        ScratchFileTest::SetUp();
        char working[PATH_MAX];
        ASSERT_NE(getcwd(working, sizeof(working)), nullptr);
        m_SavedWorkingFolder = working;
        m_SavedCurrentDirectory = GetCurrentDirectory().c_str();
        m_SavedApplicationPath = GetApplicationPath().c_str();
        std::ofstream(ScratchPath("Game")).put('x');
        ASSERT_EQ(symlink(ScratchPath("Game").c_str(), ScratchPath("self").c_str()), 0);
    }

    void TearDown() override
    {
        EXPECT_EQ(chdir(m_SavedWorkingFolder.c_str()), 0);
        SetCurrentDirectory(core::string(m_SavedCurrentDirectory.c_str()));
        SetApplicationPath(core::string(m_SavedApplicationPath.c_str()));
        ScratchFileTest::TearDown();
    }

    std::string m_SavedWorkingFolder;
    std::string m_SavedCurrentDirectory;
    std::string m_SavedApplicationPath;
};
} // namespace

TEST_F(PlayerMainExecutablePathTest, ARelativeStartSetsTheWorkingFolderAndPrintsBothLines)
{
    ASSERT_EQ(chdir(m_Root.c_str()), 0);
    core::string path;
    ConsoleCapture console;
    ASSERT_TRUE(LocatePlayerExecutable("./Game", ScratchPath("self").c_str(), path));
    EXPECT_EQ(console.Text(), "Set current directory to " + m_Root + "\nFound path: " + m_Root + "/Game\n");
    EXPECT_EQ(std::string(path.c_str()), m_Root + "/Game");
    EXPECT_EQ(std::string(GetCurrentDirectory().c_str()), m_Root);
    EXPECT_EQ(std::string(GetApplicationPath().c_str()), m_Root + "/Game");
}

TEST_F(PlayerMainExecutablePathTest, AProgramFoundOnTheSearchPathIsNotTakenForAFileInTheWorkingFolder)
{
    // Started as a bare name from another folder: the working folder becomes the current one, but
    // the path is the file that really runs.
    ASSERT_EQ(chdir("/"), 0);
    core::string path;
    ConsoleCapture console;
    ASSERT_TRUE(LocatePlayerExecutable("Game", ScratchPath("self").c_str(), path));
    EXPECT_EQ(console.Text(), "Set current directory to /\nFound path: " + m_Root + "/Game\n");
    EXPECT_EQ(std::string(path.c_str()), m_Root + "/Game");
}

TEST_F(PlayerMainExecutablePathTest, AnAbsoluteStartMakesTheExecutablesFolderCurrent)
{
    ASSERT_EQ(chdir("/"), 0);
    core::string path;
    ConsoleCapture console;
    ASSERT_TRUE(LocatePlayerExecutable(ScratchPath("Game").c_str(), ScratchPath("self").c_str(), path));
    EXPECT_EQ(console.Text(), "Found path: " + m_Root + "/Game\n");
    EXPECT_EQ(std::string(GetCurrentDirectory().c_str()), m_Root);
}

TEST_F(PlayerMainExecutablePathTest, AnUnreadableOrOverlongLinkIsNoPath)
{
    // A target longer than a path the file system takes would be cut short by the buffer.
    const std::string overlong = "/" + std::string(2000, 'a');
    ASSERT_EQ(symlink(overlong.c_str(), ScratchPath("long").c_str()), 0);
    for (const char* link : {"missing", "long", "Game"})
    {
        SCOPED_TRACE(link);
        core::string path;
        ConsoleCapture console;
        EXPECT_FALSE(LocatePlayerExecutable("./Game", ScratchPath(link).c_str(), path));
        EXPECT_EQ(console.Text(), "No path found\n");
        EXPECT_EQ(std::string(GetApplicationPath().c_str()), m_SavedApplicationPath);
    }
}
