// The text layout on a bitmap font of known metrics: tab stops, word wrap, alignment, the height
// limit, inline quads, kerning across spaces and line breaks, the empty text, the length cut and
// the material check.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontImpl.h"
#include "Runtime/Text/Layout/TextLayout.h"

namespace
{
// A bitmap font of size 16: ascent 15, descent -5, line spacing 20; 'a', 'b', 'x' and 'y' are 15
// wide, 'c' 45 wide, the space 5 wide unless a test changes it.
class TextLayoutTest : public ::testing::Test
{
protected:
    // Metrics belong to size 16, so a layout at size 16 uses them unchanged and one at size 20
    // multiplies them by 1.25. Ascent and descent add up to the line spacing, 15 + 5 = 20, which
    // leaves no extra leading between lines.
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_Font = static_cast<Font*>(CreateObjectOfType(Font::GetClassTypeRecord()));
        m_Font->SetFontSize(16);
        m_Font->SetLineSpacing(20.0f);
        FontImpl& impl = m_Font->GetImpl();
        impl.m_Ascent = 15.0f;
        impl.m_Descent = -5.0f;
        for (uint32_t c : {'a', 'b', 'x', 'y'})
            Add(c, 15.0f);
        Add('c', 45.0f);
        Add(' ', 5.0f);
    }
    void TearDown() override { DestroyObjectInstance(m_Font); }
    // The rectangle starts 12 above the pen with a height of -12, which the layout turns into a
    // quad from pen - 12 down to the pen. Its width equals the advance, so the tests can read pen
    // positions from vertex x.
    void Add(uint32_t character, float advance)
    {
        m_Font->GetImpl().AddCharacterRecord(Rectf(0.0f, 0.0f, 0.1f, 0.1f), Rectf(0.0f, 12.0f, advance, -12.0f), character, false,
            0, 0, advance, 1.0f);
    }
    // The advance is written straight into the stored record, so the lookup is rebuilt before the
    // next layout asks for it.
    void SetSpace(float advance)
    {
        FontImpl& impl = m_Font->GetImpl();
        for (CharacterInfo& record : impl.m_CharacterRects)
        {
            if (record.index == ' ')
                record.advance = advance;
        }
        impl.RebuildCharacterLookup();
    }

    /// Lays `text` out; `result` is Run's answer.
    std::unique_ptr<TextLayout> Layout(const char* text, const TextLayoutSettings& settings, bool& result)
    {
        // The text and the vertices live in the fixture because the layout writes into this array
        // and the tests read it after Run.
        m_Text = UTF16String(text);
        m_Vertices = dynamic_array<UIVertex>(kMemDynamicArray);
        // Four vertices for each character and four for the closing line end: "a b" needs 4 * (3 +
        // 1) = 16. A shorter array would cut the text laid out.
        m_Vertices.resize_initialized(4 * (size_t(m_Text.GetLength()) + 1));
        auto layout = std::make_unique<TextLayout>(m_Text, m_Font->GetImpl(), settings, m_Vertices);
        // Prepare sets the character count and sizes the arrays that Run fills, so it has to come
        // first.
        layout->Prepare();
        result = layout->Run(nullptr);
        return layout;
    }
    // Vertices 0 and 1 are the top corners and 2 and 3 the bottom ones, so vertex 2 of a letter
    // lies on its line's pen. The values belong to the latest Layout call, since each call
    // replaces the array.
    float VertexX(int32_t character, int32_t vertex = 0) const { return m_Vertices[4 * character + vertex].position.x; }
    float VertexY(int32_t character, int32_t vertex = 0) const { return m_Vertices[4 * character + vertex].position.y; }

    Font* m_Font = nullptr;
    UTF16String m_Text;
    dynamic_array<UIVertex> m_Vertices{kMemDynamicArray};
};

