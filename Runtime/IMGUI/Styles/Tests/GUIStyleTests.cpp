/*
 * Checks how a GUI style picks its state, measures its content and draws it, using a text double
 * whose expected sizes come to 8 units a character and a 16 unit line while no font size is set.
 * Layout tests ask the fixture's style for sizes directly. Drawing tests call it between the
 * scope's Begin and End, then read the draws recorded by the scope's device. The enabled flag and
 * the skin's default font are held outside the style, so the tests that change them reset them
 * before they finish. The placement and anchor tests call free functions on plain rectangles and
 * need no fixture.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/IMGUI/Skin/GUIDefaultResources.h"
#include "Runtime/IMGUI/State/GUIContent.h"
#include "Runtime/IMGUI/State/Tests/GUIStateTestScope.h"
#include "Runtime/IMGUI/Styles/GUIDrawing.h"
#include "Runtime/IMGUI/Styles/GUIStyle.h"
#include "Runtime/IMGUI/Styles/Tests/MonospaceTextModule.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
// A style with a font the monospace double measures, and textures made on demand.
class GUIStyleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The class records must be registered before CreateObjectOfType can make an object from
        // one.
        EnsureAllClassesRegistered();
        // Any engine object stands for the font: the double never looks inside it.
        m_Font = CreateObjectOfType(GameObject::GetClassTypeRecord());
        ASSERT_NE(m_Font, nullptr);
        style.m_Font = m_Font->GetInstanceID();
    }
    void TearDown() override
    {
        for (Object* texture : m_Textures)
            DestroyObjectInstance(texture);
        DestroyObjectInstance(m_Font);
    }

    // Returns an instance ID, the form a style state's background takes. The fixture keeps the
    // object in m_Textures and destroys it in TearDown, so the ID must not be used after the test.
    int32_t MakeTexture(int32_t width, int32_t height)
    {
        Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        // EXPECT rather than ASSERT: a fatal gtest assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(texture->CreatePixelStorage(width, height, 4, 0, 1, -1, 0));
        m_Textures.push_back(texture);
        return texture->GetInstanceID();
    }

    GUIContent Text(const char* text)
    {
        GUIContent content;
        content.text.AssignUTF8(text);
        return content;
    }

    // These are built before SetUp runs and destroyed after TearDown, in reverse order, so the
    // scope outlives both the text double and the style.
    GUIStateTestScope scope;
    MonospaceTextModule text;
    GUIStyle style;

private:
    Object* m_Font = nullptr;
    std::vector<Object*> m_Textures;
};
} // namespace

TEST(GUIStyleRecord, ANewStyleHasTheDocumentedDefaults)
{
    const GUIStyle style;
    for (const GUIStyleState& state : style.m_States)
    {
        EXPECT_EQ(state.background, 0);
        EXPECT_EQ(state.textColor, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    }
    EXPECT_EQ(style.m_RichText, 1);
    EXPECT_EQ(style.m_StretchWidth, 1);
    EXPECT_EQ(style.m_StretchHeight, 0);
    EXPECT_EQ(style.m_WordWrap, 0);
    EXPECT_EQ(style.m_Alignment, 0);
    EXPECT_EQ(style.m_Clipping, 0);
    EXPECT_EQ(style.m_ImagePosition, 0);
    EXPECT_EQ(style.m_FixedWidth, 0.0f);
    EXPECT_EQ(style.m_FontSize, 0);
    // Samples a different side of each of the four offsets.
    EXPECT_EQ(style.m_Padding.left + style.m_Border.top + style.m_Margin.right + style.m_Overflow.bottom, 0);
    EXPECT_TRUE(style.m_Name.empty());
}

// Only the normal, hover and onNormal states are ever given a background here; active, focused and
// onHover stay at 0, so rows that ask for those must fall back. In the last row the style is on
// and hovered: onHover is empty and the choice goes to onNormal, although the plain hover state
// has a background.
TEST_F(GUIStyleTest, TheChosenStateFallsBackWhenItHasNoBackground)
{
    const int32_t normal = MakeTexture(4, 4);
    const int32_t hover = MakeTexture(4, 4);
    const int32_t onNormal = MakeTexture(4, 4);
    style.m_States[kGUIStyleNormal].background = normal;
    struct Row
    {
        const char* name;
        bool hoverHasBackground;
        bool onNormalHasBackground;
        bool isHover, isActive, on, focus, enabled;
        GUIStyleStateIndex expected;
    };
    const Row rows[] = {
        {"hover without background draws normal", false, false, true, false, false, false, true, kGUIStyleNormal},
        {"hover with background", true, false, true, false, false, false, true, kGUIStyleHover},
        {"focus without a focused background takes hover", true, false, false, false, false, true, true, kGUIStyleHover},
        {"active without background keeps hover", true, false, true, true, false, false, true, kGUIStyleHover},
        {"disabled draws normal", true, false, true, false, false, false, false, kGUIStyleNormal},
        {"on and disabled draws onNormal", true, true, true, false, true, false, false, kGUIStyleOnNormal},
        {"on and disabled without onNormal draws normal", true, false, true, false, true, false, false, kGUIStyleNormal},
        {"on hover without onHover draws onNormal", true, true, true, false, true, false, true, kGUIStyleOnNormal},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The style is shared by the rows, so both optional backgrounds are written each time,
        // with 0 for a missing one. Otherwise a texture from an earlier row would still count.
        style.m_States[kGUIStyleHover].background = row.hoverHasBackground ? hover : 0;
        style.m_States[kGUIStyleOnNormal].background = row.onNormalHasBackground ? onNormal : 0;
        // Enabled is not an argument of GetStyleState; it is taken from the current GUI state.
        scope.State().m_Enabled = row.enabled ? 1 : 0;
        const GUIStyleState& chosen = style.GetStyleState(row.isHover, row.isActive, row.on, row.focus);
        // Compares addresses, because the result is a reference into m_States and two states may
        // hold equal values.
        EXPECT_EQ(&chosen, &style.m_States[row.expected]);
    }
    scope.State().m_Enabled = 1;
}

TEST_F(GUIStyleTest, SizesOfFixedEmptyAndPaddedContent)
{
    style.m_Padding = RectOffset{3, 5, 2, 4};
    // Padding is left, right, top, bottom: 3 + 5 = 8 across and 2 + 4 = 6 down. Four characters
    // add 32 and one line adds 16, giving 40 x 22.
    EXPECT_EQ(style.CalcSize(Text("abcd")), Vector2f(8.0f + 4 * 8.0f, 6.0f + 16.0f));
    style.m_FixedWidth = 40.0f;
    // The fixed width replaces the whole computed width, padding included: 40 instead of 8 + 80 =
    // 88. The height is still measured.
    EXPECT_EQ(style.CalcSize(Text("abcdefghij")), Vector2f(40.0f, 6.0f + 16.0f));
    style.m_FixedWidth = 0.0f;
    // An empty content keeps one line.
    EXPECT_EQ(style.CalcSize(GUIContent()), Vector2f(8.0f, 6.0f + 16.0f));
    // With both sizes fixed neither the text nor the padding counts, and CalcHeight gives the
    // fixed height whatever width it is passed.
    style.m_FixedWidth = 30.0f;
    style.m_FixedHeight = 12.0f;
    EXPECT_EQ(style.CalcSize(Text("abc")), Vector2f(30.0f, 12.0f));
    EXPECT_EQ(style.CalcHeight(Text("abc"), 100.0f), 12.0f);
}

// Ten characters are 80 wide and the padding adds 2, so both widths are 82 without wrapping. With
// wrapping the text's share of the minimum is capped at 32, giving 32 + 2 = 34, while the maximum
// stays at the unwrapped 82.
TEST_F(GUIStyleTest, MinMaxWidthCapsTheWrappedMinimumAt32)
{
    style.m_Padding = RectOffset{1, 1, 0, 0};
    float minimum = 0.0f, maximum = 0.0f;
    style.CalcMinMaxWidth(Text("abcdefghij"), minimum, maximum);
    EXPECT_EQ(minimum, 82.0f);
    EXPECT_EQ(maximum, 82.0f);
    style.m_WordWrap = 1;
    style.CalcMinMaxWidth(Text("abcdefghij"), minimum, maximum);
    EXPECT_EQ(minimum, 34.0f);
    EXPECT_EQ(maximum, 82.0f);
}

// A font size of 0 leaves the font's own line height of 16. A set size scales it, so 32 gives 32,
// and 800 is held at 500.
TEST_F(GUIStyleTest, LineHeightScalesWithTheFontSizeUpTo500)
{
    EXPECT_EQ(style.GetLineHeight(), 16.0f);
    style.m_FontSize = 32;
    EXPECT_EQ(style.GetLineHeight(), 32.0f);
    style.m_FontSize = 800;
    EXPECT_EQ(style.GetLineHeight(), 500.0f);
}

TEST_F(GUIStyleTest, WrappedHeightFollowsTheWidth)
{
    style.m_WordWrap = 1;
    // At 8 units a character a width of 40 holds five, so ten characters take two lines of 16.
    EXPECT_EQ(style.CalcHeight(Text("abcdefghij"), 40.0f), 32.0f);
    EXPECT_EQ(style.CalcHeight(Text("abcdefghij"), 200.0f), 16.0f);
}

TEST_F(GUIStyleTest, ClippedContentOutsideTheVisibleAreaDrawsNothing)
{
    // The text is 64 x 16 and overflows the 10 x 10 rectangle in both calls, so only the
    // rectangle's position decides whether anything is drawn.
    style.m_Clipping = 1;
    scope.Begin(InputEventType::Repaint, Vector2f(0.0f, 0.0f), nullptr);
    // Far right of everything the root shows, and too small for its text.
    style.Draw(Rectf(50000.0f, 10.0f, 10.0f, 10.0f), Text("abcdefgh"), false, false, false, false);
    EXPECT_TRUE(scope.device.draws.empty());
    // Inside the visible area the text is drawn.
    style.Draw(Rectf(10.0f, 10.0f, 10.0f, 10.0f), Text("abcdefgh"), false, false, false, false);
    ASSERT_EQ(scope.device.draws.size(), 1u);
    EXPECT_EQ(scope.device.draws[0].kind, RecordedGUIDraw::kText);
    scope.End();
}

TEST_F(GUIStyleTest, TheCaretAtTheRightEdgeMovesOnePixelLeft)
{
    scope.Begin(InputEventType::Repaint, Vector2f(0.0f, 0.0f), nullptr);
    const GUIContent content = Text("abc");
    // The text ends exactly at the rectangle's right edge.
    style.DrawWithTextSelection(Rectf(0.0f, 0.0f, 24.0f, 16.0f), content, false, false, false, true, false, 3, 3,
        ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    ASSERT_GE(scope.device.draws.size(), 1u);
    EXPECT_EQ(scope.device.draws[0].kind, RecordedGUIDraw::kWhiteRect);
    // Three characters put the caret at x = 24, just past the rectangle's last column; it is
    // pulled back to 23 to stay inside.
    EXPECT_EQ(scope.device.draws[0].rect, Rectf(23.0f, 0.0f, 1.0f, 16.0f));
    // The recorded colour has alpha in the top byte and red in the lowest, so opaque red is
    // 0xFF0000FF and opaque blue 0xFFFF0000.
    EXPECT_EQ(scope.device.draws[0].color, 0xFF0000FFu);
    // Emptied before each further call so that draws[0] belongs to that call.
    scope.device.draws.clear();
    // Inside the text the caret sits on the character's left edge; a selection spans the characters.
    style.DrawWithTextSelection(Rectf(0.0f, 0.0f, 100.0f, 16.0f), content, false, false, false, true, false, 1, 1,
        ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(scope.device.draws[0].rect, Rectf(8.0f, 0.0f, 1.0f, 16.0f));
    scope.device.draws.clear();
    style.DrawWithTextSelection(Rectf(0.0f, 0.0f, 100.0f, 16.0f), content, false, false, false, true, false, 2, 0,
        ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    // The two positions are given in reverse, 2 then 0, and the span still starts at the left. It
    // covers two characters plus one pixel: 2 * 8 + 1 = 17.
    EXPECT_EQ(scope.device.draws[0].rect, Rectf(0.0f, 0.0f, 17.0f, 16.0f));
    EXPECT_EQ(scope.device.draws[0].color, 0xFFFF0000u);
    scope.End();
}

TEST(GUIContentRectsTest, ImagePlacementsAroundTheText)
{
    // Alignment counts 0 to 8 in rows of three, left to right and top to bottom. Centred (4), the
    // 16 + 24 wide pair starts (100 - 40) / 2 = 30 in, at x = 40, and the text follows at 40 + 16
    // + 1 = 57. With the image above, the narrower image is centred over the text, 10 + (24 - 16)
    // / 2 = 14, and no gap is added. A part that is not shown gets an empty rectangle.
    struct Row
    {
        const char* name;
        int32_t imagePosition;
        int32_t alignment;
        Rectf image;
        Rectf text;
    };
    // A 100 x 40 content rectangle at (10, 20), a 16 x 16 image and 24 x 16 text.
    const Row rows[] = {
        {"image left puts the text one pixel right", kGUIImageLeft, 0, Rectf(10.0f, 20.0f, 16.0f, 16.0f), Rectf(27.0f, 20.0f, 24.0f, 16.0f)},
        {"image left, centred", kGUIImageLeft, 4, Rectf(40.0f, 32.0f, 16.0f, 16.0f), Rectf(57.0f, 32.0f, 24.0f, 16.0f)},
        {"image above", kGUIImageAbove, 0, Rectf(14.0f, 20.0f, 16.0f, 16.0f), Rectf(10.0f, 36.0f, 24.0f, 16.0f)},
        {"image only", kGUIImageOnly, 8, Rectf(94.0f, 44.0f, 16.0f, 16.0f), Rectf()},
        {"text only", kGUITextOnly, 2, Rectf(), Rectf(86.0f, 20.0f, 24.0f, 16.0f)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const GUIContentRects rects = CalcGUIContentRects(Rectf(10.0f, 20.0f, 100.0f, 40.0f), Vector2f(16.0f, 16.0f), Vector2f(24.0f, 16.0f),
            row.imagePosition, row.alignment, Vector2f(0.0f, 0.0f));
        EXPECT_EQ(rects.image, row.image);
        EXPECT_EQ(rects.text, row.text);
    }
}

// The anchor's x is the left edge, middle or right edge of the rectangle, and its y is the top of
// a 16 high text. Alignment 5 is right and middle: x = 10 + 100, y = 20 + (40 - 16) / 2 = 32. A
// value beyond 8 gives (0, 0).
TEST(GUITextAnchorTest, TheAnchorFollowsTheAlignment)
{
    struct Row
    {
        int32_t alignment;
        Vector2f anchor;
    };
    const Row rows[] = {
        {0, Vector2f(10.0f, 20.0f)}, {1, Vector2f(60.0f, 20.0f)}, {5, Vector2f(110.0f, 32.0f)}, {8, Vector2f(110.0f, 44.0f)}, {9, Vector2f(0.0f, 0.0f)},
    };
    for (const Row& row : rows)
    {
        // Starting at -1 shows that the outputs are written even for the out-of-range alignment,
        // whose result is 0.
        float x = -1.0f, y = -1.0f;
        GetGUITextAnchor(Rectf(10.0f, 20.0f, 100.0f, 40.0f), row.alignment, 16.0f, x, y);
        EXPECT_EQ(Vector2f(x, y), row.anchor) << row.alignment;
    }
}

TEST_F(GUIStyleTest, FontsFallBackFromTheStyleToTheSkinToTheBuiltInFont)
{
    GUIStyle plain;
    EnsureAllClassesRegistered();
    Object* skinFont = CreateObjectOfType(GameObject::GetClassTypeRecord());
    SetGUISkinDefaultFont(skinFont->GetInstanceID());
    EXPECT_EQ(plain.GetCurrentFont(), skinFont);
    // The style's own font wins while the skin's default is still set.
    EXPECT_EQ(style.GetCurrentFont()->GetInstanceID(), style.m_Font);
    // Clears the skin's default before skinFont is destroyed below, and opens the way to the last
    // fallback.
    SetGUISkinDefaultFont(0);
    {
        // No built-in resources here: the built-in default is missing and says so at every request.
        LogCapture log;
        EXPECT_EQ(plain.GetCurrentFont(), nullptr);
        EXPECT_EQ(plain.GetLineHeight(), 0.0f);
        // One message from GetCurrentFont and one from GetLineHeight, which looks the font up
        // again.
        EXPECT_EQ(log.CountContaining("Couldn't load default font or font material!"), 2u);
    }
    DestroyObjectInstance(skinFont);
    ForgetGUIDefaultResources();
}
