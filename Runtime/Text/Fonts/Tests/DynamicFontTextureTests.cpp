// A dynamic font's texture on the tracing device (partial uploads) and on the CPU path: where
// glyphs are packed, rotated and padded, the growth when the texture is full, the device's size
// limit, the notifications of a rebuild, the names that reset it, and the texels against
// FreeType's own bitmaps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/GfxDevice/TestSupport/Tests/InstalledTracingGfxDevice.h"
#include "Runtime/Math/Packing/AtlasTextureAccess.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Text/Fonts/DynamicFontTexture.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontImpl.h"
#include "Runtime/Text/Fonts/Tests/FontTestSupport.h"
#include "Runtime/Text/Layout/RichTextTags.h"

namespace
{
// Picks the partial uploads out of the device's trace, which hands back each call's arguments as
// one line of text.
constexpr int32_t kUploadSubData2DSlot = 130;

std::vector<uint16_t> Units(const std::u16string& text)
{
    return std::vector<uint16_t>(text.begin(), text.end());
}

// What the rebuild notifications reached, in order: "notify" for the text, the font's name for
// its script callback.
struct RebuildLog
{
    // Static because the rebuild hooks are plain function pointers without user data. SetUp
    // empties it, so no events carry over between tests.
    static inline std::vector<std::string> events;
    static inline FontImpl* nested = nullptr;
    static void Notify()
    {
        events.push_back("notify");
        // A text that draws with another font during the notification rebuilds that font too.
        if (nested != nullptr)
        {
            // The pointer is cleared before the request, because that request rebuilds a texture
            // and so enters Notify again; left set, it would recurse without end.
            FontImpl* font = nested;
            nested = nullptr;
            const std::vector<uint16_t> text = Units(u"W");
            // At size 200 the W is larger than the 128-texel cell of a fresh font, which forces
            // the rebuild.
            font->RequestCharactersInTexture(text.data(), text.size(), 200, 0, nullptr, 1.0f);
        }
    }
    static void Script(Font& font) { events.push_back(font.GetName()); }
};

// The parameter picks the update path: true changes the texture's CPU copy, false uploads each
// glyph's rectangle to the device. Each test runs once per path.
class DynamicFontTextureTest : public FontEngineTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        FontEngineTest::SetUp();
        EnsureAllClassesRegistered();
        ASSERT_FALSE(TestFontPath("DejaVuSans.ttf").empty()) << "fonts-dejavu-core is not installed";
        m_Device = std::make_unique<InstalledTracingGfxDevice>();
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(OnCpu() ? GpuCapabilitiesPreset::kLavapipeLike : GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        m_Device->SetCaps(caps);
        // Guards the choice of preset: if its capability did not match the parameter, both runs
        // would test the same path unnoticed.
        ASSERT_EQ(GetGpuCapabilities().updateDynamicTexturesOnCpu, OnCpu());
        RebuildLog::events.clear();
        RebuildLog::nested = nullptr;
        SetFontTextureRebuiltFunction(&RebuildLog::Notify);
        SetFontScriptRebuiltFunction(&RebuildLog::Script);
    }
    void ReleaseTestObjects() override
    {
        // The hooks are removed before the objects are destroyed, and the device goes last because
        // the textures were made while it was installed.
        SetFontTextureRebuiltFunction(nullptr);
        SetFontScriptRebuiltFunction(nullptr);
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        m_Objects.clear();
        m_Device.reset();
    }
    bool OnCpu() const { return GetParam(); }

