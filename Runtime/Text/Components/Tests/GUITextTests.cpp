// The screen text element: its stored form, where it sits on the screen (pixel-correct with its
// offset and rounding, or in viewport units), the font and material it draws with and the
// messages without a built-in font, and a draw's matrices on the tracing device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/GfxDevice/TestSupport/Tests/InstalledTracingGfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Object/Tests/NotedTestObjects.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"
#include "Runtime/Text/Components/GUIText.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontImpl.h"
#include "Runtime/Text/Fonts/Tests/TestBitmapFont.h"
#include "Runtime/Text/Generators/TextMeshGenerator.h"

namespace
{
// A fixed size makes the expected pixels computable by hand: position (0.5, 0.5) is pixel (400,
// 300).
class TestScreen : public FrameScreenServices
{
public:
    int32_t GetScreenWidth() const override { return 800; }
    int32_t GetScreenHeight() const override { return 600; }
};

// The trace's arguments of a SetViewMatrix of `matrix` on the device (the trace is emptied).
std::string FormatMatrixCall(InstalledTracingGfxDevice& device, const Matrix4x4f& matrix)
{
    // Clearing discards whatever was traced before, so callers must copy the calls they want to
    // compare before calling this.
    device.GetTrace().Clear();
    device.SetViewMatrix(matrix);
    const std::vector<TracedGfxCall>& calls = device.GetTrace().GetCalls();
    // Any other number of calls gives a text that matches no matrix, so the comparison fails with
    // a readable reason.
    return calls.size() == 1 ? calls[0].arguments : std::string("(no single call)");
}

// An 800 x 600 screen, the test bitmap font (letters 10 wide, 20 high) with a material, and a GUI
// text on an active GameObject.
class GUITextTest : public ::testing::Test
{
protected:
    // The object model is set up before any object is made. The GUI text gets no material of its
    // own here, only the one hanging from the font.
    void SetUp() override
    {
        MessageHandlerTable& table = SetUpObjectModelForTest();
        table.Build();
        SetFrameScreenServices(&m_Screen);
        m_Font = Make<Font>();
        FillTestBitmapFont(*m_Font);
        m_Material = Material::CreateWithoutShader();
        // This material does not come from Make, so it is listed by hand for TearDown to destroy.
        m_Objects.push_back(m_Material);
        m_Font->SetMaterial(m_Material->GetInstanceID());
    }
    void TearDown() override
    {
        // The generator cache was given a pointer to the font's implementation, so it is emptied
        // while the font still exists.
        TextMeshGenerator::Flush();
        DestroyObjectsMadeForTest(m_Objects);
        // The services pointer refers to a member of this fixture and must be withdrawn before the
        // fixture is gone.
        SetFrameScreenServices(nullptr);
        TearDownObjectModelForTest();
    }
    // The object is noted in m_Objects, so tests do not destroy it themselves; the class's own
    // type record is what makes the cast valid.
    template<class Class>
    Class* Make()
    {
        return static_cast<Class*>(MakeNotedTestObject(Class::GetClassTypeRecord(), m_Objects));
    }
    // Each call builds a separate GameObject, so settings from one row of a table cannot reach the
    // next. Reset comes before the font and text are assigned, leaving the remaining settings at
    // their starting values.
    GUIText* MakeGUIText(const char* text, const Vector3f& position)
    {
        GameObject* gameObject = Make<GameObject>();
        gameObject->Reset();
        Transform* transform = Make<Transform>();
        transform->Reset();
        gameObject->InsertComponentFirst(*transform);
        GUIText* gui = Make<GUIText>();
        gui->Reset();
        gameObject->AppendComponent(*gui);
        gameObject->Activate();
        transform->SetPosition(position);
        gui->SetFont(m_Font->GetInstanceID());
        gui->m_Text = text;
        return gui;
    }

