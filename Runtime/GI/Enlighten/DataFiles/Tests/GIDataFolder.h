#pragma once
// Test helper: a scratch GI folder on disk (removed afterwards, with everything in it), the file
// system front end when the runner has none, and the kit's counting allocator installed, so a test
// writes GI files through the project's writer and checks that what it loaded is all freed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/GI/Enlighten/DataFiles/GIDataFiles.h"
#include "Runtime/GI/Kit/Tests/CountingGeoAllocator.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Hashing/Hash128.h"
#include "Tests/ScratchFolderRemoval.h"

/// A hash whose 16 bytes are `first`, then 1, 2, 3 ...: its text starts with the digits of `first`.
inline Hash128 MakeTestGIHash(uint8_t first)
{
    Hash128 hash;
    for (int i = 0; i < 16; ++i)
        hash.hashData.bytes[i] = uint8_t(i == 0 ? first : i);
    return hash;
}

class GIDataFolderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (GetFileSystem() == nullptr)
        {
            CreateFileSystem();
            m_OwnsFileSystem = true;
        }
        char folder[] = "/tmp/quelt-gi-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Root = folder;
        m_Folder = (m_Root + "/GI/level0").c_str();
        m_GIBytes = GetMemoryLabelLiveBytes(kMemGI);
    }

    void TearDown() override
    {
        EXPECT_EQ(m_Allocator.GetLiveBlockCount(), 0u) << "kit blocks still live";
        EXPECT_EQ(m_Allocator.GetForeignFreeCount(), 0u);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemGI), m_GIBytes) << "GI memory still live";
        RemoveFolderTreeNow(m_Root.c_str());
        if (m_OwnsFileSystem)
            DestroyFileSystem();
    }

    /// Writes the bytes as the hash's file of the extension below the GI folder.
    void WriteFile(const Hash128& hash, const char* extension, const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(WriteGIDataFile(m_Folder, hash, extension, bytes.data(), bytes.size())) << extension;
    }

    CountingGeoAllocator m_Allocator;
    std::string m_Root;
    core::string m_Folder;
    int64_t m_GIBytes = 0;
    bool m_OwnsFileSystem = false;
};
