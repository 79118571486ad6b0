// Glyph rasterisation against FreeType driven directly by the test: the coverage bytes of each
// rendering mode, synthetic bold and italic only for what a face lacks, scaled rendering reported
// at the unscaled size, empty glyphs and the bad rendering modes.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontImpl.h"
#include "Runtime/Text/Fonts/Tests/FontTestSupport.h"

namespace
{
/// One rendering by the engine, its rows packed as the reference's.
struct EngineGlyph
{
    // The outputs below start at -1, so a test can tell a value that the engine wrote, even a 0,
    // from one it left alone.
    bool rendered = false;
    int32_t width = -1;
    int32_t rows = -1;
    Rectf vert = Rectf(-1, -1, -1, -1);
    float advance = -1.0f;
    // Rows follow each other with no gap, width bytes each. Stays empty when nothing was rendered.
    std::vector<uint8_t> coverage;
};

class GlyphRenderingTest : public FontEngineTest
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so a missing font is reported
    // once by name instead of as many differing glyphs.
    void SetUp() override
    {
        FontEngineTest::SetUp();
        EnsureAllClassesRegistered();
        ASSERT_FALSE(TestFontPath("DejaVuSans.ttf").empty()) << "fonts-dejavu-core is not installed";
    }
    // Empties the list after destroying the fonts, so a second call finds nothing to destroy
    // again.
    void ReleaseTestObjects() override
    {
        for (Font* font : m_Fonts)
            DestroyObjectInstance(font);
        m_Fonts.clear();
    }
    /// A dynamic font of size 16: embedding `embedded` when given, else only naming `names`.
    Font* MakeFont(const char* embedded, std::vector<const char*> names, int32_t renderingMode = 0)
    {
        Font* font = static_cast<Font*>(CreateObjectOfType(Font::GetClassTypeRecord()));
        m_Fonts.push_back(font);
        font->SetFontSize(16);
        FontImpl& impl = font->GetImpl();
        impl.m_ConvertCase = kFontConvertCaseDynamic;
        impl.m_FontRenderingMode = renderingMode;
        if (embedded != nullptr)
        {
            for (uint8_t byte : ReadFixtureFont(embedded))
                impl.m_FontData.push_back(char(byte));
        }
        for (const char* name : names)
            impl.m_FontNames.push_back(core::string(name));
        // Comes last, since the mode, the embedded bytes and the names have to be in place when
        // the load step runs.
        font->ApplyLoadedState(3);
        return font;
    }
    static EngineGlyph Render(Font& font, uint32_t character, int32_t size, int32_t style, float scale = 1.0f)
    {
        EngineGlyph glyph;
        int32_t pitch = 0;
        const uint8_t* bytes =
            font.GetImpl().RenderGlyph(glyph.width, glyph.rows, pitch, glyph.vert, glyph.advance, scale, character, size, style);
        glyph.rendered = bytes != nullptr;
        // Rows in the engine's buffer lie pitch bytes apart, which may be more than the width, so
        // width bytes are taken from each. The copy also keeps the result independent of that
        // buffer when a later glyph is rendered.
        for (int32_t y = 0; bytes != nullptr && y < glyph.rows; ++y)
            glyph.coverage.insert(glyph.coverage.end(), bytes + y * pitch, bytes + y * pitch + glyph.width);
        return glyph;
    }
    // The bitmap is compared at the scaled size, while the metrics are divided by the scale. The
    // width check on the reference keeps two empty glyphs from passing as equal. The quad starts
    // at the glyph's top and has a negative height because it extends downward.
    static void ExpectSameGlyph(const EngineGlyph& glyph, const ReferenceGlyph& reference, float scale = 1.0f)
    {
        ASSERT_TRUE(glyph.rendered);
        ASSERT_GT(reference.width, 0);
        EXPECT_EQ(glyph.width, reference.width);
        EXPECT_EQ(glyph.rows, reference.rows);
        EXPECT_EQ(glyph.coverage, reference.coverage);
        EXPECT_EQ(glyph.vert.x, float(reference.left) / scale);
        EXPECT_EQ(glyph.vert.y, float(reference.top) / scale);
        EXPECT_EQ(glyph.vert.width, float(reference.width) / scale);
        EXPECT_EQ(glyph.vert.height, -float(reference.rows) / scale);
        // FreeType gives advances in 1/64 pixel, hence the factor 0.015625. The division by the
        // scale comes before the rounding: 1000 / 64 = 15.625 becomes 16 at scale 1, and 7.8125
        // becomes 8 at scale 2.
        EXPECT_EQ(glyph.advance, std::floor(float(reference.advance) * 0.015625f / scale + 0.5f));
    }

