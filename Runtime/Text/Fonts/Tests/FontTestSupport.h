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

#include <ft2build.h>
#include FT_FREETYPE_H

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

/// A glyph as FreeType renders it for the test: rows of 8-bit coverage, tightly packed.
struct ReferenceGlyph
{
    int32_t width = 0;
    int32_t rows = 0;
    int32_t left = 0;
    int32_t top = 0;
    FT_Pos advance = 0;
    std::vector<uint8_t> coverage;
};

/// The test's own FreeType library (not the engine's), for the reference renderings.
class ReferenceRenderer
{
public:
    ReferenceRenderer() { FT_Init_FreeType(&m_Library); }
    ~ReferenceRenderer() { FT_Done_FreeType(m_Library); }
    ReferenceRenderer(const ReferenceRenderer&) = delete;
    ReferenceRenderer& operator=(const ReferenceRenderer&) = delete;

    /// `flags` are load flags; monochrome bitmaps become 0 and 255.
    ReferenceGlyph Render(const char* file, uint32_t character, int32_t pixels, FT_Int32 flags, FT_Render_Mode mode,
        FT_Fixed xx = 0x10000, FT_Fixed xy = 0)
    {
        ReferenceGlyph glyph;
        FT_Face face = nullptr;
        if (FT_New_Face(m_Library, TestFontPath(file).c_str(), 0, &face) != 0)
            return glyph;
        FT_Matrix matrix = {xx, xy, 0, 0x10000};
        FT_Set_Transform(face, &matrix, nullptr);
        FT_Set_Char_Size(face, 0, pixels * 64, 72, 72);
        if (FT_Load_Char(face, character, flags) == 0 && FT_Render_Glyph(face->glyph, mode) == 0)
        {
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            glyph.width = int32_t(bitmap.width);
            glyph.rows = int32_t(bitmap.rows);
            glyph.left = face->glyph->bitmap_left;
            glyph.top = face->glyph->bitmap_top;
            glyph.advance = face->glyph->metrics.horiAdvance;
            for (int32_t y = 0; y < glyph.rows; ++y)
            {
                const uint8_t* row = bitmap.buffer + y * bitmap.pitch;
                for (int32_t x = 0; x < glyph.width; ++x)
                {
                    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                        glyph.coverage.push_back((row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0);
                    else
                        glyph.coverage.push_back(row[x]);
                }
            }
        }
        FT_Done_Face(face);
        return glyph;
    }

private:
    FT_Library m_Library = nullptr;
};