    /// A dynamic font of `size` embedding DejaVuSans.ttf with a texture of its own, applied as a
    /// file's object (which resets the texture).
    Font* MakeFont(const char* name, int32_t size)
    {
        Font* font = static_cast<Font*>(CreateObjectOfType(Font::GetClassTypeRecord()));
        Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        m_Objects.push_back(font);
        m_Objects.push_back(texture);
        font->SetName(name);
        font->SetFontSize(size);
        font->SetTexture(texture->GetInstanceID());
        FontImpl& impl = font->GetImpl();
        // This case marks the font as dynamic. A Font created without it acts as a bitmap font,
        // which some tests below rely on.
        impl.m_ConvertCase = kFontConvertCaseDynamic;
        // The file's bytes go into the font itself, so its glyphs come from this face and not from
        // a lookup by name.
        for (uint8_t byte : ReadFixtureFont("DejaVuSans.ttf"))
            impl.m_FontData.push_back(char(byte));
        impl.m_FontNames.push_back(core::string("Embedded"));
        font->ApplyLoadedState(3);
        // Compares the whole log, so it must be empty when MakeFont is called. It also shows that
        // loading sends the script event without a "notify".
        EXPECT_EQ(RebuildLog::events, (std::vector<std::string>{name})) << "a loaded font tells its script object";
        // Cleared so that a test sees the events of its own requests and not those of loading.
        RebuildLog::events.clear();
        return font;
    }
    static Texture2D* TextureOf(Font& font)
    {
        return static_cast<Texture2D*>(ResolveReferenceOfClass(font.GetTexture(), Texture2D::GetClassTypeRecord()));
    }
    // Size 0 stands for the font's own size, so Request(font, u"A") on a font of 16 makes a record
    // of size 16.
    static bool Request(Font& font, const std::u16string& text, int32_t size = 0)
    {
        const std::vector<uint16_t> units = Units(text);
        return font.GetImpl().RequestCharactersInTexture(units.data(), units.size(), size, 0, nullptr, 1.0f);
    }
    // Matches character and size but not style: with several styles of one character the first in
    // lookup order is returned. The result points into the font's own lookup, so fetch it again
    // after a further request.
    static const CharacterInfo* Find(Font& font, uint32_t character, int32_t size)
    {
        for (const CharacterInfo& record : font.GetImpl().GetCharacterLookup())
        {
            if (record.index == character && record.size == size)
                return &record;
        }
        return nullptr;
    }

    std::unique_ptr<InstalledTracingGfxDevice> m_Device;
    std::vector<Object*> m_Objects;
    ReferenceRenderer m_Reference;
};

TEST_P(DynamicFontTextureTest, TheFirstGlyphLandsAtTheOriginOfTheFirstCell)
{
    Font* font = MakeFont("First", 16);
    FontImpl& impl = font->GetImpl();
    // A fresh atlas is 256 by 256 with cells of 128, so packing starts in the cell at the origin.
    EXPECT_EQ(impl.GetTextureWidth(), 256u);
    EXPECT_EQ(impl.GetTextureHeight(), 256u);
    EXPECT_EQ(impl.GetCellSize(), 128u);
    Texture2D* texture = TextureOf(*font);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 256);
    EXPECT_EQ(texture->GetTextureFormat(), 1);
    // The two paths leave different marks: the CPU path needs a readable texture, the upload path
    // makes an unreloadable one.
    EXPECT_EQ(OnCpu() ? texture->IsReadable() : texture->IsUnreloadable(), true);

    ASSERT_TRUE(Request(*font, u"A"));
    const CharacterInfo* a = Find(*font, 'A', 16);
    ASSERT_NE(a, nullptr);
    const ReferenceGlyph reference = m_Reference.Render("DejaVuSans.ttf", 'A', 16, FT_LOAD_NO_HINTING, FT_RENDER_MODE_NORMAL);
    // One texel of padding on each side: a bitmap of 10 by 12 takes 12 by 14 in the atlas.
    const int32_t W = reference.width + 2;
    const int32_t H = reference.rows + 2;
    EXPECT_EQ(a->uv.x, 0.0f);
    // The rectangle is stored upside down: y is its far edge and the height is negative. With H =
    // 14, y is 14/256 and y + height is 0, the atlas's first row.
    EXPECT_EQ(a->uv.y, float(H) / 256.0f);
    EXPECT_EQ(a->uv.width, float(W) / 256.0f);
    EXPECT_EQ(a->uv.height, -float(H) / 256.0f);
    EXPECT_FALSE(a->flipped);
    // The quad grows by the padding on each side.
    EXPECT_EQ(a->vert.x, float(reference.left) - 1.0f);
    EXPECT_EQ(a->vert.y, float(reference.top) + 1.0f);
    EXPECT_EQ(a->vert.width, float(reference.width) + 2.0f);
    const AtlasCornerSet& corners = impl.GetAtlasFreeCorners();
    // A rectangle placed at the origin uses up that corner and opens two, one to its right at (W,
    // 0) and one below it at (0, H).
    ASSERT_EQ(corners.size(), 2u);
    EXPECT_EQ(corners.count(AtlasCorner{W, 0}), 1u);
    EXPECT_EQ(corners.count(AtlasCorner{0, H}), 1u);
    if (!OnCpu())
    {
        // The newest upload starts at (1, 1) and has the bitmap's size without the padding, so the
        // glyph's border is not part of it.
        const std::vector<std::string> uploads = m_Device->GetTrace().ArgumentsOf(kUploadSubData2DSlot);
        ASSERT_FALSE(uploads.empty());
        EXPECT_NE(uploads.back().find(", 0, 1, 1, " + std::to_string(reference.width) + ", " + std::to_string(reference.rows) +
                      ", 61"),
            std::string::npos)
            << uploads.back();
    }

    // Requesting it again, or twice in one text, places nothing more; another size is another entry.
    ASSERT_TRUE(Request(*font, u"AA"));
    // A record is kept per character, size and style, so "AA" still leaves one.
    EXPECT_EQ(impl.m_CharacterRects.size(), 1u);
    ASSERT_TRUE(Request(*font, u"A", 20));
    EXPECT_EQ(impl.m_CharacterRects.size(), 2u);
    EXPECT_NE(Find(*font, 'A', 20), nullptr);
    // Both sizes of the A fitted the first texture, so no rebuild was announced.
    EXPECT_TRUE(RebuildLog::events.empty());
}