    ReferenceRenderer m_Reference;
    // Fonts made by MakeFont, owned here until ReleaseTestObjects destroys them.
    std::vector<Font*> m_Fonts;
};

// Modes 0 and 3 are expected to give the same unhinted bitmap, mode 1 the hinted one and mode 2
// the one-bit one. FreeType packs eight pixels into a byte for the last, so the engine has to
// expand them, and the inner check allows nothing between 0 and 255.
TEST_F(GlyphRenderingTest, EachRenderingModeGivesFreeTypesOwnBitmap)
{
    struct Mode
    {
        int32_t mode;
        FT_Int32 flags;
        FT_Render_Mode render;
    };
    const Mode modes[] = {{0, FT_LOAD_NO_HINTING, FT_RENDER_MODE_NORMAL}, {1, FT_LOAD_DEFAULT, FT_RENDER_MODE_NORMAL},
        {2, FT_LOAD_TARGET_MONO, FT_RENDER_MODE_MONO}, {3, FT_LOAD_NO_HINTING, FT_RENDER_MODE_NORMAL}};
    const uint32_t characters[] = {'A', 'g', 'W', 0xE9};
    for (const Mode& mode : modes)
    {
        Font* font = MakeFont("DejaVuSans.ttf", {"Embedded"}, mode.mode);
        for (uint32_t character : characters)
        {
            SCOPED_TRACE(testing::Message() << "mode " << mode.mode << " character " << character);
            const EngineGlyph glyph = Render(*font, character, 16, 0);
            ExpectSameGlyph(glyph, m_Reference.Render("DejaVuSans.ttf", character, 16, mode.flags, mode.render));
            if (mode.mode == 2)
            {
                for (uint8_t value : glyph.coverage)
                    ASSERT_TRUE(value == 0 || value == 255);
            }
        }
    }
}

