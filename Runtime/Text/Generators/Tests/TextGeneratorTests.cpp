// Text generator population: placement by anchor and pivot in the y-up space, the best-fit
// search, the overflow modes and the error bits.
#include <gtest/gtest.h>

#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontImpl.h"
#include "Runtime/Text/Generators/TextGenerator.h"

namespace
{
// A bitmap font of size 16 (ascent 15, descent -5, line spacing 20) with letters 10 wide.
class TextGeneratorTest : public ::testing::Test
{
protected:
    // Builds a new font for each test. The classes are registered first, since the font is created
    // from its type record.
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_Font = static_cast<Font*>(CreateObjectOfType(Font::GetClassTypeRecord()));
        m_Font->SetFontSize(16);
        m_Font->SetLineSpacing(20.0f);
        FontImpl& impl = m_Font->GetImpl();
        impl.m_Ascent = 15.0f;
        impl.m_Descent = -5.0f;
        // The quad starts at the ascent of 15 and its height of -20 ends it at the descent of -5,
        // so a letter covers the full height of a line.
        for (uint32_t c = 'a'; c <= 'z'; ++c)
            impl.AddCharacterRecord(Rectf(0, 0, 0.1f, 0.1f), Rectf(0, 15, 10, -20), c, false, 0, 0, 10.0f, 1.0f);
    }
    void TearDown() override { DestroyObjectInstance(m_Font); }

    // The defaults ask for one short text in a 200 by 100 rectangle with limits in both
    // directions, and for size 0, which a bitmap font takes without an error.
    struct Request
    {
        const char* text = "abcde";
        int32_t fontSize = 0;
        bool bestFit = false;
        int32_t minSize = 10;
        int32_t maxSize = 40;
        int32_t verticalOverflow = 0;
        int32_t horizontalOverflow = 0;
        bool updateBounds = false;
        int32_t anchor = 0;
        Vector2f extents = Vector2f(200.0f, 100.0f);
        Vector2f pivot = Vector2f(0.5f, 0.5f);
    };
    // The error starts at -1 and Populate begins by writing 0, so an expected 0 also proves that
    // the value was written.
    int32_t Populate(TextGenerator& generator, const Request& request, FontImpl* font)
    {
        int32_t error = -1;
        generator.Populate(core::string(request.text), font, ColorRGBA32(255, 255, 255, 255), request.fontSize, 0, 1.0f, 1.0f,
            false, request.bestFit, request.minSize, request.maxSize, request.verticalOverflow, request.horizontalOverflow,
            request.updateBounds, request.anchor, request.extents, request.pivot, false, false, false, &error);
        return error;
    }

    Font* m_Font = nullptr;
};

TEST_F(TextGeneratorTest, AnchorAndPivotPlaceTheTextInTheRectangle)
{
    struct Row
    {
        int32_t anchor;
        Vector2f pivot;
        float left, top;
    };
    // "abcde" is one line 50 wide and 20 high whose top is 0.
    const Row rows[] = {{4, Vector2f(0.5f, 0.5f), -25.0f, 10.0f}, {0, Vector2f(0.0f, 1.0f), 0.0f, 0.0f},
        {8, Vector2f(1.0f, 0.0f), -50.0f, 20.0f}, {2, Vector2f(0.5f, 0.5f), 50.0f, 50.0f}};
    // Row one: the centred line starts at x -25, and the rectangle's middle minus the pivot adds
    // 0. Downward, the text's top is at (100 - 20) / 2 = 40 and the pivot at 50, so y is -10 and
    // flips to 10.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.anchor);
        TextGenerator generator;
        Request request;
        request.anchor = row.anchor;
        request.pivot = row.pivot;
        EXPECT_EQ(Populate(generator, request, &m_Font->GetImpl()), 0);
        ASSERT_TRUE(generator.populated);
        // Five letters and one closing quad, four vertices each.
        EXPECT_EQ(generator.vertexCount, 24);
        ASSERT_EQ(generator.vertices.size(), 24u);
        EXPECT_EQ(generator.vertices[0].position.x, row.left);
        EXPECT_EQ(generator.vertices[0].position.y, row.top);
        EXPECT_EQ(generator.vertices[2].position.y, row.top - 20.0f) << "y grows upward";
        ASSERT_EQ(generator.lines.size(), 1u);
        EXPECT_EQ(generator.lines[0].topY, row.top);
        ASSERT_EQ(generator.characters.size(), 6u);
        EXPECT_EQ(generator.characters[1].cursorPos.x, row.left + 10.0f);
        EXPECT_EQ(generator.characters[1].charWidth, 10.0f);
        // The extents keep Populate's margin of 0.0001, as the bounds are not updated here.
        EXPECT_EQ(generator.extentsWidth, 200.0001f);
        // A new vertex starts with the record's defaults.
        EXPECT_EQ(generator.vertices[0].normal.z, -1.0f);
        EXPECT_EQ(generator.vertices[0].tangent.w, -1.0f);
    }
}