TEST_P(DynamicFontTextureTest, AGlyphWiderThanTallIsStoredRotated)
{
    Font* font = MakeFont("Rotated", 16);
    ASSERT_TRUE(Request(*font, u"-"));
    const CharacterInfo* dash = Find(*font, '-', 16);
    ASSERT_NE(dash, nullptr);
    const ReferenceGlyph reference = m_Reference.Render("DejaVuSans.ttf", '-', 16, FT_LOAD_NO_HINTING, FT_RENDER_MODE_NORMAL);
    // The premise of the test: if the dash were not wider than tall, the checks below would say
    // nothing about rotation.
    ASSERT_GT(reference.width, reference.rows);
    EXPECT_TRUE(dash->flipped);
    // Rotation swaps the sides in the atlas: a bitmap 5 wide and 2 high takes 4 by 7 texels with
    // its padding.
    EXPECT_EQ(dash->uv.width, float(reference.rows + 2) / 256.0f);
    EXPECT_EQ(dash->uv.height, -float(reference.width + 2) / 256.0f);
    // The quad keeps the glyph's own orientation.
    EXPECT_EQ(dash->vert.width, float(reference.width) + 2.0f);
}

TEST_P(DynamicFontTextureTest, TheTexelsAreFreeTypesBitmapsAtTheRecordedRectangles)
{
    Font* font = MakeFont("Texels", 16);
    const std::u16string text = u"Ag-W\u00e9";
    ASSERT_TRUE(Request(*font, text));
    Texture2D* texture = TextureOf(*font);
    std::vector<uint8_t> texels;
    if (OnCpu())
    {
        AtlasImageView image;
        ASSERT_TRUE(texture->GetWritableImageView(image, 0, 0));
        // A row of 256 bytes for 256 texels means one byte per texel and no gap between rows, so
        // the copy below can take the image as one block.
        ASSERT_EQ(image.rowBytes, 256);
        texels.assign(image.data, image.data + 256 * 256);
    }
    const std::vector<std::string> uploads = m_Device->GetTrace().ArgumentsOf(kUploadSubData2DSlot);
    for (char16_t unit : text)
    {
        SCOPED_TRACE(int(unit));
        const CharacterInfo* record = Find(*font, unit, 16);
        ASSERT_NE(record, nullptr);
        const ReferenceGlyph glyph = m_Reference.Render("DejaVuSans.ttf", unit, 16, FT_LOAD_NO_HINTING, FT_RENDER_MODE_NORMAL);
        // The rectangle's top row in texels: uv.y is its far edge, the height negative.
        const int32_t x0 = int32_t(record->uv.x * 256.0f + 0.5f) + 1;
        // Adding the negative height leads back to the first row. Half a texel rounds the float
        // product, and the last 1 steps over the padding: a glyph in the atlas's corner gives 0 +
        // 1 = 1.
        const int32_t y0 = int32_t((record->uv.y + record->uv.height) * 256.0f + 0.5f) + 1;
        // Sides as stored in the atlas, so a flipped glyph swaps the bitmap's width and rows.
        const int32_t w = record->flipped ? glyph.rows : glyph.width;
        const int32_t h = record->flipped ? glyph.width : glyph.rows;
        if (!OnCpu())
        {
            // The glyph's own rectangle went up alone, inside its padding.
            const std::string rectangle = ", 0, " + std::to_string(x0) + ", " + std::to_string(y0) + ", " + std::to_string(w) +
                ", " + std::to_string(h) + ", 61";
            bool found = false;
            for (const std::string& upload : uploads)
                found = found || upload.find(rectangle) != std::string::npos;
            EXPECT_TRUE(found) << rectangle;
            // The upload path is checked by its recorded rectangles; texels were read on the CPU
            // path alone.
            continue;
        }
        for (int32_t y = 0; y < h; ++y)
        {
            for (int32_t x = 0; x < w; ++x)
            {
                // A flipped glyph's texel (x, y) holds the source's (w' - 1 - y, h' - 1 - x).
                const uint8_t expected = record->flipped
                    ? glyph.coverage[size_t(glyph.rows - 1 - x) * glyph.width + size_t(glyph.width - 1 - y)]
                    : glyph.coverage[size_t(y) * glyph.width + x];
                // For a flipped bitmap 5 wide and 2 high, atlas texel (0, 0) holds row 1, column
                // 4, the last byte, and texel (1, 4) holds row 0, column 0, the first.
                ASSERT_EQ(texels[size_t(y0 + y) * 256 + x0 + x], expected) << x << ", " << y;
            }
        }
        // The padding around it is clear.
        for (int32_t x = -1; x <= w; ++x)
            EXPECT_EQ(texels[size_t(y0 - 1) * 256 + x0 + x], 0);
    }
}

