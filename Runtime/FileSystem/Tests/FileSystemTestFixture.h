#pragma once
// Test helper: a fresh front end per test (with "mem:/" mounted) and a scratch folder on disk that
// is removed, with everything in it, afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileSystem.h"

/// Every byte of the entry's file read through a FileAccessor; "<unopened>" when it cannot be
/// opened for reading.
inline std::string ReadWholeEntry(const FileEntry& entry)
{
    FileAccessor file;
    if (!file.Open(entry, kFileAccessRead, 0))
        return "<unopened>";
    std::string bytes(file.Size(), '\0');
    uint64_t read = 0;
    if (!bytes.empty() && !file.Read(bytes.size(), bytes.data(), read))
        return "<unread>";
    bytes.resize(read);
    return bytes;
}

class FileSystemTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        GetFileSystem()->RetainMemoryHandler();
        char folder[] = "/tmp/quelt-filesystem-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Root = folder;
    }

    void TearDown() override
    {
        GetFileSystem()->ReleaseMemoryHandler();
        DestroyFileSystem();
        // Read-only folders left by a test must not stop the clean-up.
        nftw(m_Root.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return chmod(path, 0755) * 0; }, 16, FTW_PHYS);
        nftw(m_Root.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }, 16, FTW_DEPTH | FTW_PHYS);
    }

    /// The scratch folder joined with a relative path.
    std::string DiskPath(const std::string& relative) const { return relative.empty() ? m_Root : m_Root + "/" + relative; }

    /// Writes a file below the scratch folder with plain C++ streams (not the code under test).
    void WriteDiskFile(const std::string& relative, const std::string& contents) const
    {
        std::ofstream file(DiskPath(relative), std::ios::binary);
        file << contents;
    }

    /// The contents of a file below the scratch folder; empty when it cannot be read.
    std::string ReadDiskFile(const std::string& relative) const
    {
        std::ifstream file(DiskPath(relative), std::ios::binary);
        std::stringstream contents;
        contents << file.rdbuf();
        return contents.str();
    }

    /// Whether the path exists below the scratch folder (links not followed).
    bool DiskPathExists(const std::string& relative) const
    {
        struct stat info;
        return lstat(DiskPath(relative).c_str(), &info) == 0;
    }

    void MakeDiskFolder(const std::string& relative) const { ASSERT_EQ(mkdir(DiskPath(relative).c_str(), 0755), 0) << relative; }

    std::string m_Root;
};
