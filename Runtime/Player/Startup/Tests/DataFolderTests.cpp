// Which folder beside the executable holds the game.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Player/Startup/DataFolder.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"

namespace
{
// Builds small folder trees inside the scratch folder, so that each test can run the real search
// against files that exist on disk.
class DataFolderTest : public ScratchFileTest
{
protected:
    // Creates the folders and (empty) files of `paths`, relative to the scratch folder; a path
    // ending in '/' is a folder.
    void MakeDataFolderTree(const std::vector<std::string>& paths)
    {
        for (const std::string& path : paths)
        {
            // Makes every prefix that ends before a '/', parents first: "Game_Data/Mono/x86_64/"
            // yields Game_Data, then Game_Data/Mono, then Game_Data/Mono/x86_64. The result of
            // mkdir is ignored, so a folder that an earlier call made is simply kept.
            for (size_t at = path.find('/'); at != std::string::npos; at = path.find('/', at + 1))
                mkdir(ScratchPath(path.substr(0, at)).c_str(), 0755);
            // The temporary stream closes at the end of the statement, so the file is on disk
            // before the search looks for it.
            if (path.back() != '/')
                std::ofstream(ScratchPath(path)).put('x');
        }
    }
};

struct DataFolderCase
{
    const char* description;
    std::vector<std::string> tree;
    const char* executable;
    // Relative to the scratch folder; empty for none.
    const char* expected;
};
} // namespace

TEST_F(DataFolderTest, TheFirstFolderHoldingTheGameFilesIsTheDataFolder)
{
    const DataFolderCase cases[] = {
        {"the executable's name without its extension plus _Data", {"Game_Data/globalgamemanagers"}, "Game.x86_64",
            "Game_Data"},
        {"the packed archive alone qualifies too", {"Game_Data/data.quelt3d"}, "Game.x86_64", "Game_Data"},
        {"only Data holds the archive", {"Data/data.quelt3d"}, "Game.x86_64", "Data"},
        {"a Game_Data folder without either file is skipped", {"Game_Data/level0", "Data/globalgamemanagers"},
            "Game.x86_64", "Data"},
        {"DataSource comes before Data", {"DataSource/globalgamemanagers", "Data/globalgamemanagers"}, "Game", "DataSource"},
        {"an executable without extension", {"Game_Data/globalgamemanagers"}, "Game", "Game_Data"},
        {"a folder named like the file does not count", {"Game_Data/globalgamemanagers/"}, "Game", ""},
        {"nothing qualifies", {"Other/globalgamemanagers"}, "Game", ""},
    };
    for (const DataFolderCase& row : cases)
    {
        SCOPED_TRACE(row.description);
        // Runs the fixture's cycle once more for each row, so that Game_Data/globalgamemanagers
        // from one row cannot answer the search of the next.
        TearDown();
        SetUp();
        MakeDataFolderTree(row.tree);
        const core::string found = FindDataFolderForExecutable(core::string(ScratchPath(row.executable).c_str()));
        // An empty expectation must stay an empty string; passing it through ScratchPath would
        // name a place in the scratch folder instead of "none found".
        const std::string expected = row.expected[0] != '\0' ? ScratchPath(row.expected) : std::string();
        EXPECT_EQ(std::string(found.c_str()), expected);
    }
}

TEST_F(DataFolderTest, AnExtensionIsOnlyDroppedFromTheLastComponent)
{
    // The only dot sits in the parent folder. Cutting the whole path at its last dot would turn
    // "games.d/Game" into "games" and look for "games_Data".
    MakeDataFolderTree({"games.d/Game_Data/globalgamemanagers"});
    const core::string found = FindDataFolderForExecutable(core::string(ScratchPath("games.d/Game").c_str()));
    EXPECT_EQ(std::string(found.c_str()), ScratchPath("games.d/Game_Data"));
}

namespace
{
// The service entry is a plain function without a context argument, so the test hands it the
// folder through this global.
std::string g_DataFolderTestRoot;

core::string DataFolderTestDataFolder()
{
    return core::string(g_DataFolderTestRoot.c_str());
}
} // namespace

TEST_F(DataFolderTest, TheRuntimeFolderIsMonoOrItsArchitectureFolderWhenThatExists)
{
    g_DataFolderTestRoot = ScratchPath("Game_Data");
    // Starts from a copy of the current services, so only the data folder answer changes.
    ApplicationServices services = GetApplicationServices();
    services.m_GetDataFolderPath = &DataFolderTestDataFolder;
    const ApplicationServices* previous = &GetApplicationServices();
    SetApplicationServices(&services);

    MakeDataFolderTree({"Game_Data/Mono/"});
    EXPECT_EQ(std::string(GetMonoFolder().c_str()), ScratchPath("Game_Data/Mono"));
    // A file of that name is no folder.
    MakeDataFolderTree({"Game_Data/Mono/x86_64"});
    EXPECT_EQ(std::string(GetMonoFolder().c_str()), ScratchPath("Game_Data/Mono"));
    // The file has to go first: mkdir fails on a name that is taken, and the helper would not
    // notice.
    std::remove(ScratchPath("Game_Data/Mono/x86_64").c_str());
    MakeDataFolderTree({"Game_Data/Mono/x86_64/"});
    EXPECT_EQ(std::string(GetMonoFolder().c_str()), ScratchPath("Game_Data/Mono/x86_64"));

    // The installed object is a local of this test, so the earlier one must be back before it goes
    // out of scope. The checks above are EXPECTs, which let a failing test still reach this line.
    SetApplicationServices(previous);
}
