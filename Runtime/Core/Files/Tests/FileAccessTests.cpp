/*
 * Exercises file reads and directory queries against a real temporary directory, through the
 * default POSIX back end unless a test installs another. The fixture builds the directory before
 * each test and removes it afterwards. The selected back end is shared state that outlives a test
 * body, so the fixture also resets it. The last test swaps in a counting back end to follow which
 * one creates and destroys a handle's reader.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <ftw.h>
#include <unistd.h>

#include "Runtime/Core/Files/FileAccess.h"
#include "Runtime/Memory/Containers/String.h"

namespace
{
// Removes a test directory and everything in it, deepest first.
int RemoveFileAccessTestTree(const std::string& root)
{
    // FTW_DEPTH visits a directory after its contents, so std::remove finds it empty; FTW_PHYS
    // keeps the walk from following symbolic links out of the tree. A non-zero result from the
    // callback ends the walk and is returned, which TearDown checks.
    return nftw(root.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); },
        16, FTW_DEPTH | FTW_PHYS);
}

// A fresh directory under /tmp with one small file "data.bin" holding "0123456789".
class FileAccessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array, and m_Root
        // may only be copied from it after the call.
        char pattern[] = "/tmp/quelt-fileaccess-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        m_File = m_Root + "/data.bin";
        FILE* file = std::fopen(m_File.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("0123456789", file);
        std::fclose(file);
    }

    void TearDown() override
    {
        // A test may install a back end that lives on its own stack; without this reset, the next
        // test would use a dangling pointer.
        SetFileAccessServices(nullptr);
        EXPECT_EQ(RemoveFileAccessTestTree(m_Root), 0);
    }

    std::string m_Root;
    std::string m_File;
};

// Answers every directory question with its flag and counts the readers it makes.
class FileAccessFlagBackend : public FileAccessServices
{
public:
    FileReader* CreateReader() override
    {
        ++m_CreatedReaders;
        // The reader is a real POSIX one, so opens still reach the disk while the calls are
        // counted.
        return GetPosixFileAccessServices().CreateReader();
    }
    void DestroyReader(FileReader* reader) override
    {
        ++m_DestroyedReaders;
        GetPosixFileAccessServices().DestroyReader(reader);
    }
    // The path is ignored, so an answer that contradicts the disk proves that the call came
    // through this back end.
    bool IsDirectoryCreated(const char*) override { return m_Answer; }
    bool CreateDirectoryRecursive(const char*) override { return m_Answer; }

    bool m_Answer = true;
    int m_CreatedReaders = 0;
    int m_DestroyedReaders = 0;
};
}

TEST_F(FileAccessTest, ReadHandleReadsAtAPositionAndStopsAtTheEnd)
{
    FileReadHandle file;
    ASSERT_TRUE(file.Open(m_File.c_str()));
    EXPECT_TRUE(file.IsOpen());

    struct Row
    {
        uint64_t position;
        uint64_t size;
        const char* expected;
    };
    const Row rows[] = {
        {0, 4, "0123"},
        {6, 4, "6789"},
        {8, 5, "89"},  // short read at the end
        {10, 3, ""},   // at the end
        {50, 3, ""},   // past the end
        {3, 0, ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "position " << row.position << " size " << row.size);
        char buffer[16] = {};
        const uint64_t got = file.Read(row.position, buffer, row.size);
        EXPECT_EQ(got, std::strlen(row.expected));
        // Read adds no terminator that the test relies on: the string is built from the returned
        // count. At position 8 with size 5, only 2 of the 10 bytes remain, giving "89".
        EXPECT_EQ(std::string(buffer, got), row.expected);
    }

    file.Close();
    EXPECT_FALSE(file.IsOpen());
    char buffer[4];
    EXPECT_EQ(file.Read(0, buffer, 4), 0u);
}

TEST_F(FileAccessTest, OpenRefusesMissingFilesDirectoriesAndEmbeddedNulPaths)
{
    FileReadHandle file;
    ASSERT_TRUE(file.Open(m_File.c_str()));
    // A failed open leaves the handle closed, not holding the earlier file.
    EXPECT_FALSE(file.Open((m_Root + "/missing.bin").c_str()));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Open(m_Root.c_str()));
    EXPECT_FALSE(file.Open(""));

    // Cut at the NUL, this path would name the existing data.bin, so a refusal shows that the full
    // length is examined.
    const std::string withNul = m_File + std::string(1, '\0') + "tail";
    core::string path(withNul.data(), withNul.size());
    EXPECT_FALSE(file.Open(path));
    EXPECT_TRUE(file.Open(core::string(m_File.c_str())));
}

TEST_F(FileAccessTest, CreateDirectoryRecursiveMakesMissingParents)
{
    // The doubled and trailing slashes must add no path component: the result is looked up as
    // /a/b/c below.
    const std::string nested = m_Root + "/a/b//c/";
    EXPECT_FALSE(IsDirectoryCreated(nested.c_str()));
    EXPECT_TRUE(CreateDirectoryRecursive(nested.c_str()));
    EXPECT_TRUE(IsDirectoryCreated((m_Root + "/a/b/c").c_str()));
    // Existing directories count as success.
    EXPECT_TRUE(CreateDirectoryRecursive(core::string(nested.c_str())));
    EXPECT_TRUE(IsDirectoryCreated(core::string(m_Root.c_str())));
}

TEST_F(FileAccessTest, DirectoryQueriesFailForFilesAndUnusablePaths)
{
    EXPECT_FALSE(IsDirectoryCreated(m_File.c_str()));
    EXPECT_FALSE(IsDirectoryCreated((m_Root + "/missing").c_str()));
    EXPECT_FALSE(IsDirectoryCreated(""));
    EXPECT_FALSE(CreateDirectoryRecursive(""));
    // A regular file in the way of a parent.
    EXPECT_FALSE(CreateDirectoryRecursive((m_File + "/child").c_str()));
}

TEST_F(FileAccessTest, AnInstalledBackendServesUntilTheDefaultIsRestored)
{
    FileAccessFlagBackend backend;
    SetFileAccessServices(&backend);
    EXPECT_EQ(&GetFileAccessServices(), &backend);
    EXPECT_TRUE(IsDirectoryCreated((m_Root + "/missing").c_str()));
    backend.m_Answer = false;
    // The root exists, so the POSIX back end would report success; the false can only come from
    // m_Answer.
    EXPECT_FALSE(CreateDirectoryRecursive(m_Root.c_str()));

    {
        // The inner scope destroys the handle before the final count. Its second reader came from
        // the POSIX back end, so the count stays at 1.
        FileReadHandle file;
        ASSERT_TRUE(file.Open(m_File.c_str()));
        EXPECT_EQ(backend.m_CreatedReaders, 1);
        // Reopening keeps the reader of the same back end.
        ASSERT_TRUE(file.Open(m_File.c_str()));
        EXPECT_EQ(backend.m_CreatedReaders, 1);

        // After a switch the old reader goes back to the back end that made it.
        SetFileAccessServices(nullptr);
        ASSERT_TRUE(file.Open(m_File.c_str()));
        EXPECT_EQ(backend.m_DestroyedReaders, 1);
    }
    EXPECT_EQ(backend.m_DestroyedReaders, 1);
    EXPECT_EQ(&GetFileAccessServices(), &GetPosixFileAccessServices());
    EXPECT_TRUE(IsDirectoryCreated(m_Root.c_str()));
}