TEST_F(TextGeneratorTest, BestFitFindsTheLargestSizeThatFits)
{
    struct Row
    {
        const char* name;
        float height;
        int32_t minSize, maxSize;
        int32_t expected;
    };
    // The line's height is 20 at size 16, rounded to pixels: 21 at 17 and 23 at 18.
    const Row rows[] = {{"fits up to 17", 22.0f, 10, 20, 17}, {"nothing fits", 5.0f, 10, 20, 10},
        {"minimum above maximum", 200.0f, 30, 20, 30}, {"everything fits", 200.0f, 10, 20, 20}};
    // In the first row the sizes tried are 10, 15, 18, 16 and 17: size 18 is 23 high and lowers
    // the upper end to 17. When nothing fits, the upper end drops below 10 and the minimum stays.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        TextGenerator generator;
        Request request;
        request.bestFit = true;
        // Without a wrap width, the height alone decides whether a size fits.
        request.horizontalOverflow = kTextOverflow;
        request.minSize = row.minSize;
        request.maxSize = row.maxSize;
        request.extents = Vector2f(200.0f, row.height);
        Populate(generator, request, &m_Font->GetImpl());
        EXPECT_TRUE(generator.populated);
        EXPECT_EQ(generator.fontSizeUsedForBestFit, row.expected);
    }
    // Both overflow modes switch best fit off.
    TextGenerator generator;
    Request request;
    request.bestFit = true;
    request.fontSize = 16;
    request.verticalOverflow = kTextOverflow;
    request.horizontalOverflow = kTextOverflow;
    Populate(generator, request, &m_Font->GetImpl());
    EXPECT_EQ(generator.fontSizeUsedForBestFit, 16);
}

TEST_F(TextGeneratorTest, OverflowWithUpdatedBoundsTakesTheTextsSize)
{
    TextGenerator generator;
    Request request;
    request.text = "ab cd ef";
    request.extents = Vector2f(30.0f, 10.0f);
    request.verticalOverflow = kTextOverflow;
    request.updateBounds = true;
    Populate(generator, request, &m_Font->GetImpl());
    ASSERT_TRUE(generator.populated);
    EXPECT_EQ(generator.lines.size(), 3u) << "wrapped at 30";
    // The height is taken from the text, three lines of 20, because that direction overflows. The
    // width is limited and stays that of the rectangle.
    EXPECT_EQ(generator.extentsHeight, 60.0f);
    EXPECT_EQ(generator.extentsWidth, 30.0001f);

    // With the limit, the lines past it go.
    request.verticalOverflow = 0;
    request.extents = Vector2f(30.0f, 45.0f);
    Populate(generator, request, &m_Font->GetImpl());
    // Two lines need 40 of the 45, a third would need 60. The height reported is the limit, not
    // the text's 40.
    EXPECT_EQ(generator.lines.size(), 2u);
    EXPECT_EQ(generator.extentsHeight, 45.0001f);
}

TEST_F(TextGeneratorTest, ErrorsNameWhatCouldNotBeHonoured)
{
    TextGenerator generator;
    // Set beforehand, to show that a call without a font clears it.
    generator.populated = true;
    Request request;
    EXPECT_EQ(Populate(generator, request, nullptr), kTextGeneratorNoFont);
    EXPECT_FALSE(generator.populated);
    // A bitmap font cannot take another size: the bit is reported, yet the text is still laid out.
    request.fontSize = 20;
    EXPECT_EQ(Populate(generator, request, &m_Font->GetImpl()) & kTextGeneratorSizeUnavailable, kTextGeneratorSizeUnavailable);
    EXPECT_TRUE(generator.populated);
    int32_t error = 0;
    // Called directly because the helper passes style 0. Size 0 keeps the size bit out, so the
    // error equals the style bit alone.
    generator.Populate(core::string("ab"), &m_Font->GetImpl(), ColorRGBA32(255, 255, 255, 255), 0, 1, 1.0f, 1.0f, false, false, 0,
        0, 0, 0, false, 0, Vector2f(100, 100), Vector2f(0, 0), false, false, false, &error);
    EXPECT_EQ(error, kTextGeneratorStyleUnavailable);
}
} // namespace
