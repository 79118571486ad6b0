// Preloading the plug-in folder's libraries in passes until nothing more loads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <string>
#include <sys/stat.h>

#include "Platform/Linux/NativePluginPreload.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/Tests/TestFileSystem.h"
#include "Runtime/Memory/Containers/String.h"
#include "Tests/TestPaths.h"

namespace
{
class NativePluginPreloadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The folder listing goes through the file system, as in the player.
        m_FileSystem.Make();
        // mkdtemp overwrites the six X characters in place, so this must be a writable array, not
        // a pointer to a literal.
        char pattern[] = "/tmp/QueltPreloadTestXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
    }

    void TearDown() override
    {
        m_FileSystem.Release();
        // FTW_DEPTH hands over a folder's contents before the folder itself, which remove can
        // delete only when it is empty; FTW_PHYS keeps the walk from following symbolic links out
        // of the scratch folder.
        nftw(m_Folder.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }

    std::string Path(const std::string& name) const { return m_Folder + "/" + name; }

    // A failed assertion returns only from this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test too.
    void Copy(const std::string& from, const std::string& name) const
    {
        std::ifstream source(from, std::ios::binary);
        ASSERT_TRUE(source.good()) << from;
        std::ofstream(Path(name), std::ios::binary) << source.rdbuf();
    }

    std::string m_Folder;
    TestFileSystem m_FileSystem;
};
} // namespace

TEST_F(NativePluginPreloadTest, LibrariesLoadInPassesAndTheOnesThatNeverLoadAreListed)
{
    ASSERT_EQ(mkdir(Path("Plugins").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("Plugins/sub").c_str(), 0755), 0);
    // A folder with a library's name is neither loaded nor listed as failed.
    ASSERT_EQ(mkdir(Path("Plugins/folder.so").c_str(), 0755), 0);
    // "first.so" sorts first but needs the base library, which only "sub/second.so.1" brings.
    ASSERT_NO_FATAL_FAILURE(Copy(TestProgramPath("libQueltPreloadPluginDependent.so"), "Plugins/first.so"));
    ASSERT_NO_FATAL_FAILURE(Copy(TestProgramPath("libQueltPreloadPluginBase.so"), "Plugins/sub/second.so.1"));
    std::ofstream(Path("Plugins/broken.so")) << "not a library";
    // Although its name contains ".so" followed by a suffix, as second.so.1 does, this file is
    // passed over without a report.
    std::ofstream(Path("Plugins/first.so.META")) << "not a library either";
    std::ofstream(Path("Plugins/notes.txt")) << "not a candidate";
    // A folder's name does not make the files in it libraries.
    ASSERT_EQ(mkdir(Path("Plugins/tools.so.d").c_str(), 0755), 0);
    std::ofstream(Path("Plugins/tools.so.d/readme.txt")) << "not a candidate either";

    ConsoleCapture console;
    // One loaded library is enough for true, even though broken.so fails.
    EXPECT_TRUE(PreloadNativePluginsInFolder(core::string(Path("Plugins").c_str())));
    // In the first pass first.so and broken.so fail and second.so.1 loads. In the next, first.so
    // finds its base library and loads. The pass after that loads nothing, so the passes end with
    // broken.so left to list.
    EXPECT_EQ(console.Text(), "Preloaded 'second.so.1'\n"
                              "Preloaded 'first.so'\n"
                              "Unable to preload the following plugins:\n"
                              "\tbroken.so\n");
}

TEST_F(NativePluginPreloadTest, AFolderWithNothingLoadableAnswersFalse)
{
    {
        // The Plugins folder does not exist yet: the answer is false and nothing is printed. The
        // block ends this capture before the next one starts.
        ConsoleCapture console;
        EXPECT_FALSE(PreloadNativePluginsInFolder(core::string(Path("Plugins").c_str())));
        EXPECT_EQ(console.Text(), "");
    }
    ASSERT_EQ(mkdir(Path("Plugins").c_str(), 0755), 0);
    std::ofstream(Path("Plugins/broken.so.2")) << "not a library";
    ConsoleCapture console;
    EXPECT_FALSE(PreloadNativePluginsInFolder(core::string(Path("Plugins").c_str())));
    EXPECT_EQ(console.Text(), "Unable to preload the following plugins:\n\tbroken.so.2\n");
}
