#pragma once
// Test support of the font engine: the engine made and ended around each test with the labels it
// allocates under checked back at their start, the installed fixture fonts' bytes, and scratch
// folders of font files for the scan.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <ftw.h>

#include "Runtime/FileSystem/Tests/TestFileSystem.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Text/Fonts/FontEngine.h"
#include "Runtime/Text/Fonts/OSFontTable.h"
#include "Tests/TestPaths.h"

/// The bytes of an installed fixture font ("DejaVuSans.ttf"); empty when it is not installed.
inline std::vector<uint8_t> ReadFixtureFont(const std::string& fileName)
{
    std::ifstream file(TestFontPath(fileName), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

/// The engine for one test, with the file system front end the scan lists folders through; the labels "Font", "UTF16String" and "TempAlloc" must be back where
/// they were once the test's objects and the engine are gone.
class FontEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(IsFontEngineInitialized()) << "a test left the engine running";
        for (int i = 0; i < kLabels; ++i)
            m_LabelsAtStart[i] = GetMemoryLabelLiveBytes(kWatched[i]);
        m_FileSystem.Make();
        InitializeFontEngine();
    }
    void TearDown() override
    {
        ReleaseTestObjects();
        SetOSFontScanRootForTests(nullptr);
        CleanupFontEngine();
        m_FileSystem.Release();
        if (!m_Folder.empty())
            nftw(m_Folder.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); },
                16, FTW_DEPTH | FTW_PHYS);
        for (int i = 0; i < kLabels; ++i)
            EXPECT_EQ(GetMemoryLabelLiveBytes(kWatched[i]), m_LabelsAtStart[i]) << "label " << int(kWatched[i]);
    }
    /// Destroys what the test made before the engine ends.
    virtual void ReleaseTestObjects() {}

    /// A fresh folder for font files, removed after the test.
    const std::string& ScratchFolder()
    {
        if (m_Folder.empty())
        {
            char folder[] = "/tmp/quelt-fonts-XXXXXX";
            if (mkdtemp(folder) != nullptr)
                m_Folder = folder;
        }
        return m_Folder;
    }

private:
    static constexpr int kLabels = 3;
    static constexpr MemLabelIdentifier kWatched[kLabels] = {kMemFont, kMemUTF16String, kMemTempAlloc};
    int64_t m_LabelsAtStart[kLabels] = {};
    TestFileSystem m_FileSystem;
    std::string m_Folder;
};
