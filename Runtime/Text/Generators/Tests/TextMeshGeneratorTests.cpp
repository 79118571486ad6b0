// The text mesh generator cache: which requests share a generator, the settings' mappings, the
// frames a generator outlives, the mesh it fills and the cursor queries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontImpl.h"
#include "Runtime/Text/Generators/TextMeshGenerator.h"

namespace
{
// A bitmap font of size 16 (ascent 15, descent -5, line spacing 20) whose letters are 15 wide.
class TextMeshGeneratorTest : public ::testing::Test
{
protected:
    // The time manager has to be in the global table before a test asks for a generator, because
    // the cache reads the frame count from it.
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_Time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Time));
        m_Font = static_cast<Font*>(CreateObjectOfType(Font::GetClassTypeRecord()));
        m_Font->SetFontSize(16);
        m_Font->SetLineSpacing(20.0f);
        FontImpl& impl = m_Font->GetImpl();
        impl.m_Ascent = 15.0f;
        impl.m_Descent = -5.0f;
        for (uint32_t c = 'a'; c <= 'z'; ++c)
            impl.AddCharacterRecord(Rectf(0, 0, 0.1f, 0.1f), Rectf(0, 12, 15, -12), c, false, 0, 0, 15.0f, 1.0f);
        // An empty quad with an advance of 5, so a space adds width to a line without drawing.
        impl.AddCharacterRecord(Rectf(), Rectf(0, 0, 0, 0), ' ', false, 0, 0, 5.0f, 1.0f);
    }
    // The cache is shared by the whole process, so it is emptied first, or the next test would
    // count these generators. The time manager leaves the table before it is destroyed, so the
    // table does not keep a pointer to it.
    void TearDown() override
    {
        TextMeshGenerator::Flush();
        DestroyObjectInstance(m_Font);
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, nullptr);
        DestroyObjectInstance(m_Time);
    }
    // Fixes the settings that most calls do not vary: no pixel correction, wrap width 0, tab size
    // 4, line spacing and pixels per point 1, style 0.
    TextMeshGenerator* Get(const char* text, int32_t anchor = 0, int32_t alignment = 0, ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255),
        int32_t fontSize = 0, bool richText = false)
    {
        return TextMeshGenerator::Get(UTF16String(text), &m_Font->GetImpl(), anchor, alignment, richText, false, 0.0f, 4.0f, 1.0f,
            1.0f, color, fontSize, 0);
    }
    void AdvanceTo(int32_t frame)
    {
        while (m_Time->GetRenderedFrameCount() < frame)
            m_Time->Update();
    }

    TimeManager* m_Time = nullptr;
    Font* m_Font = nullptr;
};

TEST_F(TextMeshGeneratorTest, MatchingRequestsShareAGenerator)
{
    TextMeshGenerator* first = Get("abc");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Get("abc"), first);
    EXPECT_NE(Get("abc", 0, 0, ColorRGBA32(255, 0, 0, 255)), first) << "another colour";
    EXPECT_NE(Get("abd"), first);
    EXPECT_NE(Get("ab"), first);
    EXPECT_NE(Get("abc", 0, 0, ColorRGBA32(255, 255, 255, 255), 0, true), first) << "rich text";
    // White abc, red abc, abd, ab and rich abc; the repeated request added none.
    EXPECT_EQ(TextMeshGenerator::GetCachedCount(), 5u);
    // A NaN setting never matches, not even itself.
    const UTF16String text("abc");
    // The wrap width is NaN here. Get compares it with ==, which is false for NaN, so the same
    // call makes a second generator.
    TextMeshGenerator* nan = TextMeshGenerator::Get(text, &m_Font->GetImpl(), 0, 0, false, false, std::nanf(""), 4.0f, 1.0f, 1.0f,
        ColorRGBA32(255, 255, 255, 255), 0, 0);
    EXPECT_NE(TextMeshGenerator::Get(text, &m_Font->GetImpl(), 0, 0, false, false, std::nanf(""), 4.0f, 1.0f, 1.0f,
                  ColorRGBA32(255, 255, 255, 255), 0, 0),
        nan);
}