TEST_P(DynamicFontTextureTest, AFullTextureGrowsAsTheDensitySaysAndKeepsEveryRequestedCharacter)
{
    Font* font = MakeFont("Full", 16);
    FontImpl& impl = font->GetImpl();
    std::u16string text;
    // The two ranges give 559 and 256 characters, 815 in all, none of them twice, so the text's
    // length is also the number of records needed.
    for (char16_t unit = 0x21; unit < 0x250; ++unit)
        text.push_back(unit);
    for (char16_t unit = 0x400; unit < 0x500; ++unit)
        text.push_back(unit);
    // How many of them a fresh texture holds, placed one by one in the request's order.
    Font* probe = MakeFont("Probe", 16);
    size_t placed = 0;
    // Places characters directly instead of through a request, so the loop stops where the first
    // texture is full and no growth hides that point.
    while (placed < text.size() && probe->GetImpl().PlaceCharacterInTexture(text[placed], 16, 0, 1.0f))
        ++placed;
    ASSERT_LT(placed, text.size()) << "the text must overflow the first texture";
    // The table's density at the failure, with the 1.1 margin, sizes the texture in one go.
    const double density = double(placed) * 256.0 / (256.0 * 256.0);
    // Each glyph counts as a square of 16 by 16 = 256 texels. If 200 were placed, the density
    // would be 200 / 256 = 0.78125 and 815 glyphs would need 815 * 256 / 0.78125 * 1.1, about
    // 293,766 texels.
    const double needed = double(text.size()) * 256.0 / density * 1.1 + 0.5;
    uint64_t width = 256, height = 256;
    // The shorter side doubles, the height first when both are equal. For 293,766 texels that goes
    // from 256 x 256 through 256 x 512 and 512 x 512, which holds 262,144, to 512 x 1024.
    while (double(width * height) < needed)
        (width < height ? width : height) *= 2;

    ASSERT_TRUE(Request(*font, text));
    EXPECT_EQ(impl.GetTextureWidth(), width);
    EXPECT_EQ(impl.GetTextureHeight(), height);
    // The font's own idea of the size and the real texture must agree, since the UVs are fractions
    // of it.
    EXPECT_EQ(TextureOf(*font)->GetWidth(), int32_t(impl.GetTextureWidth()));
    EXPECT_EQ(TextureOf(*font)->GetHeight(), int32_t(impl.GetTextureHeight()));
    for (char16_t unit : text)
        ASSERT_TRUE(impl.IsCharacterInTexture(unit, 16, 0, nullptr, 1.0f)) << int(unit);
    EXPECT_EQ(RebuildLog::events, (std::vector<std::string>{"notify", "Full"})) << "one rebuild, heard once";
    // Every rectangle of the current cell lies inside it, none overlapping another.
    const dynamic_array<AtlasRect>& rects = impl.GetAtlasUsedRects();
    for (size_t i = 0; i < rects.size(); ++i)
    {
        EXPECT_LE(uint32_t(rects[i].x + rects[i].width), impl.GetCellSize());
        EXPECT_LE(uint32_t(rects[i].y + rects[i].height), impl.GetCellSize());
        for (size_t j = 0; j < i; ++j)
        {
            // Rectangles that share an edge count as apart; they overlap only if they do so on
            // both axes.
            const bool apart = rects[i].x >= rects[j].x + rects[j].width || rects[j].x >= rects[i].x + rects[i].width ||
                rects[i].y >= rects[j].y + rects[j].height || rects[j].y >= rects[i].y + rects[i].height;
            ASSERT_TRUE(apart) << i << " " << j;
        }
    }
}

