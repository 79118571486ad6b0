/*
 * Checks how ChainFileSystemHandler picks among its members, using the local disk and a memory
 * handler that answer for the same paths. Members are asked from the last added to the first, so
 * the order of the AddHandler calls decides who serves a read or takes a write. The helpers reach
 * files either through the chain or straight through the memory member, which lets a test give the
 * two members different contents for one path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/FileSystem/ChainFileSystemHandler.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/LinuxFileSystemHandler.h"
#include "Runtime/FileSystem/MemoryFileSystemHandler.h"
#include "Runtime/FileSystem/Tests/FileSystemTestFixture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Values/DateTime.h"

namespace
{
// A chain of the local disk and a memory handler whose keys are the disk paths themselves (the
// empty root), so both members answer for the same paths.
class ChainFileSystemHandlerTest : public FileSystemTest
{
protected:
    // Goes through a FileAccessor, so the open picks the member and the size and bytes then come
    // from it.
    std::string ReadThroughChain(const std::string& path)
    {
        FileEntry entry;
        entry.SetPathWithHandler(path.c_str(), &m_Chain);
        FileAccessor file;
        // The marker tells a failed open from a file that is empty.
        if (!file.Open(entry, kFileAccessRead, 0))
            return "<unopened>";
        std::string contents(file.Size(), '\0');
        uint64_t bytesRead = 0;
        // The text was sized from the file beforehand, so a short read leaves zero bytes in it and
        // the caller's comparison fails.
        if (!contents.empty())
            file.Read(contents.size(), contents.data(), bytesRead);
        return contents;
    }

    // A failed ASSERT here leaves only this helper; the calling test carries on and fails at its
    // own checks.
    void WriteThroughChain(const std::string& path, const std::string& contents)
    {
        FileEntry entry;
        entry.SetPathWithHandler(path.c_str(), &m_Chain);
        FileAccessor file;
        ASSERT_TRUE(file.Open(entry, kFileAccessWrite, 0));
        uint64_t written = 0;
        ASSERT_TRUE(file.Write(contents.size(), contents.data(), written));
    }

    // Bypasses the chain, so the file exists in the memory member alone.
    void PutInMemory(const std::string& path, const std::string& contents)
    {
        FileEntry entry;
        entry.SetPathWithHandler(path.c_str(), &m_Memory);
        FileAccessor file;
        ASSERT_TRUE(file.Open(entry, kFileAccessWrite, 0));
        uint64_t written = 0;
        file.Write(contents.size(), contents.data(), written);
    }

    // Declared before the chain, which is handed its address, so the chain is destroyed first.
    MemoryFileSystemHandler m_Memory{""};
    ChainFileSystemHandler m_Chain;
};
}

// With no member to ask, queries give false, 0 or null, but some calls still succeed.
TEST_F(ChainFileSystemHandlerTest, AnEmptyChainAnswersWithNeutralValues)
{
    FileEntry entry;
    entry.SetPathWithHandler("/some/path", &m_Chain);
    FileListing listing(kMemTempAlloc);
    uint64_t userWord = 0;
    EXPECT_FALSE(entry.Exists());
    EXPECT_FALSE(entry.IsDirectory());
    EXPECT_EQ(entry.Size(), 0u);
    EXPECT_EQ(entry.LastModified().GetTicks(), 0);
    EXPECT_FALSE(m_Chain.Enumerate(entry, listing, false, &userWord, 0));
    EXPECT_EQ(m_Chain.GetFileName("/a/b"), nullptr);
    // The path comes back unchanged, whereas the file name above is null.
    EXPECT_STREQ(m_Chain.ToNativePath("/some/path").c_str(), "/some/path");
    EXPECT_STREQ(m_Chain.GetName(), "Chain");
    // Closing succeeds though nothing was opened.
    EXPECT_TRUE(m_Chain.Close(entry));
    FileAccessor file;
    EXPECT_FALSE(file.Open(entry, kFileAccessRead, 0));
}

TEST_F(ChainFileSystemHandlerTest, TheLastAddedMemberIsReadFirstAndTakesTheWrites)
{
    // The memory handler is added last and is therefore asked first.
    m_Chain.AddHandler(GetFileSystem()->GetLocalHandler()).AddHandler(&m_Memory);
    WriteDiskFile("both.txt", "disk");
    WriteDiskFile("disk-only.txt", "disk only");
    PutInMemory(DiskPath("both.txt"), "memory!");
    // The two contents differ in length, 4 and 7 bytes, so the size check further down also shows
    // which member answered.
    EXPECT_EQ(ReadThroughChain(DiskPath("both.txt")), "memory!");
    EXPECT_EQ(ReadThroughChain(DiskPath("disk-only.txt")), "disk only");
    FileEntry diskOnly;
    diskOnly.SetPathWithHandler(DiskPath("disk-only.txt").c_str(), &m_Chain);
    EXPECT_TRUE(diskOnly.Exists());
    // The memory member lacks this file, so its 9 bytes are found by going on to the disk.
    EXPECT_EQ(diskOnly.Size(), 9u);
    FileEntry both;
    both.SetPathWithHandler(DiskPath("both.txt").c_str(), &m_Chain);
    EXPECT_EQ(both.Size(), 7u);

    // The memory member accepts every write: the disk never sees it.
    WriteThroughChain(DiskPath("new.txt"), "written");
    EXPECT_FALSE(DiskPathExists("new.txt"));
    EXPECT_EQ(ReadThroughChain(DiskPath("new.txt")), "written");

    // With the disk asked first, writes land on the disk.
    m_Chain.SetHandler(&m_Memory).AddHandler(GetFileSystem()->GetLocalHandler());
    WriteThroughChain(DiskPath("other.txt"), "on disk");
    EXPECT_EQ(ReadDiskFile("other.txt"), "on disk");
    // The memory member still holds "memory!" under this path, but it is now asked second.
    EXPECT_EQ(ReadThroughChain(DiskPath("both.txt")), "disk");
    EXPECT_EQ(m_Chain.RemoveHandler(&m_Memory), 1u);
}

TEST_F(ChainFileSystemHandlerTest, AnOpenedEntryBelongsToTheMemberThatOpenedIt)
{
    m_Chain.AddHandler(GetFileSystem()->GetLocalHandler()).AddHandler(&m_Memory);
    WriteDiskFile("disk-only.txt", "disk only");
    FileEntry entry;
    entry.SetPathWithHandler(DiskPath("disk-only.txt").c_str(), &m_Chain);
    FileAccessor file;
    ASSERT_TRUE(file.Open(entry, kFileAccessRead, 0));
    // Opening replaces the chain by the accepting member in the accessor's entry. The memory
    // member was asked first but has no such file, so the local handler is the one recorded.
    EXPECT_EQ(file.GetEntry().GetPathHandler(), GetFileSystem()->GetLocalHandler());
}

TEST_F(ChainFileSystemHandlerTest, AListingHoldsEveryMembersRecordsFirstAskedFirst)
{
    m_Chain.AddHandler(GetFileSystem()->GetLocalHandler()).AddHandler(&m_Memory);
    MakeDiskFolder("dir");
    WriteDiskFile("dir/shared.txt", "disk");
    FileEntry memoryFolder;
    memoryFolder.SetPathWithHandler(DiskPath("dir").c_str(), &m_Memory);
    // The folder has to exist in both members for both to contribute records.
    ASSERT_TRUE(memoryFolder.CreateDirectory());
    PutInMemory(DiskPath("dir/shared.txt"), "memory");
    PutInMemory(DiskPath("dir/memory.txt"), "memory");
    FileEntry folder;
    folder.SetPathWithHandler(DiskPath("dir").c_str(), &m_Chain);
    FileListing listing(kMemTempAlloc);
    uint64_t userWord = 0;
    ASSERT_TRUE(m_Chain.Enumerate(folder, listing, false, &userWord, 0));
    std::vector<std::string> paths;
    for (const FileListingEntry& record : listing)
        paths.push_back(record.m_Path);
    // The memory member's two records come first, then the disk's one. The path dir/shared.txt
    // appears twice because the chain does not merge duplicates.
    EXPECT_EQ(paths, (std::vector<std::string>{DiskPath("dir/memory.txt"), DiskPath("dir/shared.txt"), DiskPath("dir/shared.txt")}));
}

// Covers both answers with a single member: false for a path it does not hold, true for one it
// deletes.
TEST_F(ChainFileSystemHandlerTest, DeletingRecursivelyGivesTheAcceptingMembersAnswer)
{
    m_Chain.AddHandler(&m_Memory);
    FileEntry missing;
    missing.SetPathWithHandler("/not/there", &m_Chain);
    EXPECT_FALSE(missing.DeleteRecursive());
    PutInMemory("/there", "x");
    FileEntry present;
    present.SetPathWithHandler("/there", &m_Chain);
    EXPECT_TRUE(present.DeleteRecursive());
    EXPECT_FALSE(present.Exists());
}