TEST_F(TextMeshGeneratorTest, AnchorsAndAlignmentsMapAsLookedUp)
{
    // Anchor 5 lies in column 5 % 3 = 2, so the request is stored with alignment 2, and asking for
    // 2 outright finds it again.
    TextMeshGenerator* stored = Get("abc", 5, 3);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetAlignment(), 2) << "alignment 3 follows the anchor's column";
    EXPECT_EQ(Get("abc", 5, 2), stored);
    EXPECT_EQ(Get("abc", kTextAnchorAny, 0), stored) << "anchor 9 matches any anchor and alignment";
    TextMeshGenerator* any = Get("xyz", kTextAnchorAny, 1);
    EXPECT_EQ(any->GetAnchor(), 0) << "a new one of anchor 9 is stored as 0";
}

TEST_F(TextMeshGeneratorTest, AGeneratorOutlivesFiveFramesWithoutARequest)
{
    AdvanceTo(10);
    TextMeshGenerator* generator = Get("abc");
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(generator->GetLastUsedFrame(), 10);
    // At frame 15 the age is 15 - 10 = 5, which is still allowed; at 16 it is 6 and the generator
    // goes.
    for (int32_t frame = 10; frame <= 15; ++frame)
    {
        AdvanceTo(frame);
        TextMeshGenerator::GarbageCollect();
        ASSERT_EQ(TextMeshGenerator::GetCachedCount(), 1u) << frame;
    }
    AdvanceTo(16);
    TextMeshGenerator::GarbageCollect();
    EXPECT_EQ(TextMeshGenerator::GetCachedCount(), 0u);

    // A request renews it.
    Get("abc");
    AdvanceTo(20);
    Get("abc");
    // Last asked for at 20, it is now 5 frames old. Counted from its creation at 16 it would be 9
    // and be freed.
    AdvanceTo(25);
    TextMeshGenerator::GarbageCollect();
    EXPECT_EQ(TextMeshGenerator::GetCachedCount(), 1u);
    TextMeshGenerator::Flush();
    EXPECT_EQ(TextMeshGenerator::GetCachedCount(), 0u);
}

TEST_F(TextMeshGeneratorTest, SizesAndStylesFollowTheFontKind)
{
    LogCapture capture;
    TextMeshGenerator* bitmap = Get("abc", 0, 0, ColorRGBA32(255, 255, 255, 255), 20);
    ASSERT_NE(bitmap, nullptr);
    // A bitmap font drops the size before the lookup, so requests of size 20 and size 0 meet in
    // one generator.
    EXPECT_EQ(bitmap->GetFontSize(), 0);
    EXPECT_EQ(Get("abc", 0, 0, ColorRGBA32(255, 255, 255, 255), 20), bitmap);
    EXPECT_EQ(capture.CountContaining("Font size and style overrides are only supported for dynamic fonts."), 1u)
        << "once per generated text, not on hits";
    EXPECT_EQ(Get("abc"), bitmap) << "the size was dropped";

    // Turns the same font into a dynamic one. The generator of size 0 stays cached but does not
    // match a size of 500.
    m_Font->GetImpl().m_ConvertCase = kFontConvertCaseDynamic;
    TextMeshGenerator* dynamic = Get("abc", 0, 0, ColorRGBA32(255, 255, 255, 255), 800);
    ASSERT_NE(dynamic, nullptr);
    EXPECT_EQ(dynamic->GetFontSize(), 500);
    // 800 was cut to the maximum of 500 before the lookup, so both sizes lead to one generator.
    EXPECT_EQ(Get("abc", 0, 0, ColorRGBA32(255, 255, 255, 255), 500), dynamic);
}

TEST_F(TextMeshGeneratorTest, NoFontAndNoBuiltInFontGiveNoGenerator)
{
    // A null font asks for the built-in one, which is not found in this test either.
    EXPECT_EQ(TextMeshGenerator::Get(UTF16String("abc"), nullptr, 0, 0, false, false, 0.0f, 4.0f, 1.0f, 1.0f,
                  ColorRGBA32(255, 255, 255, 255), 0, 0),
        nullptr);
    EXPECT_EQ(TextMeshGenerator::GetCachedCount(), 0u);
}