TEST_P(DynamicFontTextureTest, GrowthDoublesTheShorterSideAndWidensTheCells)
{
    Font* font = MakeFont("Grow", 16);
    FontImpl& impl = font->GetImpl();
    struct Row
    {
        int32_t glyphSize;
        uint32_t width, height, cell;
    };
    // The rows build on each other, since the same font keeps growing. Equal sides double the
    // height, otherwise the shorter width doubles. The glyph of size 100 raises the cell from 128
    // to 512, and size 0 leaves it there.
    const Row rows[] = {{16, 256, 512, 128}, {16, 512, 512, 128}, {100, 512, 1024, 512}, {0, 1024, 1024, 512}};
    for (const Row& row : rows)
    {
        impl.GrowTexture(row.glyphSize);
        EXPECT_EQ(impl.GetTextureWidth(), row.width);
        EXPECT_EQ(impl.GetTextureHeight(), row.height);
        EXPECT_EQ(impl.GetCellSize(), row.cell);
    }
}

TEST_P(DynamicFontTextureTest, ATextureAboveTheDeviceLimitIsRefusedAndKeepsItsCharacters)
{
    GpuCapabilities caps;
    MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kMaxTextureSize2048, caps);
    // The preset brings its own update path, so it is set back to the one this run is meant to
    // test.
    caps.updateDynamicTexturesOnCpu = OnCpu();
    m_Device->SetCaps(caps);
    Font* font = MakeFont("Limited", 16);
    FontImpl& impl = font->GetImpl();
    ASSERT_TRUE(Request(*font, u"AB"));
    // GrowTexture changes the sizes the font plans with and leaves the texture alone, so they can
    // be driven past the limit of 2048 before the reset has to deal with them.
    while (impl.GetTextureWidth() < 4096)
        impl.GrowTexture(16);
    LogCapture capture;
    EXPECT_FALSE(impl.ResetDynamicTexture());
    EXPECT_EQ(capture.CountContaining("Failed to update dynamic font (Limited) texture; all the needed characters do not fit "
                                      "onto a single texture (max size 2048). Try using less text or a smaller font size."),
        1u);
    // The planned size is cut back to the limit, while the real texture stays at 256 with its old
    // characters.
    EXPECT_EQ(impl.GetTextureWidth(), 2048u);
    EXPECT_EQ(impl.GetTextureHeight(), 2048u);
    EXPECT_TRUE(impl.IsCharacterInTexture('A', 16, 0, nullptr, 1.0f)) << "the old atlas stays";
    EXPECT_EQ(TextureOf(*font)->GetWidth(), 256);
}