    TestScreen m_Screen;
    std::vector<Object*> m_Objects;
    Font* m_Font = nullptr;
    Material* m_Material = nullptr;
};

// The values set here differ from a fresh object's, so a field dropped while reading shows up in
// the copy or in its rewritten bytes.
TEST_F(GUITextTest, TheStoredFormIsVersionThreeInItsFieldOrderAndRoundTrips)
{
    GUIText* gui = MakeGUIText("Score: 42", Vector3f(0.5f, 0.5f, 0.0f));
    gui->m_Anchor = 4;
    gui->m_Alignment = 2;
    gui->m_PixelOffset = Vector2f(3.5f, -2.0f);
    gui->m_Color = ColorRGBA32(1, 2, 3, 4);
    gui->m_PixelCorrect = false;
    gui->SetMaterial(m_Material);
    TypeTree tree;
    BuildStoredTree(tree, *gui, "GUIText");
    TypeTreeIterator root = tree.Root();
    EXPECT_EQ(root.GetNode().m_Version, 3);
    // The first two names belong to the base behaviour and come before the text's own fields.
    const char* const names[] = {"m_GameObject", "m_Enabled", "m_Text", "m_Anchor", "m_Alignment", "m_PixelOffset", "m_LineSpacing",
        "m_TabSize", "m_Font", "m_Material", "m_FontSize", "m_FontStyle", "m_Color", "m_PixelCorrect", "m_RichText"};
    size_t index = 0;
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.Next(), ++index)
    {
        // Stops before an extra field would read past the array; the count after the loop catches
        // missing fields.
        ASSERT_LT(index, std::size(names));
        EXPECT_STREQ(child.Name(), names[index]);
    }
    EXPECT_EQ(index, std::size(names));
    // The type names matter as much as the order, because a wider anchor, for instance, would
    // change the stored size.
    EXPECT_STREQ(FindStoredChild(root, "m_Anchor").Type(), "SInt16");
    EXPECT_STREQ(FindStoredChild(root, "m_Material").Type(), "PPtr<Material>");
    EXPECT_STREQ(FindStoredChild(FindStoredChild(root, "m_Color"), "rgba").Type(), "unsigned int");

    FileReferenceScope references;
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*gui);
    GUIText* copy = Make<GUIText>();
    EXPECT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *copy).outOfRange);
    EXPECT_EQ(copy->m_Text, core::string("Score: 42"));
    EXPECT_EQ(copy->m_Anchor, 4);
    EXPECT_EQ(copy->m_PixelOffset.x, 3.5f);
    EXPECT_EQ(copy->m_Color.ToPacked(), ColorRGBA32(1, 2, 3, 4).ToPacked());
    EXPECT_FALSE(copy->m_PixelCorrect);
    EXPECT_EQ(copy->GetMaterialInstanceID(), m_Material->GetInstanceID());
    // Writing the copy again covers the fields not compared singly, such as the alignment and the
    // offset's y.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*copy), bytes);
}

// In the row with offset (3.4, -2.6), y is 300 - 2.6 = 297.4, rounded to 297, and taking off the
// height of 20 gives 277. In the viewport row the width is 40 * 0.05 * 800 = 1600 and the height
// 20 * 0.05 * 600 = 600, so the lower edge is 300 - 600 = -300.
TEST_F(GUITextTest, TheScreenRectanglePlacesTheTextFromItsPositionAnchorAndOffset)
{
    struct Row
    {
        const char* text;
        int16_t anchor;
        int16_t alignment;
        bool pixelCorrect;
        Vector2f offset;
        Rectf expected;
    };
    // "abcd" is 40 x 20, "abc" 30 x 20; the reference point is pixel (400, 300).
    const Row rows[] = {
        {"abcd", 0, 0, true, Vector2f(0.0f, 0.0f), Rectf(400.0f, 280.0f, 40.0f, 20.0f)},
        // The screen rectangle takes no alignment shift.
        {"abcd", 0, 2, true, Vector2f(0.0f, 0.0f), Rectf(400.0f, 280.0f, 40.0f, 20.0f)},
        // Centred: half of 30 is 15, half of 20 is 10.
        {"abc", 4, 0, true, Vector2f(0.0f, 0.0f), Rectf(385.0f, 290.0f, 30.0f, 20.0f)},
        {"abc", 8, 0, true, Vector2f(0.0f, 0.0f), Rectf(370.0f, 300.0f, 30.0f, 20.0f)},
        // The offset moves the point before it is rounded half up.
        {"abcd", 0, 0, true, Vector2f(3.4f, -2.6f), Rectf(403.0f, 277.0f, 40.0f, 20.0f)},
        {"abcd", 0, 0, true, Vector2f(0.5f, 0.5f), Rectf(401.0f, 281.0f, 40.0f, 20.0f)},
        // In viewport units: 0.05 per font unit (pixel scale 1, scale 1), y downwards.
        {"abcd", 0, 0, false, Vector2f(0.0f, 0.0f), Rectf(400.0f, -300.0f, 1600.0f, 600.0f)},
        {"", 0, 0, true, Vector2f(0.0f, 0.0f), Rectf(0.0f, 0.0f, 0.0f, 0.0f)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.text) + " anchor " + std::to_string(row.anchor));
        GUIText* gui = MakeGUIText(row.text, Vector3f(0.5f, 0.5f, 0.0f));
        gui->m_Anchor = row.anchor;
        gui->m_Alignment = row.alignment;
        gui->m_PixelCorrect = row.pixelCorrect;
        gui->m_PixelOffset = row.offset;
        // The camera rectangle differs from the screen on purpose: were it used, the reference
        // point would be (50, 50) instead of (400, 300).
        const Rectf rect = gui->GetScreenRect(Rectf(0.0f, 0.0f, 100.0f, 100.0f));
        EXPECT_FLOAT_EQ(rect.x, row.expected.x);
        EXPECT_FLOAT_EQ(rect.y, row.expected.y);
        EXPECT_FLOAT_EQ(rect.width, row.expected.width);
        EXPECT_FLOAT_EQ(rect.height, row.expected.height);
    }
}