TEST_F(TextLayoutTest, AnEmptyTextIsOneDegenerateQuadOnOneLine)
{
    bool result = false;
    auto layout = Layout("", TextLayoutSettings(), result);
    EXPECT_TRUE(result);
    EXPECT_EQ(layout->GetWrittenVertexCount(), 4u);
    EXPECT_EQ(layout->GetPositions().size(), 1u);
    // The closing line end carries the base size of 16, so even a text without characters gets a
    // line of height 20 whose pen is 15 below its top.
    ASSERT_EQ(layout->GetLines().size(), 1u);
    EXPECT_EQ(layout->GetLines()[0].startCharIdx, 0);
    EXPECT_EQ(layout->GetLines()[0].height, 20);
    EXPECT_EQ(layout->GetLines()[0].topY, 0.0f);
    EXPECT_TRUE(layout->GetIndices(0).empty());
    for (int32_t v = 0; v < 4; ++v)
        EXPECT_EQ(VertexY(0, v), 15.0f) << "on the pen of the first line";
}

TEST_F(TextLayoutTest, LettersAndASpaceMakeQuadsWithIndicesForTheLettersOnly)
{
    bool result = false;
    auto layout = Layout("a b", TextLayoutSettings(), result);
    EXPECT_TRUE(result);
    EXPECT_EQ(layout->GetWrittenVertexCount(), 16u);
    const dynamic_array<uint16_t>& indices = layout->GetIndices(0);
    // Quad c owns vertices 4 * c to 4 * c + 3. The letters are quads 0 and 2, hence indices
    // counted from 0 and from 8; the space and the closing quad have vertices but no triangles.
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.end()), (std::vector<uint16_t>{1, 2, 0, 2, 3, 0, 9, 10, 8, 10, 11, 8}));
    EXPECT_EQ(VertexY(1, 0), VertexY(1, 2)) << "the space has no height";
    EXPECT_EQ(VertexX(2), 20.0f);
    EXPECT_EQ(VertexY(0, 0), 15.0f - 12.0f);
    EXPECT_EQ(VertexY(0, 2), 15.0f);
    EXPECT_EQ(layout->GetLines()[0].startCharIdx, 0);
    // The width is the sum of the advances, 15 + 5 + 15.
    EXPECT_EQ(layout->GetMaxLineWidth(), 35.0f);
}

TEST_F(TextLayoutTest, TabsMoveThePenToTheNextStop)
{
    SetSpace(10.0f);
    struct Row
    {
        const char* text;
        int32_t tab;
        float advance;
        float penAfter;
    };
    // Tab size 4 with a 10-wide space: stops every 40.
    const Row rows[] = {{"\t", 0, 40.0f, 40.0f}, {"\t\t", 1, 40.0f, 80.0f}, {"c\t", 1, 35.0f, 80.0f}, {"ca\t", 2, 20.0f, 80.0f}};
    // A tab goes to the next multiple of 40 strictly past the pen. After 'c' the pen is at 45, so
    // the tab advances 35 to 80; a pen already at 40 also goes on to 80.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        bool result = false;
        auto layout = Layout(row.text, TextLayoutSettings(), result);
        EXPECT_TRUE(result);
        EXPECT_EQ(layout->GetAdvances()[row.tab], row.advance);
        // The tab's quad is written after the pen has moved, so its x is the stop and not the
        // place where the tab began.
        EXPECT_EQ(VertexX(row.tab), row.penAfter);
    }
    // A font without a space advance counts 4 for the tab width.
    SetSpace(0.0f);
    bool result = false;
    auto layout = Layout("\t", TextLayoutSettings(), result);
    // Four columns of the substitute width 4 give a stop at 16.
    EXPECT_EQ(layout->GetAdvances()[0], 16.0f);
}

