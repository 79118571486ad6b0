// The text mesh component: its stored form, the mesh it builds from the generator cache with the
// anchor, alignment, size and offset applied, the setters that rebuild only on change, the
// renderer it feeds and the text without any font.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Object/Tests/NotedTestObjects.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"
#include "Runtime/Text/Components/TextMesh.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontImpl.h"
#include "Runtime/Text/Fonts/Tests/TestBitmapFont.h"
#include "Runtime/Text/Generators/TextMeshGenerator.h"

namespace
{
// A bitmap font of size 16 (ascent 15, descent -5, line spacing 20, pixel scale 1) whose letters
// are 10 wide, and an active GameObject with a MeshRenderer and a TextMesh.
class TextMeshTest : public ::testing::Test
{
protected:
    // The table is built after both InitializeClass calls because TextMesh registers its message
    // handler there. The font gets a live material, so that the tests can tell by its ID whether a
    // renderer slot was filled from the font.
    void SetUp() override
    {
        MessageHandlerTable& table = SetUpObjectModelForTest();
        Renderer::InitializeClass();
        TextMesh::InitializeClass();
        table.Build();
        m_Font = Make<Font>();
        FillTestBitmapFont(*m_Font);
        m_Material = Material::CreateWithoutShader();
        // CreateWithoutShader does not go through Make, so the material is put on the list by hand
        // for TearDown to destroy.
        m_Objects.push_back(m_Material);
        m_Font->SetMaterial(m_Material->GetInstanceID());
    }
    void TearDown() override
    {
        // The generators were requested with a pointer to the font's FontImpl, so the cache is
        // emptied while the font still exists.
        TextMeshGenerator::Flush();
        DestroyObjectsMadeForTest(m_Objects);
        Renderer::CleanupClass();
        TearDownObjectModelForTest();
    }
    template<class Class>
    Class* Make()
    {
        return static_cast<Class*>(MakeNotedTestObject(Class::GetClassTypeRecord(), m_Objects));
    }
    /// An active GameObject with a Transform, a MeshRenderer of `slots` empty material slots (or
    /// none) and a TextMesh showing `text` with the font.
    TextMesh* MakeTextMesh(const char* text, int32_t slots = 1, bool withRenderer = true)
    {
        GameObject* gameObject = Make<GameObject>();
        gameObject->Reset();
        Transform* transform = Make<Transform>();
        transform->Reset();
        gameObject->InsertComponentFirst(*transform);
        if (withRenderer)
        {
            // Points at the renderer of the latest call. A test that builds several text meshes
            // therefore checks the last one made with a renderer.
            m_Renderer = Make<MeshRenderer>();
            m_Renderer->Reset();
            m_Renderer->SetMaterialCount(slots);
            gameObject->AppendComponent(*m_Renderer);
        }
        TextMesh* textMesh = Make<TextMesh>();
        textMesh->Reset();
        gameObject->AppendComponent(*textMesh);
        // Both setters already rebuild the mesh if their value is new. ApplyLoadedState returns
        // early on an inactive GameObject, so Activate has to come before it; it is the step that
        // gives the renderer the font's material.
        textMesh->SetFont(m_Font->GetInstanceID());
        textMesh->SetText(core::string(text));
        gameObject->Activate();
        textMesh->ApplyLoadedState(0);
        return textMesh;
    }