// The second half relies on no built-in font being available and on the shared default font ID
// resolving to nothing.
TEST_F(GUITextTest, TheMaterialIsTheTextsOwnElseTheFontsAndWithoutAnyFontNothingIsDrawn)
{
    GUIText* gui = MakeGUIText("ab", Vector3f(0.5f, 0.5f, 0.0f));
    EXPECT_EQ(gui->GetFontAndMaterial().first, m_Font);
    EXPECT_EQ(gui->GetMaterial(), m_Material) << "the font's material";
    Material* own = Material::CreateWithoutShader();
    m_Objects.push_back(own);
    gui->SetMaterial(own);
    EXPECT_EQ(gui->GetMaterial(), own);
    // Clearing the material returns the ID to 0, which stands for no material of its own.
    gui->SetMaterial(nullptr);
    EXPECT_EQ(gui->GetMaterialInstanceID(), 0);

    // No font of its own and no built-in font: each attempt says so, and there is no rectangle.
    gui->SetFont(0);
    LogCapture capture;
    EXPECT_EQ(gui->GetFontAndMaterial().first, nullptr);
    EXPECT_EQ(gui->GetFontAndMaterial().second, nullptr);
    // Two calls give two messages, because a failed lookup is not remembered.
    EXPECT_EQ(capture.CountContaining("Couldn't load default font!"), 2);
    // The count is taken before this call, since measuring looks for the font as well and logs
    // once more.
    const Rectf rect = gui->GetScreenRect(Rectf(0.0f, 0.0f, 800.0f, 600.0f));
    EXPECT_EQ(rect.width, 0.0f);
    EXPECT_EQ(rect.height, 0.0f);
    capture.Clear();
}

// The camera is 640 x 480 while the screen is 800 x 600, so the expected point (160, 240) also
// proves that drawing follows the camera: the screen would give (200, 300).
TEST_F(GUITextTest, APixelCorrectDrawPutsVertexXYAtPixelPointPlusShiftAndGivesTheMatricesBack)
{
    InstalledTracingGfxDevice device;
    GpuCapabilities caps;
    MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
    device.SetCaps(caps);
    GlobalShaderState context;
    GUIText* gui = MakeGUIText("abc", Vector3f(0.25f, 0.5f, 0.0f));
    gui->m_Anchor = 4;
    gui->m_Alignment = 1;
    Matrix4x4f viewBefore;
    // An unusual translation makes the restored view distinguishable from both the identity and
    // the text's view.
    viewBefore.SetTranslate(Vector3f(7.0f, 8.0f, 9.0f));
    device.SetViewMatrix(viewBefore);

    // The view set above was traced too, so the trace is emptied before checking that an empty
    // text makes no call.
    device.GetTrace().Clear();
    gui->m_Text = "";
    gui->Render(Rectf(0.0f, 0.0f, 640.0f, 480.0f), context);
    EXPECT_TRUE(device.GetTrace().GetCalls().empty()) << "an empty text touches nothing";

    gui->m_Text = "abc";
    gui->Render(Rectf(0.0f, 0.0f, 640.0f, 480.0f), context);
    // 30 x 20 at anchor 4: shift (-15, 10), and the centred lines' shift of 15 back: (0, 10); the
    // point is (160, 240) on the camera.
    Matrix4x4f expected;
    // Built in the same order as in Render, since exchanging the flip and the second translation
    // would reverse the y shift.
    expected.SetTranslate(Vector3f(160.0f, 240.0f, 0.0f));
    expected.Scale(Vector3f(1.0f, -1.0f, 1.0f));
    expected.Translate(Vector3f(0.0f, -10.0f, 0.0f));
    // The arguments are copied out first, because FormatMatrixCall empties the trace they come
    // from.
    std::vector<std::string> views;
    for (const TracedGfxCall& call : device.GetTrace().GetCalls())
        if (std::string(call.name) == "SetViewMatrix")
            views.push_back(call.arguments);
    // An assertion that ends the test, as the next line indexes the second entry.
    ASSERT_GE(views.size(), 2u);
    EXPECT_EQ(views[1], FormatMatrixCall(device, expected)) << "identity from the ortho load, then the text's view";
    // Traced by hand, x is 160 + 2 + 0 = 162 and y is 240 - (5 - 10) = 245.
    const Vector3f corner = expected.MultiplyPoint3(Vector3f(2.0f, 5.0f, 0.0f));
    EXPECT_FLOAT_EQ(corner.x, 162.0f);
    EXPECT_FLOAT_EQ(corner.y, 245.0f);
    EXPECT_EQ(views.back(), FormatMatrixCall(device, viewBefore)) << "the saved view comes back";
}
} // namespace