TEST_F(TextLayoutTest, AWordCrossingTheWrapWidthMovesToTheNextLine)
{
    TextLayoutSettings settings;
    settings.wrapWidth = 100.0f;
    bool result = false;
    // The first word ends at 60 and the space at 65. The third 'b' would run from 95 to 110, past
    // 100, so the two letters already placed move to the new line together with it.
    auto layout = Layout("aaaa bbbb", settings, result);
    EXPECT_TRUE(result);
    ASSERT_EQ(layout->GetLines().size(), 2u);
    EXPECT_EQ(layout->GetLines()[1].startCharIdx, 5);
    EXPECT_EQ(VertexX(5), 0.0f);
    EXPECT_EQ(VertexX(8), 45.0f);
    // The first pen is at 15 and the next one 20 further down.
    EXPECT_EQ(VertexY(5, 2), 35.0f) << "the second line's pen";
    EXPECT_EQ(VertexY(0, 2), 15.0f);
    EXPECT_EQ(layout->GetPositions()[5].x, 0.0f);
    EXPECT_EQ(layout->GetMaxLineWidth(), 65.0f) << "the first line with its space";

    // Centred, the first line is aligned over its letters only.
    settings.alignment = 1;
    layout = Layout("aaaa bbbb", settings, result);
    // The letters span 0 to 60, so the shift is 30; counting the space would make it 32.5.
    EXPECT_EQ(VertexX(0), -30.0f);
    EXPECT_EQ(VertexX(5), -30.0f);

    // One word longer than the line is broken inside and does not fit.
    settings.alignment = 0;
    // Six letters end at 90 and the seventh would end at 105, so the break falls before character
    // 6. Breaking inside a word is what turns the result false.
    layout = Layout("aaaaaaaaa", settings, result);
    EXPECT_FALSE(result);
    ASSERT_EQ(layout->GetLines().size(), 2u);
    EXPECT_EQ(layout->GetLines()[1].startCharIdx, 6);
    EXPECT_EQ(VertexX(6), 0.0f);
}

TEST_F(TextLayoutTest, AlignmentPlacesALineAroundTheOrigin)
{
    struct Row
    {
        int32_t alignment;
        float left;
        Rectf rect;
    };
    // Alignment 7 is none of the handled values: the line stays where it was laid and the
    // rectangle has no width, though its height is still measured.
    const Row rows[] = {{0, 0.0f, Rectf(0.0f, 0.0f, 60.0f, 20.0f)}, {1, -30.0f, Rectf(-30.0f, 0.0f, 60.0f, 20.0f)},
        {2, -60.0f, Rectf(-60.0f, 0.0f, 60.0f, 20.0f)}, {7, 0.0f, Rectf(0.0f, 0.0f, 0.0f, 20.0f)}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.alignment);
        TextLayoutSettings settings;
        settings.alignment = row.alignment;
        bool result = false;
        auto layout = Layout("aaaa", settings, result);
        EXPECT_EQ(VertexX(0), row.left);
        EXPECT_EQ(layout->GetTextRect(), row.rect);
    }
}