TEST_P(DynamicFontTextureTest, ARequestThatCannotFitAnywhereFailsAtTheLimitWithoutEndlessGrowth)
{
    GpuCapabilities caps;
    MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kMaxTextureSize2048, caps);
    caps.updateDynamicTexturesOnCpu = OnCpu();
    m_Device->SetCaps(caps);
    Font* font = MakeFont("Huge", 16);
    // One tiny glyph makes the table's density so low that the estimate asks for more texels
    // than 32 bits count.
    ASSERT_TRUE(Request(*font, u"a", 1));
    LogCapture capture;
    // A 500-pixel glyph set so large that no 2048 texture holds it.
    std::u16string text;
    for (char16_t unit = 0x21; unit < 0x7F; ++unit)
        text.push_back(unit);
    // The 94 characters at 500 by 500 need about 23.5 million texels, while 2048 by 2048 has
    // 4,194,304, so the request has to give up at the limit.
    EXPECT_FALSE(Request(*font, text, 500));
    // One message shows that the failure is reported once for the whole request and not per
    // character or per attempt.
    EXPECT_EQ(capture.CountContaining("(max size 2048)"), 1u);
    EXPECT_EQ(font->GetImpl().GetTextureWidth(), 2048u);
}

TEST_P(DynamicFontTextureTest, ANestedRebuildReachesScriptsOnceAfterTheOuterNotification)
{
    Font* outer = MakeFont("Outer", 16);
    Font* inner = MakeFont("Inner", 16);
    // Set after both fonts exist, so that the rebuild of the outer font is the notification that
    // triggers the inner one.
    RebuildLog::nested = &inner->GetImpl();
    // A glyph larger than a cell rebuilds the texture.
    ASSERT_TRUE(Request(*outer, u"W", 200));
    // The second "notify" comes from the inner rebuild, run inside the first. "Inner" is absent,
    // since a nested rebuild does not call scripts; they hear "Outer" when the outermost one ends.
    EXPECT_EQ(RebuildLog::events, (std::vector<std::string>{"notify", "notify", "Outer"}));
    // The depth must be back at zero, or later rebuilds would count as nested and stay unheard by
    // scripts.
    EXPECT_EQ(GetFontRebuildNotificationDepth(), 0);
    EXPECT_NE(Find(*inner, 'W', 200), nullptr) << "the nested request was served";
}

TEST_P(DynamicFontTextureTest, SettingTheSameNamesKeepsTheTexture)
{
    Font* font = MakeFont("Names", 16);
    FontImpl& impl = font->GetImpl();
    ASSERT_TRUE(Request(*font, u"A"));
    dynamic_array<core::string> names(kMemTempAlloc);
    // Copied into a list of its own, so the call compares equal names held in two different
    // arrays.
    for (const core::string& name : impl.m_FontNames)
        names.push_back(name);
    impl.SetFontNames(names);
    EXPECT_TRUE(impl.IsCharacterInTexture('A', 16, 0, nullptr, 1.0f));
    names.push_back(core::string("Other"));
    impl.SetFontNames(names);
    EXPECT_FALSE(impl.IsCharacterInTexture('A', 16, 0, nullptr, 1.0f)) << "new names reset the texture";
    ASSERT_EQ(impl.m_FontNames.size(), 3u);
    EXPECT_STREQ(impl.m_FontNames[2].c_str(), "Other");

    // A plain created Font is not dynamic, so the names are refused with a message and its list
    // stays empty.
    Font* bitmap = static_cast<Font*>(CreateObjectOfType(Font::GetClassTypeRecord()));
    m_Objects.push_back(bitmap);
    LogCapture capture;
    bitmap->GetImpl().SetFontNames(names);
    EXPECT_EQ(capture.CountContaining("Font.names can only be set for dynamic fonts."), 1u);
    EXPECT_TRUE(bitmap->GetImpl().m_FontNames.empty());
}