    std::vector<Object*> m_Objects;
    Font* m_Font = nullptr;
    Material* m_Material = nullptr;
    MeshRenderer* m_Renderer = nullptr;
};

TEST_F(TextMeshTest, AnchorAndAlignmentPlaceTheBlock)
{
    // "abcd": 40 wide, 20 high; the mesh's y axis points up.
    struct Row
    {
        int16_t anchor, alignment;
        float centerX, centerY;
    };
    // Anchor 0 puts the top left corner on the origin, so the block spans x 0 to 40 and y 0 to -20
    // and its centre is (20, -10). Anchor 2 puts the top right corner there, 4 the centre and 8
    // the bottom right. The rows with alignment 1 and 2 expect the same centre, as alignment must
    // not move a block of one line. Anchor 12 is outside 0 to 8 and acts like 0.
    const Row rows[] = {{0, 0, 20.0f, -10.0f}, {4, 0, 0.0f, 0.0f}, {4, 1, 0.0f, 0.0f}, {4, 2, 0.0f, 0.0f}, {8, 0, -20.0f, 10.0f},
        {2, 2, -20.0f, -10.0f}, {12, 0, 20.0f, -10.0f}};
    TextMesh* textMesh = MakeTextMesh("abcd");
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.anchor << " " << row.alignment);
        textMesh->SetAnchor(row.anchor);
        textMesh->SetAlignment(row.alignment);
        const AABB& bounds = textMesh->GetMesh()->GetBounds();
        EXPECT_FLOAT_EQ(bounds.m_Center.x, row.centerX);
        EXPECT_FLOAT_EQ(bounds.m_Center.y, row.centerY);
        // Extents are half sizes: a block of 40 by 20 gives 20 and 10, wherever the anchor puts
        // it.
        EXPECT_FLOAT_EQ(bounds.m_Extent.x, 20.0f);
        EXPECT_FLOAT_EQ(bounds.m_Extent.y, 10.0f);
    }
    // Anchor 8 puts the generator's (W, H) on the origin.
    textMesh->SetAnchor(8);
    textMesh->SetAlignment(0);
    // Each letter has four vertices, so index 4 * 3 + 2 = 14 belongs to the fourth letter, "d".
    // The array starts uninitialised and GetVertices fills it.
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    positions.resize_uninitialized(textMesh->GetMesh()->GetVertexCount());
    textMesh->GetMesh()->GetVertices(positions.data());
    // Vertex 2 of the last letter is its bottom right.
    EXPECT_FLOAT_EQ(positions[4 * 3 + 2].x, 0.0f);
    EXPECT_FLOAT_EQ(positions[4 * 3 + 2].y, 0.0f);
}

TEST_F(TextMeshTest, SizeAndOffsetScaleTheMeshAsGiven)
{
    TextMesh* textMesh = MakeTextMesh("abcd");
    // With a pixel scale of 1 the factor is 2: the 40 units of width become 80, which gives centre
    // 40 and extent 40. The z offset is not multiplied by the character size, so it stays 3.
    textMesh->SetCharacterSize(2.0f);
    textMesh->SetOffsetZ(3.0f);
    const AABB& bounds = textMesh->GetMesh()->GetBounds();
    EXPECT_FLOAT_EQ(bounds.m_Center.x, 40.0f);
    EXPECT_FLOAT_EQ(bounds.m_Extent.x, 40.0f);
    EXPECT_FLOAT_EQ(bounds.m_Center.z, 3.0f);
    textMesh->SetCharacterSize(-1.0f);
    EXPECT_FLOAT_EQ(textMesh->GetMesh()->GetBounds().m_Center.x, -20.0f) << "a negative size flips the block";
    // Rebuilding refills the same owned mesh, so the ID the renderer holds stays valid through the
    // size changes.
    EXPECT_EQ(m_Renderer->GetCachedMeshID(), textMesh->GetMesh()->GetInstanceID());
}

TEST_F(TextMeshTest, SettersRebuildOnlyOnAChange)
{
    TextMesh* textMesh = MakeTextMesh("ab");
    // MakeTextMesh has already rebuilt the mesh several times, so the test compares with this
    // count instead of zero.
    const int32_t rebuilt = textMesh->GetRebuildCount();
    // Each call down to SetFont passes the value the component already holds, either a default or
    // what MakeTextMesh set.
    textMesh->SetText(core::string("ab"));
    textMesh->SetCharacterSize(1.0f);
    textMesh->SetLineSpacing(1.0f);
    textMesh->SetTabSize(4.0f);
    textMesh->SetAnchor(0);
    textMesh->SetAlignment(0);
    textMesh->SetFontSize(0);
    textMesh->SetFontStyle(0);
    textMesh->SetRichText(true);
    textMesh->SetOffsetZ(0.0f);
    textMesh->SetColor(ColorRGBA32(255, 255, 255, 255));
    textMesh->SetFont(m_Font->GetInstanceID());
    EXPECT_EQ(textMesh->GetRebuildCount(), rebuilt);
    // The setter compares with ==, which is false for NaN even against a stored NaN, so the second
    // call rebuilds as well.
    textMesh->SetOffsetZ(std::nanf(""));
    textMesh->SetOffsetZ(std::nanf(""));
    EXPECT_EQ(textMesh->GetRebuildCount(), rebuilt + 2) << "NaN always counts as a change";
    // Two real changes, one of the colour and one of the text, add one rebuild each.
    textMesh->SetColor(ColorRGBA32(1, 2, 3, 4));
    textMesh->SetText(core::string("abc"));
    EXPECT_EQ(textMesh->GetRebuildCount(), rebuilt + 4);
}

