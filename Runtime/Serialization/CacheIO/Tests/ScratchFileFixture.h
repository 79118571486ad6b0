#pragma once
// Test helper: the file system front end and the asynchronous read service as the player has them,
// and a scratch folder on disk removed with everything in it afterwards. Files are written with
// plain C++ streams, not the code under test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/Tests/TestFileSystem.h"

class ScratchFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_FileSystem.Make();
        if (GetAsyncReadManager() == nullptr)
        {
            CreateAsyncReadManager();
            m_MadeReadManager = true;
        }
        char folder[] = "/tmp/quelt-cachefile-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Root = folder;
    }

    void TearDown() override
    {
        if (m_MadeReadManager)
            DestroyAsyncReadManager();
        m_FileSystem.Release();
        nftw(m_Root.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }

    /// The scratch folder joined with a file name.
    std::string ScratchPath(const std::string& name) const { return m_Root + "/" + name; }

    /// Writes the bytes to a file of the scratch folder; answers its path.
    std::string WriteScratchFile(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        const std::string path = ScratchPath(name);
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    /// A sparse file of the given length (nothing but its size is written); answers its path.
    std::string WriteSparseFile(const std::string& name, uint64_t length) const
    {
        const std::string path = ScratchPath(name);
        const int descriptor = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        EXPECT_GE(descriptor, 0);
        EXPECT_EQ(ftruncate(descriptor, static_cast<off_t>(length)), 0);
        close(descriptor);
        return path;
    }

    /// `size` bytes whose value at i depends on i, so a byte from the wrong place shows.
    static std::vector<uint8_t> Pattern(size_t size)
    {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>((i * 13 + i / 251) & 0xFF);
        return bytes;
    }

    std::string m_Root;

private:
    TestFileSystem m_FileSystem;
    bool m_MadeReadManager = false;
};