TEST_F(TextMeshGeneratorTest, TheMeshHoldsTheLayoutWithASubMeshPerMaterial)
{
    TextMeshGenerator* generator =
        Get("ab<material=2>c</material> d", 0, 0, ColorRGBA32(10, 20, 30, 255), 0, true);
    ASSERT_NE(generator, nullptr);
    Mesh* mesh = generator->GetMesh();
    ASSERT_NE(mesh, nullptr);
    const int32_t length = int32_t(std::string("ab<material=2>c</material> d").size());
    // The tags keep their quads: 28 units and a closing quad make 29 quads and 116 vertices.
    EXPECT_EQ(mesh->GetVertexCount(), uint32_t(4 * (length + 1)));
    EXPECT_EQ(mesh->GetVertexData().GetChannelMask(), 13u);
    ASSERT_EQ(mesh->GetSubMeshCount(), 3u);
    EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 18u) << "a, b and d";
    // Material 1 is not used, but its sub-mesh stays so that material 2 remains sub-mesh 2.
    EXPECT_EQ(mesh->GetSubMesh(1).indexCount, 0u);
    EXPECT_EQ(mesh->GetSubMesh(2).indexCount, 6u) << "c";
    EXPECT_NE(mesh->GetFlags() & kMeshSecondUsage, 0);
    EXPECT_EQ(mesh->GetHideFlags(), 61u);
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    colors.resize_uninitialized(mesh->GetVertexCount());
    mesh->GetColors32(colors.data());
    EXPECT_EQ(colors[0].ToPacked(), ColorRGBA32(10, 20, 30, 255).ToPacked());
    const Rectf rect = generator->GetRect();
    // Four letters of 15 and a space of 5.
    EXPECT_EQ(rect.width, 65.0f);
    EXPECT_EQ(mesh->GetBounds().m_Center.x, 32.5f);
    EXPECT_EQ(mesh->GetBounds().m_Extent.x, 32.5f);
    EXPECT_EQ(mesh->GetBounds().m_Center.y, rect.y + rect.height * 0.5f);
    EXPECT_EQ(generator->GetCursorPositions().size(), size_t(length + 1));
}

TEST_F(TextMeshGeneratorTest, CursorQueriesAnswerInTheScreenRectangle)
{
    // Two lines: "ab" and "cd".
    TextMeshGenerator* generator = Get("ab\ncd");
    ASSERT_NE(generator, nullptr);
    const Rectf screen(100.0f, 200.0f, 300.0f, 100.0f);
    struct Row
    {
        int32_t index;
        Vector2f position;
    };
    // Cursors sit at x 0, 15 and 30 on each line, with the line break at index 2, so c is index 3.
    // Index -3 is taken as 0 and 99 as 5, the end of the text.
    const Row rows[] = {{-3, Vector2f(100, 200)}, {1, Vector2f(115, 200)}, {3, Vector2f(100, 220)}, {4, Vector2f(115, 220)},
        {99, Vector2f(130, 220)}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.index);
        const Vector2f p = TextMeshGenerator::GetCursorPosition(*generator, screen, row.index);
        EXPECT_EQ(p.x, row.position.x);
        EXPECT_EQ(p.y, row.position.y);
    }
    struct Hit
    {
        Vector2f point;
        int32_t index;
    };
    // x 112 is 12 into the line, past the middle 7.5 between the first two cursors, so index 1 is
    // nearer. Points beside a line give its first or last cursor, and a point below the text gives
    // the last cursor, whatever its x.
    const Hit hits[] = {{Vector2f(50, 205), 0}, {Vector2f(112, 205), 1}, {Vector2f(400, 205), 2}, {Vector2f(50, 225), 3},
        {Vector2f(400, 225), 5}, {Vector2f(110, 900), 5}};
    for (const Hit& hit : hits)
    {
        SCOPED_TRACE(testing::Message() << hit.point.x << ", " << hit.point.y);
        EXPECT_EQ(TextMeshGenerator::GetCursorIndexAtPosition(*generator, screen, hit.point), hit.index);
    }
}
} // namespace