TEST_F(TextLayoutTest, TheHeightLimitDropsTheLineThatPassesIt)
{
    TextLayoutSettings settings;
    // The three lines end at 20, 40 and 60, so only the third passes 50. It starts at character 4,
    // which leaves four quads, or 16 vertices.
    settings.heightLimit = 50.0f;
    bool result = true;
    // The dropped characters' quads go from the index lists with their vertices.
    const auto indicesBelowWritten = [](const TextLayout& laid) {
        for (int32_t material = 0; material < laid.GetMaterialCount(); ++material)
            for (const uint16_t index : laid.GetIndices(material))
                if (index >= laid.GetWrittenVertexCount())
                    return false;
        return true;
    };
    auto layout = Layout("a\na\na", settings, result);
    EXPECT_FALSE(result);
    EXPECT_EQ(layout->GetLines().size(), 2u);
    EXPECT_EQ(layout->GetWrittenVertexCount(), 16u);
    EXPECT_EQ(layout->GetPositions().size(), 4u);
    EXPECT_TRUE(indicesBelowWritten(*layout));
    EXPECT_EQ(layout->GetIndices(0).size(), 12u) << "the two kept letters";

    // With overflowing lines kept, all five characters and the closing quad remain, 6 * 4 = 24
    // vertices, but the result still says that the text did not fit.
    settings.keepOverflowingLines = true;
    layout = Layout("a\na\na", settings, result);
    EXPECT_FALSE(result);
    EXPECT_EQ(layout->GetLines().size(), 3u);
    EXPECT_EQ(layout->GetWrittenVertexCount(), 24u);

    // Not even the first line fits.
    settings.keepOverflowingLines = false;
    // The first line ends at 20, past 5, so everything from character 0 on is dropped.
    settings.heightLimit = 5.0f;
    layout = Layout("a", settings, result);
    EXPECT_FALSE(result);
    EXPECT_EQ(layout->GetWrittenVertexCount(), 0u);
    EXPECT_TRUE(indicesBelowWritten(*layout));
    EXPECT_TRUE(layout->GetPositions().empty());
    EXPECT_TRUE(layout->GetLines().empty());
}

TEST_F(TextLayoutTest, AQuadTakesItsSizeAndAspectAndHidesTheTag)
{
    TextLayoutSettings settings;
    settings.richText = true;
    bool result = false;
    // The sprite is 20 high and 20 * 2 / 1 = 40 wide, and it stands on the pen at 18.75, so its
    // top is at -1.25.
    auto layout = Layout("<quad size=20 width=2 height=1>a", settings, result);
    EXPECT_TRUE(result);
    // The line is as tall as its largest size: ascent 15 at size 16 is 18.75 at 20.
    EXPECT_EQ(VertexX(0, 0), 0.0f);
    EXPECT_EQ(VertexY(0, 0), 18.75f - 20.0f);
    EXPECT_EQ(VertexX(0, 1), 40.0f);
    EXPECT_EQ(VertexY(0, 2), 18.75f);
    EXPECT_EQ(layout->GetAdvances()[0], 40.0f);
    // The tag is 31 characters long. Its first character carries the sprite's quad and characters
    // 1 to 30 collapse to points at the pen, so 'a' keeps its own index 31.
    const int32_t tagEnd = 31;
    for (int32_t c = 1; c < tagEnd; ++c)
        ASSERT_EQ(layout->GetAdvances()[c], 0.0f) << c;
    EXPECT_EQ(VertexX(tagEnd), 40.0f) << "the letter after the sprite";
    EXPECT_EQ(layout->GetIndices(0).size(), 12u);
}

TEST_F(TextLayoutTest, AKerningPairAppliesAcrossASpaceAndALineBreak)
{
    bool result = false;
    auto plainSpace = Layout("x y", TextLayoutSettings(), result);
    // The position is saved now because the next Layout call overwrites the vertices.
    const float spaced = VertexX(2);
    auto plainBreak = Layout("x\ny", TextLayoutSettings(), result);
    const float broken = VertexX(2);
    // The key is the left character, then the right one. Spaces and line ends leave the remembered
    // left character alone, so 'x' and 'y' still form a pair in both texts.
    m_Font->GetImpl().m_KerningValues[{uint16_t('x'), uint16_t('y')}] = -3.0f;
    auto kernedSpace = Layout("x y", TextLayoutSettings(), result);
    EXPECT_EQ(VertexX(2), spaced - 3.0f);
    auto kernedBreak = Layout("x\ny", TextLayoutSettings(), result);
    EXPECT_EQ(VertexX(2), broken - 3.0f);
    // At another size the pair scales with it, beyond the lookup's 500 limit too.
    TextLayoutSettings large;
    // The pair is stored for size 16, so at 32 it becomes -3 * 32 / 16 = -6.
    large.fontSize = 32;
    auto scaled = Layout("xy", large, result);
    EXPECT_EQ(VertexX(1) - VertexX(0), -6.0f) << "no 'y' of size 32: its quad sits at the kerned pen";
}