TEST_P(DynamicFontTextureTest, ABitmapFontOrAMissingTextureAnswersWithoutPlacing)
{
    Font* bitmap = static_cast<Font*>(CreateObjectOfType(Font::GetClassTypeRecord()));
    m_Objects.push_back(bitmap);
    // Forgets the calls made while creating objects, so the empty trace below speaks for the
    // request alone.
    m_Device->GetTrace().Clear();
    // A bitmap font has nothing to place, so the request counts as fulfilled. A dynamic font
    // without a texture, below, reports failure instead.
    EXPECT_TRUE(Request(*bitmap, u"ABC"));
    EXPECT_TRUE(m_Device->GetTrace().GetCalls().empty());

    Font* font = MakeFont("NoTexture", 16);
    // Instance ID 0 refers to no object, so the texture cannot be resolved.
    font->SetTexture(0);
    EXPECT_FALSE(Request(*font, u"A"));
    EXPECT_FALSE(font->GetImpl().ResetDynamicTexture());
}

TEST_P(DynamicFontTextureTest, TheCountFittingAWidthStopsAtTheUnitThatPassesIt)
{
    Font* font = MakeFont("Fitting", 16);
    const CharacterInfo* unused = nullptr;
    (void)unused;
    const std::vector<uint16_t> none;
    EXPECT_EQ(font->GetImpl().GetCharacterCountFittingWidth(none.data(), 0, 16, 0, 100.0f), 0);
    const std::vector<uint16_t> text = Units(u"AAAAAAAAAA");
    // Placed first, so that the advance at size 16 can be read from its record.
    ASSERT_TRUE(Request(*font, u"A"));
    const float advance = font->GetImpl().GetCharacterAdvanceUnscaled('A', 16, 0);
    ASSERT_GT(advance, 0.0f);
    // Three advances fit into 3.5 and the fourth passes it, so the answer is 3. With room for 100,
    // the count ends at the text's length of 10.
    EXPECT_EQ(font->GetImpl().GetCharacterCountFittingWidth(text.data(), text.size(), 16, 0, advance * 3.5f), 3);
    EXPECT_EQ(font->GetImpl().GetCharacterCountFittingWidth(text.data(), text.size(), 16, 0, advance * 100.0f), 10);
    const std::vector<uint16_t> control = Units(u"A\nA");
    // A control character gives -1 whatever the width, so a caller must check the sign before
    // using the result as a count.
    EXPECT_EQ(font->GetImpl().GetCharacterCountFittingWidth(control.data(), control.size(), 16, 0, 1000.0f), -1);
}

TEST_P(DynamicFontTextureTest, ACreatedDynamicFontOwnsItsTextureAndMaterial)
{
    dynamic_array<core::string> names(kMemTempAlloc);
    names.push_back(core::string("DejaVu Serif"));
    names.push_back(core::string("DejaVu Sans"));
    // 800 is above the largest size a created font takes, and it is lowered to 500 below.
    Font* font = CreateDynamicFont(names, 800);
    ASSERT_NE(font, nullptr);
    m_Objects.push_back(font);
    Texture2D* texture = TextureOf(*font);
    ASSERT_NE(texture, nullptr);
    m_Objects.push_back(texture);
    Object* material = ResolveReferenceOfClass(font->GetMaterial(), Material::GetClassTypeRecord());
    ASSERT_NE(material, nullptr);
    m_Objects.push_back(material);
    // The first name of the list names all three objects; the other stays in the font's list of
    // names.
    EXPECT_STREQ(font->GetName(), "DejaVu Serif");
    EXPECT_STREQ(texture->GetName(), "DejaVu Serif");
    EXPECT_STREQ(material->GetName(), "DejaVu Serif");
    EXPECT_EQ(font->GetFontSize(), 500);
    const FontImpl& impl = font->GetImpl();
    EXPECT_TRUE(impl.IsDynamic());
    ASSERT_EQ(impl.m_FontNames.size(), 2u);
    EXPECT_STREQ(impl.m_FontNames[1].c_str(), "DejaVu Sans");
    EXPECT_GT(impl.m_Ascent, 0.0f) << "metrics of the installed face";
    EXPECT_EQ(texture->GetWidth(), 256);
    EXPECT_EQ(font->GetTexture(), texture->GetInstanceID());
    ASSERT_TRUE(Request(*font, u"Q"));
    // The request's size 0 became the lowered size of 500. Such a glyph is larger than the initial
    // 256 texture, so serving it also made the atlas grow.
    EXPECT_NE(Find(*font, 'Q', 500), nullptr);
}