// The reference takes its transform in 16.16 fixed point: 0x10000 is 1, 0x14000 widens by 1.25 for
// bold, and 0x4000 slants by a quarter for italic. Where a real bold face is installed, the
// reference is that face's file with the identity, so a synthetic style added on top would show as
// a difference.
TEST_F(GlyphRenderingTest, SyntheticStylesApplyOnlyToWhatTheFaceLacks)
{
    struct Row
    {
        const char* name;
        const char* family;
        int32_t style;
        const char* referenceFile;
        FT_Fixed xx, xy;
    };
    const Row rows[] = {
        {"bold of a family without bold", "DejaVu Math TeX Gyre", 1, "DejaVuMathTeXGyre.ttf", 0x14000, 0},
        {"italic of a family without italic", "DejaVu Math TeX Gyre", 2, "DejaVuMathTeXGyre.ttf", 0x10000, 0x4000},
        {"both", "DejaVu Math TeX Gyre", 3, "DejaVuMathTeXGyre.ttf", 0x14000, 0x4000},
        {"an installed bold face", "DejaVu Sans", 1, "DejaVuSans-Bold.ttf", 0x10000, 0},
        {"an installed bold italic face", "DejaVu Serif", 3, "DejaVuSerif-BoldItalic.ttf", 0x10000, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Font* font = MakeFont(nullptr, {row.family});
        ExpectSameGlyph(Render(*font, 'R', 16, row.style),
            m_Reference.Render(row.referenceFile, 'R', 16, FT_LOAD_NO_HINTING, FT_RENDER_MODE_NORMAL, row.xx, row.xy));
    }
}

TEST_F(GlyphRenderingTest, AScaledGlyphRastersAtTheScaledSizeAndReportsTheUnscaledOne)
{
    Font* font = MakeFont("DejaVuSans.ttf", {"Embedded"});
    const EngineGlyph glyph = Render(*font, 'W', 16, 0, 2.0f);
    // Size 16 at scale 2 is rastered at 32, and the helper halves the metrics of the reference
    // before comparing.
    ExpectSameGlyph(glyph, m_Reference.Render("DejaVuSans.ttf", 'W', 32, FT_LOAD_NO_HINTING, FT_RENDER_MODE_NORMAL), 2.0f);
    const EngineGlyph plain = Render(*font, 'W', 16, 0);
    // Bitmap widths are whole pixels, so half the width at 32 may differ a little from the width
    // at 16. The advances are rounded after scaling and have to agree exactly.
    EXPECT_NEAR(glyph.vert.width, plain.vert.width, 1.0f);
    EXPECT_EQ(glyph.advance, plain.advance);
    // Size 0 is the font's own.
    EXPECT_EQ(Render(*font, 'W', 0, 0).coverage, plain.coverage);
}

TEST_F(GlyphRenderingTest, ASpaceRendersNothingButWritesItsMetrics)
{
    Font* font = MakeFont("DejaVuSans.ttf", {"Embedded"});
    // ExpectSameGlyph demands a bitmap, so the advance is checked here by the same formula. The
    // width of 0 replaces the initial -1, which shows that the metrics were written although null
    // was returned.
    const EngineGlyph space = Render(*font, ' ', 16, 0);
    EXPECT_FALSE(space.rendered);
    const ReferenceGlyph reference = m_Reference.Render("DejaVuSans.ttf", ' ', 16, FT_LOAD_NO_HINTING, FT_RENDER_MODE_NORMAL);
    EXPECT_EQ(space.advance, std::floor(float(reference.advance) * 0.015625f + 0.5f));
    EXPECT_GT(space.advance, 0.0f);
    EXPECT_EQ(space.width, 0);
    EXPECT_EQ(space.vert.width, 0.0f);
}

TEST_F(GlyphRenderingTest, ACharacterNoFaceHasLeavesTheOutputsAlone)
{
    // Points the system font scan at the scratch folder before the font is made, so no installed
    // font can supply the character. Unlike the space above, the outputs keep their -1.
    SetOSFontScanRootForTests(ScratchFolder().c_str());
    Font* font = MakeFont("DejaVuSans.ttf", {"Embedded"});
    const EngineGlyph glyph = Render(*font, 0x10FFFD, 16, 0);
    EXPECT_FALSE(glyph.rendered);
    EXPECT_EQ(glyph.width, -1);
    EXPECT_EQ(glyph.advance, -1.0f);
    EXPECT_EQ(glyph.vert, Rectf(-1, -1, -1, -1));
}

TEST_F(GlyphRenderingTest, AnUnknownRenderingModeIsReportedAndRendersUnhinted)
{
    for (int32_t mode : {4, -1, 1000})
    {
        SCOPED_TRACE(mode);
        LogCapture capture;
        Font* font = MakeFont("DejaVuSans.ttf", {"Embedded"}, mode);
        ExpectSameGlyph(Render(*font, 'g', 16, 0),
            m_Reference.Render("DejaVuSans.ttf", 'g', 16, FT_LOAD_NO_HINTING, FT_RENDER_MODE_NORMAL));
        // A second character in the same font, so the count shows that the report is repeated for
        // each glyph and not given once per font.
        Render(*font, 'h', 16, 0);
        EXPECT_EQ(capture.CountContaining("Unknown font rendering mode."), 2u) << "once per glyph";
    }
}
} // namespace