TEST_F(TextLayoutTest, OverlongTextsAndBadMaterialsAreReported)
{
    LogCapture capture;
    const std::string longText(20000, 'a');
    bool result = false;
    // Indices are 16 bits wide. With 16382 characters and the closing quad there are 65532
    // vertices, and one more quad would pass 65535.
    auto layout = Layout(longText.c_str(), TextLayoutSettings(), result);
    EXPECT_EQ(capture.CountContaining("String too long for TextMeshGenerator. Cutting off characters."), 1u);
    EXPECT_EQ(layout->GetCharacterCount(), 16382);
    EXPECT_EQ(layout->GetWrittenVertexCount(), 4u * 16383u);

    TextLayoutSettings settings;
    settings.richText = true;
    // Material 9 is out of range and falls back to 0, so 'a' lands in list 0. Material 3 makes the
    // count 4, with lists 1 and 2 left empty.
    layout = Layout("<material=9>a</material><material=3>b</material>", settings, result);
    EXPECT_EQ(capture.CountContaining("Only 8 materials are allowed per TextMesh."), 1u);
    EXPECT_EQ(layout->GetMaterialCount(), 4);
    EXPECT_EQ(layout->GetIndices(0).size(), 6u);
    EXPECT_EQ(layout->GetIndices(3).size(), 6u);

    // A vertex array shorter than the text bounds the characters laid out.
    m_Text = UTF16String("aaaa");
    m_Vertices = dynamic_array<UIVertex>(kMemDynamicArray);
    // Twelve vertices hold three quads; one is reserved for the closing line end, which leaves
    // room for two letters.
    m_Vertices.resize_initialized(12);
    TextLayout bounded(m_Text, m_Font->GetImpl(), TextLayoutSettings(), m_Vertices);
    bounded.Prepare();
    bounded.Run(nullptr);
    EXPECT_EQ(bounded.GetCharacterCount(), 2);
    EXPECT_EQ(bounded.GetWrittenVertexCount(), 12u);
}

TEST_F(TextLayoutTest, PixelCorrectionRoundsToThePixelGrid)
{
    // Rounding gives floor(14.6 + 0.5) = 15; without pixel correction the pen stays at 14.6.
    m_Font->GetImpl().m_Ascent = 14.6f;
    TextLayoutSettings settings;
    settings.pixelCorrect = true;
    bool result = false;
    auto layout = Layout("a", settings, result);
    EXPECT_EQ(VertexY(0, 2), 15.0f);
    settings.pixelCorrect = false;
    layout = Layout("a", settings, result);
    EXPECT_EQ(VertexY(0, 2), 14.6f);
}
} // namespace

namespace
{
// Values no integer holds: a stored line spacing and a script's size scale far past the int range.
TEST_F(TextLayoutTest, SizesAndLineHeightsPastTheIntRangeAreHeldAtItsEnd)
{
    // The first line's pen depends on the ascent alone, so the huge spacing shows up in the stored
    // line height, which is held at the largest int.
    m_Font->SetLineSpacing(7.0e22f);
    TextLayoutSettings settings;
    bool result = false;
    auto layout = Layout("ab", settings, result);
    ASSERT_EQ(layout->GetLines().size(), 1u);
    EXPECT_EQ(layout->GetLines()[0].height, INT32_MAX);

    m_Font->SetLineSpacing(20.0f);
    // Both the base size and the tag's size leave the int range here. The metric ratio caps the
    // size at the font maximum, so the line height stays positive.
    settings.sizeScale = 1.0e30f;
    settings.richText = true;
    layout = Layout("a<size=40>b</size>", settings, result);
    ASSERT_EQ(layout->GetLines().size(), 1u);
    EXPECT_GT(layout->GetLines()[0].height, 0);
}
} // namespace