TEST_F(TextMeshTest, TheRendererGetsTheMeshAndAnEmptySlotTheFontsMaterial)
{
    MakeTextMesh("ab", 1);
    EXPECT_EQ(m_Renderer->GetMaterial(0), m_Material->GetInstanceID());
    // With no material slot the renderer still gets the mesh, but no slot is added to hold the
    // font's material.
    MakeTextMesh("ab", 0);
    EXPECT_EQ(m_Renderer->GetMaterialCount(), 0);
    // A live material stays.
    Material* own = Material::CreateWithoutShader();
    m_Objects.push_back(own);
    TextMesh* textMesh = MakeTextMesh("ab", 1);
    // MakeTextMesh has filled the slot with the font's material. After it is replaced, connecting
    // again must find a live material and leave it there.
    m_Renderer->SetMaterial(own->GetInstanceID(), 0);
    textMesh->ConnectMeshRenderer();
    EXPECT_EQ(m_Renderer->GetMaterial(0), own->GetInstanceID());
    // An empty text still gives the renderer a (vertex-less) mesh.
    TextMesh* empty = MakeTextMesh("");
    EXPECT_EQ(m_Renderer->GetCachedMeshID(), empty->GetMesh()->GetInstanceID());
}

TEST_F(TextMeshTest, WithoutAnyFontTheMeshStaysEmptyAndOneErrorIsLogged)
{
    // The capture starts before the component exists, so an error logged while it is being set up
    // would be counted too.
    LogCapture capture;
    TextMesh* textMesh = MakeTextMesh("ab");
    // The mesh holds two letters at this point, so the vertex count of 0 below also shows that a
    // failed rebuild clears old geometry.
    textMesh->SetFont(0);
    // The text differs from "ab", so this is a second rebuild without a font. It must not log
    // again, hence the count of 1.
    textMesh->SetText(core::string("abc"));
    EXPECT_EQ(textMesh->GetMesh()->GetVertexCount(), 0u);
    EXPECT_EQ(capture.CountContaining("Couldn't load default font!"), 1u) << "once per object";
}

TEST_F(TextMeshTest, TheStoredFormIsVersionThreeInItsFieldOrder)
{
    TextMesh* textMesh = MakeTextMesh("ab");
    // Colour and anchor are set away from their defaults, so a read that skipped them would fail
    // the comparisons with the copy below.
    textMesh->SetColor(ColorRGBA32(1, 2, 3, 4));
    textMesh->SetAnchor(5);
    TypeTree tree;
    BuildStoredTree(tree, *textMesh, "TextMesh");
    TypeTreeIterator root = tree.Root();
    EXPECT_EQ(root.GetNode().m_Version, 3);
    const char* const names[] = {"m_GameObject", "m_Text", "m_OffsetZ", "m_CharacterSize", "m_LineSpacing", "m_Anchor",
        "m_Alignment", "m_TabSize", "m_FontSize", "m_FontStyle", "m_RichText", "m_Font", "m_Color"};
    size_t index = 0;
    // The assertion inside the loop stops before names is read past its end, and the check after
    // the loop catches a tree with too few fields. The first name, m_GameObject, comes from the
    // base class, whose fields are transferred first.
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.Next(), ++index)
    {
        ASSERT_LT(index, std::size(names));
        EXPECT_STREQ(child.Name(), names[index]);
    }
    EXPECT_EQ(index, std::size(names));
    EXPECT_STREQ(FindStoredChild(root, "m_Anchor").Type(), "SInt16");
    EXPECT_STREQ(FindStoredChild(root, "m_Font").Type(), "PPtr<Font>");
    TypeTreeIterator color = FindStoredChild(root, "m_Color");
    EXPECT_STREQ(color.Type(), "ColorRGBA");
    EXPECT_STREQ(FindStoredChild(color, "rgba").Type(), "unsigned int");

    FileReferenceScope references;
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*textMesh);
    TextMesh* copy = Make<TextMesh>();
    EXPECT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *copy).outOfRange);
    EXPECT_EQ(copy->GetColor().ToPacked(), ColorRGBA32(1, 2, 3, 4).ToPacked());
    EXPECT_EQ(copy->GetAnchor(), 5);
    EXPECT_EQ(copy->GetFontInstanceID(), m_Font->GetInstanceID());
    EXPECT_STREQ(copy->GetText().c_str(), "ab");
    // Writing the copy again and comparing the bytes covers the fields that have no check of their
    // own, such as the line spacing and tab size.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*copy), bytes);
}
} // namespace