// The quality levels that force anisotropy raise every filtered texture's level to their minimum;
// the atlas, drawn at the screen's pixels, keeps sampling plainly, whatever level its file gave.
TEST_P(DynamicFontTextureTest, TheAtlasSamplesWithoutAnisotropyWhenTheQualityForcesIt)
{
    // The mode is shared by all textures, so it is read here and put back in the last line of the
    // test.
    const int32_t mode = Texture::GetAnisotropicFilteringMode();
    Texture::SetAnisotropicFilteringMode(2, true);
    Font* font = MakeFont("Forced", 16);
    Texture2D* texture = TextureOf(*font);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetSettings().GetEffectiveAniso(), 1);
    ASSERT_TRUE(Request(*font, u"Score: 42"));
    EXPECT_EQ(texture->GetSettings().GetEffectiveAniso(), 1) << "after the glyphs were placed";
    // Another texture of the same filter and level is forced, as the mode means.
    Texture2D* other = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    m_Objects.push_back(other);
    other->SetAnisoLevel(1);
    other->SetFilterMode(1);
    // The counter-check: without it, the atlas's level of 1 could simply mean that the forcing had
    // no effect.
    EXPECT_GT(other->GetSettings().GetEffectiveAniso(), 1);
    Texture::SetAnisotropicFilteringMode(mode, true);
}

TEST_P(DynamicFontTextureTest, RichTextTagsChooseEachCharactersStyleAndSizeAndHideThemselves)
{
    Font* font = MakeFont("Rich", 16);
    const std::vector<uint16_t> text = Units(u"<b>A<size=30>B</size></b>C");
    dynamic_array<RichTextTag> tags(kMemDynamicArray);
    // The tags hold positions in this very array of units, so the request must be given the same
    // text. Two opening and two closing tags make four.
    ScanRichTextTags(text.data(), int32_t(text.size()), tags);
    ASSERT_EQ(tags.size(), 4u);
    ASSERT_TRUE(font->GetImpl().RequestCharactersInTexture(text.data(), text.size(), 0, 0, &tags, 1.0f));
    const FontImpl& impl = font->GetImpl();
    struct Row
    {
        uint32_t character;
        int32_t size, style;
    };
    // B stands inside both tags, so it keeps the bold of the outer one at its own size of 30.
    // After both have closed, C is back at the request's style 0 and the font's size 16.
    const Row rows[] = {{'A', 16, 1}, {'B', 30, 1}, {'C', 16, 0}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(char(row.character));
        const CharacterInfo* record = Find(*font, row.character, row.size);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->style, row.style);
    }
    EXPECT_EQ(impl.m_CharacterRects.size(), 3u) << "the tags' own characters are not placed";
}

TEST_P(DynamicFontTextureTest, AClosingTagBeforeAnyOpeningOneKeepsTheRequestsStyle)
{
    Font* font = MakeFont("Unbalanced", 16);
    // Tags of another layout, as scripts may pass them: closings with nothing open.
    dynamic_array<RichTextTag> tags(kMemDynamicArray);
    RichTextTag closing;
    closing.start = 0;
    // An empty tag at position 0 covers no units, so neither A nor B is hidden by it.
    closing.length = 0;
    closing.kind = kRichTextBold | kRichTextClosing;
    tags.push_back(closing);
    tags.push_back(closing);
    const std::vector<uint16_t> text = Units(u"AB");
    // The request's style is 2, italic, and not 0, so that a closing tag which wrongly dropped the
    // base style would show up in the record.
    ASSERT_TRUE(font->GetImpl().RequestCharactersInTexture(text.data(), text.size(), 20, 2, &tags, 1.0f));
    const CharacterInfo* a = Find(*font, 'A', 20);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->style, 2);
    EXPECT_NE(Find(*font, 'B', 20), nullptr);
}

// The names replace the parameter's index at the end of each test's name, so a failure says which
// update path it belongs to.
INSTANTIATE_TEST_SUITE_P(UpdatePaths, DynamicFontTextureTest, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? std::string("Cpu") : std::string("PartialUploads"); });
} // namespace
