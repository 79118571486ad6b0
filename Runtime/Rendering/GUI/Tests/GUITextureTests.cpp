// The GUI texture component: its class entries, the stored form (type tree, a file the writer
// makes loaded and written back, truncated data, a reference to an object of another class and
// the reference remap), the sheet built after loading and its release.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <ftw.h>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Rendering/Core/Tests/GUITextureTestFixture.h"
#include "Runtime/Rendering/GUI/GUIElement.h"
#include "Runtime/Rendering/GUI/GUITexture.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Every node under `node`, one line each: depth in spaces, type and name.
void DescribeGUITextureTree(TypeTreeIterator node, int depth, std::vector<std::string>& lines)
{
    // Depth-first, each node's line before its children's. The starting node itself gets no line,
    // so a caller that cares about the root's type must check it separately.
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
    {
        lines.push_back(std::string(size_t(depth), ' ') + child.Type() + " " + child.Name());
        DescribeGUITextureTree(child, depth + 1, lines);
    }
}

// Objects have two owners here: those the tests make go into the fixture's m_Objects, those loaded
// from files into m_Loaded. An object put into neither must be destroyed by the test itself.
class GUITextureComponentTest : public GUITextureTestFixture
{
protected:
    void SetUp() override
    {
        GUITextureTestFixture::SetUp();
        // mkdtemp writes the chosen name over the X's in place, so this has to be a writable array
        // and not a pointer to a literal.
        char folder[] = "/tmp/quelt-guitexture-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
    }
    void TearDown() override
    {
        for (Object* object : m_Loaded)
            DestroyObjectInstance(object);
        m_Loaded.clear();
        GUITextureTestFixture::TearDown();
        // FTW_DEPTH visits a folder's contents before the folder, so it is empty when std::remove
        // reaches it. FTW_PHYS keeps the walk from following symbolic links. A non-zero result
        // from the callback ends the walk.
        nftw(m_Folder.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); },
            16, FTW_DEPTH | FTW_PHYS);
    }

    GUITexture& MakeGUITexture()
    {
        Object* object = CreateObjectOfType(GUITexture::GetClassTypeRecord());
        // EXPECT and not ASSERT, because a fatal assertion can only return from a function whose
        // result is void.
        EXPECT_NE(object, nullptr);
        ResetAndApplyObject(*object);
        m_Objects.push_back(object);
        return static_cast<GUITexture&>(*object);
    }

    /// Writes the fixture to a new file of the scratch folder and loads its object at `pathID`.
    Object* LoadFromFile(const SerializedFileFixture& fixture, int64_t pathID = 1)
    {
        // The counter gives each load its own path. The manager is asked for an instance ID by
        // path and local ID, so a reused name would ask for the earlier file's object again.
        const std::string path = m_Folder + "/guitexture-" + std::to_string(++m_FileCount) + ".assets";
        const std::vector<uint8_t> bytes = WriteSerializedFile(fixture);
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // whole file is on disk before the manager opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        StoredObjectManager* manager = GetStoredObjectManager();
        Object* object = manager->LoadObject(manager->GetInstanceIDForPathAndLocalID(core::string(path.c_str()), pathID));
        // Only the object asked for is recorded. Objects that come in through its references must
        // be added to m_Loaded by the test that resolves them.
        if (object != nullptr)
            m_Loaded.push_back(object);
        return object;
    }

    std::vector<Object*> m_Loaded;
    std::string m_Folder;
    int m_FileCount = 0;
};

// A file of the GUI texture at path ID 1 and the object its texture reference names at path ID 2.
SerializedFileFixture GUITextureFileFixture(GUITexture& gui, Object& referenced)
{
    SerializedFileFixture fixture;
    // The path ID given to the reference must be the one the referenced object is added under
    // below, or the stored reference would name no object of this file.
    fixture.MapReference(referenced.GetInstanceID(), 0, 2);
    fixture.AddObject(gui, 1);
    fixture.AddObject(referenced, 2);
    return fixture;
}

// A stored GUI texture with every field away from its default, referring to `texture` at path ID 2.
void SetEveryStoredGUITextureField(GUITexture& gui, int32_t textureID)
{
    // Set by instance ID and not by texture pointer, so that a test can also store a null
    // reference or one to an object that is no texture.
    gui.SetTextureID(textureID);
    // The fractions here and in the inset are sums of powers of two, exact in a float, so tests
    // may compare them with plain equality after a load.
    gui.SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    gui.SetPixelInset(Rectf(-8.0f, 4.5f, 32.0f, -16.0f));
    // The order is left, right, top, bottom: after a load the top border reads 3 and the bottom
    // one -4. The negative value shows that borders are stored unclamped.
    gui.SetBorders(1, 2, 3, -4);
}

// The _MainTex_ST vector of the GUI texture's sheet; false without a sheet or the vector.
bool GUITextureMainTexScaleOffset(const GUITexture& gui, Vector4f& st)
{
    const ShaderParameterSheet* sheet = gui.GetPropertySheet();
    // A missing sheet takes the same -1 that the code treats as a missing vector, so one test
    // below covers both.
    const int32_t index = sheet != nullptr ? sheet->Find(kShaderParamVector, PropertyNameToId("_MainTex_ST")) : -1;
    if (index < 0)
        return false;
    st = Vector4f(reinterpret_cast<const float*>(sheet->GetValueData(index)));
    return true;
}
} // namespace

TEST_F(GUITextureComponentTest, TheClassesAreRegisteredUnderTheirIDsWithTheElementAsBase)
{
    const TypeRecord* element = FindTypeByPersistentID(133);
    const TypeRecord* texture = FindTypeByPersistentID(131);
    ASSERT_NE(element, nullptr);
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->className, "GUITexture");
    EXPECT_EQ(texture, GUITexture::GetClassTypeRecord());
    EXPECT_EQ(texture->base, element);
    EXPECT_EQ(element, GUIElement::GetClassTypeRecord());
    EXPECT_STREQ(element->className, "GUIElement");
    EXPECT_EQ(element->base, FindTypeByPersistentID(8));
    // The element class can be looked up by its ID but not made; it serves as a base for the
    // classes that can.
    EXPECT_TRUE(IsCreatableType(texture));
    EXPECT_FALSE(IsCreatableType(element));
    EXPECT_TRUE(texture->IsDerivedFrom(*element));
}

TEST_F(GUITextureComponentTest, ANewComponentHoldsTheDefaultsAndTheTextureLimitInForce)
{
    Texture::SetMasterTextureLimit(2, false);
    // The limit is process-wide, so it is raised only around the creation and put back before the
    // checks. Reading 2 below, with the limit at 0 again, shows that the component keeps the value
    // it saw when it was made.
    GUITexture& gui = MakeGUITexture();
    Texture::SetMasterTextureLimit(0, false);
    EXPECT_EQ(gui.GetTextureMipSkip(), 2);
    EXPECT_EQ(gui.GetTextureID(), 0);
    EXPECT_EQ(gui.GetTexture(), nullptr);
    EXPECT_EQ(gui.GetPropertySheet(), nullptr);
    const ColorRGBAf color = gui.GetColor();
    EXPECT_EQ(color.r, 0.5f);
    EXPECT_EQ(color.a, 0.5f);
    EXPECT_EQ(gui.GetPixelInset().width, 0.0f);
    // The bitwise OR is zero only if all four borders are zero.
    EXPECT_EQ(gui.GetLeftBorder() | gui.GetRightBorder() | gui.GetTopBorder() | gui.GetBottomBorder(), 0);
    EXPECT_TRUE(gui.GetEnabled()) << "made switched on, as every behaviour";
}

TEST_F(GUITextureComponentTest, TheTypeTreeListsTheFieldsAfterTheBehaviourInOrder)
{
    GUITexture& gui = MakeGUITexture();
    TypeTree tree;
    BuildCurrentTypeTree(gui, tree);
    EXPECT_STREQ(tree.Root().Type(), "GUITexture");
    std::vector<std::string> lines;
    // The root's children start at depth 0, so the component's own fields have no indent and the
    // parts of a reference, colour or rectangle have one space.
    DescribeGUITextureTree(tree.Root(), 0, lines);
    const std::vector<std::string> expected = {
        "PPtr<GameObject> m_GameObject",
        " int m_FileID",
        " SInt64 m_PathID",
        "UInt8 m_Enabled",
        "PPtr<Texture> m_Texture",
        " int m_FileID",
        " SInt64 m_PathID",
        "ColorRGBA m_Color",
        " float r",
        " float g",
        " float b",
        " float a",
        "Rectf m_PixelInset",
        " float x",
        " float y",
        " float width",
        " float height",
        "int m_LeftBorder",
        "int m_RightBorder",
        "int m_TopBorder",
        "int m_BottomBorder",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(GUITextureComponentTest, AFileTheWriterMadeLoadsWithItsTextureAndWritesBackTheSameBytes)
{
    Texture2D& texture = MakeTexture(16, 8);
    GUITexture& original = MakeGUITexture();
    SetEveryStoredGUITextureField(original, texture.GetInstanceID());
    // Serialized twice from the same fixture: once here for the later byte comparison and once
    // inside LoadFromFile.
    const SerializedFileFixture fixture = GUITextureFileFixture(original, texture);
    const std::vector<uint8_t> written = WriteSerializedFile(fixture);

    Object* object = LoadFromFile(fixture);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->GetTypeRecord(), GUITexture::GetClassTypeRecord());
    GUITexture& loaded = static_cast<GUITexture&>(*object);
    EXPECT_NE(&loaded, &original);
    Texture* loadedTexture = loaded.GetTexture();
    ASSERT_NE(loadedTexture, nullptr);
    // The texture was loaded from the file as a second object, distinct from the one in memory,
    // and LoadFromFile recorded only the GUI texture. Without this line nothing here would destroy
    // it.
    m_Loaded.push_back(loadedTexture);
    EXPECT_NE(loadedTexture, &texture);
    EXPECT_EQ(loadedTexture->GetWidth(), 16);
    EXPECT_EQ(loaded.GetColor().b, 0.75f);
    EXPECT_EQ(loaded.GetPixelInset().x, -8.0f);
    EXPECT_EQ(loaded.GetPixelInset().height, -16.0f);
    EXPECT_EQ(loaded.GetTopBorder(), 3);
    EXPECT_EQ(loaded.GetBottomBorder(), -4);

    // The load hook built the sheet: the GUI texture shader's defaults with the texture bound.
    const ShaderParameterSheet* sheet = loaded.GetPropertySheet();
    ASSERT_NE(sheet, nullptr);
    // A count of one means that the component is the sheet's only holder.
    EXPECT_EQ(sheet->GetRefCount(), 1);
    EXPECT_EQ(sheet->GetLabel(), loaded.GetMemoryLabel());
    const uint32_t entry = sheet->FindTextureEntry(PropertyNameToId("_MainTex"));
    // A missing texture entry is ~0u, unlike the negative index that Find gives for a missing
    // vector.
    ASSERT_NE(entry, ~0u);
    EXPECT_EQ(sheet->GetTextureEntryAt(entry).textureID, loadedTexture->GetTextureID());

    // The loaded pair has other instance IDs than the originals, but the fixture maps the
    // reference to path ID 2 again, so the bytes can be equal.
    EXPECT_EQ(WriteSerializedFile(GUITextureFileFixture(loaded, *loadedTexture)), written);
}

TEST_F(GUITextureComponentTest, TheReferenceRemapVisitsTheTextureAfterTheGameObjectAndWritesItBackWhenAsked)
{
    for (const bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack ? "write-back" : "visit");
        GUITexture& gui = MakeGUITexture();
        gui.SetTextureID(-40);
        // The table sends -40 to -140. The functor is called in both modes; only with write-back
        // does its answer reach the field.
        TableRemap remap(std::map<int32_t, int32_t> {{-40, -140}});
        PPtrRemapTransfer transfer;
        transfer.Init(kNoTransferOptions, writeBack);
        transfer.SetRemapFunctor(&remap);
        gui.TransferReferenceRemap(transfer);
        // The leading 0 is the empty game object reference: null references are visited too, and
        // in field order.
        EXPECT_EQ(remap.m_Seen, (std::vector<int32_t> {0, -40}));
        EXPECT_EQ(gui.GetTextureID(), writeBack ? -140 : -40);
    }
}

TEST_F(GUITextureComponentTest, TruncatedStoredDataIsRefusedWithAMessage)
{
    GUITexture& source = MakeGUITexture();
    SetEveryStoredGUITextureField(source, 0);
    const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(source);
    // By the type tree's field list, the game object reference takes 4 + 8 bytes and the enabled
    // flag 1, so a cut at 13 falls right after the flag. The last length lacks a single byte.
    for (size_t length : {size_t(0), size_t(13), size_t(20), stored.size() / 2, stored.size() - 1})
    {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> cut(stored.begin(), stored.begin() + long(length));
        // A new component for each length, so that fields filled by one partial read can't affect
        // the next.
        GUITexture& copy = MakeGUITexture();
        EXPECT_TRUE(ReadStoredBytes<BinaryStreamReadTransfer>(cut, copy).outOfRange);
    }

    // Through the loader: the file's object is shorter than its class's layout.
    SerializedFileFixture fixture;
    const size_t index = fixture.AddObject(source, 1);
    // The last two fields are four-byte integers, so losing 6 bytes removes the whole bottom
    // border and half of the top one.
    fixture.objects[index].data.resize(fixture.objects[index].data.size() - 6);
    // Without type trees in the file, the stored object has to be read by the class's own layout,
    // which is where the mismatch shows.
    fixture.typeTrees = false;
    LogCapture log;
    LoadFromFile(fixture);
    EXPECT_TRUE(log.Contains("Mismatched serialization in the builtin class 'GUITexture'"));
}

TEST_F(GUITextureComponentTest, AStoredReferenceToAnObjectOfAnotherClassIsNeverTakenForATexture)
{
    Shader* shader = BuiltinShader("Internal-GUITexture.shader");
    ASSERT_NE(shader, nullptr);
    Material& notATexture = MakeMaterial(*shader);
    GUITexture& original = MakeGUITexture();
    SetEveryStoredGUITextureField(original, notATexture.GetInstanceID());
    const SerializedFileFixture fixture = GUITextureFileFixture(original, notATexture);
    const std::vector<uint8_t> written = WriteSerializedFile(fixture);

    // The capture must exist before the load, since the message is logged while the object is
    // being loaded.
    LogCapture log;
    Object* object = LoadFromFile(fixture);
    ASSERT_NE(object, nullptr);
    GUITexture& loaded = static_cast<GUITexture&>(*object);
    EXPECT_TRUE(log.Contains("GUITexture: the texture reference names a Material, not a texture; nothing is drawn."));
    EXPECT_EQ(loaded.GetTexture(), nullptr);
    EXPECT_EQ(loaded.GetPropertySheet(), nullptr);
    // Asking for the base Object class accepts what the reference really names. It proves that the
    // material was loaded and the ID kept, and it gives the pointer needed to destroy it.
    Object* material = ResolveReferenceOfClass(loaded.GetTextureID(), Object::GetClassTypeRecord());
    ASSERT_NE(material, nullptr);
    m_Loaded.push_back(material);

    // The reference is kept as stored, so nothing is lost when the object is written again.
    EXPECT_EQ(WriteSerializedFile(GUITextureFileFixture(loaded, *material)), written);
}

TEST_F(GUITextureComponentTest, ARefreshReplacesTheSheetAndDestructionReleasesItOnce)
{
    Texture2D& texture = MakeTexture(16, 8);
    // Made directly and not through MakeGUITexture: the test destroys this component itself, and
    // an entry left in m_Objects would point to a dead object at tear-down.
    GUITexture* gui = static_cast<GUITexture*>(CreateObjectOfType(GUITexture::GetClassTypeRecord()));
    ASSERT_NE(gui, nullptr);
    ResetAndApplyObject(*gui);

    // Without a texture nothing is built.
    gui->RefreshPropertySheet();
    EXPECT_EQ(gui->GetPropertySheet(), nullptr);

    gui->SetTextureID(texture.GetInstanceID());
    gui->RefreshPropertySheet();
    ShaderParameterSheet* first = gui->GetPropertySheet();
    ASSERT_NE(first, nullptr);
    // The extra reference keeps the first sheet alive after its replacement. Its count can then
    // still be read, and its address can't be reused for the second sheet, which would defeat the
    // pointer comparison. The count goes from 2 to 1 when the component lets go.
    first->AddRef();
    gui->RefreshPropertySheet();
    ShaderParameterSheet* second = gui->GetPropertySheet();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(first->GetRefCount(), 1);
    ReleaseSharedParameterSheet(first);

    // A texture reference that stops resolving keeps the sheet already built.
    gui->SetTextureID(0);
    gui->RefreshPropertySheet();
    EXPECT_EQ(gui->GetPropertySheet(), second);

    // With the test's reference the count is 2, and the component's destruction must bring it to
    // exactly 1. A second release would drop the test's own reference.
    second->AddRef();
    DestroyObjectInstance(gui);
    EXPECT_EQ(second->GetRefCount(), 1);
    ReleaseSharedParameterSheet(second);
}

TEST_F(GUITextureComponentTest, ATextureStoredPaddedIsScaledToItsUsedPart)
{
    struct Case
    {
        const char* name;
        int32_t width, height;
        int32_t npotSupport;
        float scaleX, scaleY;
    };
    // The scale is the used size over the stored size, the next power of two: 12 / 16 and 6 / 8
    // give 0.75, 5 / 8 gives 0.625. With full support for other sizes nothing is padded and the
    // scale stays 1.
    const Case cases[] = {
        {"a power-of-two texture", 16, 8, 0, 1.0f, 1.0f},
        {"a texture padded to 16 x 8", 12, 6, 0, 0.75f, 0.75f},
        {"one side padded", 16, 5, 0, 1.0f, 0.625f},
        {"a device that samples any size", 12, 6, 2, 1.0f, 1.0f},
    };
    GpuCapabilities& caps = GetGpuCapabilities();
    const int32_t savedSupport = caps.npotSupport;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set before the texture is made and the sheet is built, so that both steps see the case's
        // capability. The structure is shared by the process, hence the restore after the loop.
        caps.npotSupport = c.npotSupport;
        Texture2D& texture = MakeTexture(c.width, c.height);
        GUITexture& gui = MakeGUITexture();
        gui.SetTextureID(texture.GetInstanceID());
        gui.RefreshPropertySheet();
        Vector4f st;
        ASSERT_TRUE(GUITextureMainTexScaleOffset(gui, st));
        EXPECT_FLOAT_EQ(st.x, c.scaleX);
        EXPECT_FLOAT_EQ(st.y, c.scaleY);
        // No offset: the used part begins at the texture's origin.
        EXPECT_EQ(st.z, 0.0f);
        EXPECT_EQ(st.w, 0.0f);
    }
    caps.npotSupport = savedSupport;
}

// The mip limit is a script's value: a level past every texel of the padding covers all of it, and
// a negative limit skips nothing.
TEST_F(GUITextureComponentTest, APaddedTextureWithMipsIsScaledAtTheLevelTheLimitSkipsTo)
{
    struct Case
    {
        int32_t limit;
        float scale;
    };
    // Both sizes are halved once per skipped level and never fall below 1. From 12 of 16, level 2
    // gives 3 / 4, level 3 gives 1 / 2 and level 5 gives 1 / 1. Limits of 32 and more matter
    // because shifting a 32-bit integer that far is undefined in C++.
    const Case cases[] = {{0, 0.75f}, {2, 0.75f}, {3, 0.5f}, {5, 1.0f}, {33, 1.0f}, {INT32_MAX, 1.0f}, {-1, 0.75f}};
    GpuCapabilities& caps = GetGpuCapabilities();
    const int32_t savedSupport = caps.npotSupport;
    caps.npotSupport = 0;
    Texture2D* mipped = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    m_Objects.insert(m_Objects.begin(), mipped);
    ASSERT_TRUE(mipped->CreatePixelStorage(12, 12, 4, 0x1, 1, -1, 0));
    mipped->Apply(false, false);
    // Asked for 12, stored as 16: this confirms that the texture really is padded before the
    // scales are checked.
    ASSERT_EQ(mipped->GetPixelDataWidth(), 16);
    GUITexture& gui = MakeGUITexture();
    gui.SetTextureID(mipped->GetInstanceID());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit);
        Texture::SetMasterTextureLimit(c.limit, false);
        // One component serves all cases, so each refresh has to take up the limit in force at
        // that moment and not the one seen earlier.
        gui.RefreshPropertySheet();
        Texture::SetMasterTextureLimit(0, false);
        Vector4f st;
        ASSERT_TRUE(GUITextureMainTexScaleOffset(gui, st));
        EXPECT_FLOAT_EQ(st.x, c.scale);
        EXPECT_FLOAT_EQ(st.y, c.scale);
    }
    caps.npotSupport = savedSupport;
}

// A texture given by script brings its size, and the mip limit only matters for one with mips.
TEST_F(GUITextureComponentTest, SettingATextureRecordsItsSizeAndTheMipLimitOnlyForATextureWithMips)
{
    Texture2D& plain = MakeTexture(16, 8);
    Texture2D* mipped = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    m_Objects.insert(m_Objects.begin(), mipped);
    ASSERT_TRUE(mipped->CreatePixelStorage(32, 4, 4, 0x1, 1, -1, 0));
    mipped->Apply(false, false);
    ASSERT_TRUE(mipped->HasMipMap());
    GUITexture& gui = MakeGUITexture();

    // The limit stays at 1 across both assignments below, so the different skips, 0 and then 1,
    // come from the textures alone.
    Texture::SetMasterTextureLimit(1, false);
    // Unlike SetTextureID, which the other tests follow with an explicit refresh, this call also
    // records the size and rebuilds the sheet.
    gui.SetTexture(&plain);
    EXPECT_EQ(gui.GetTextureID(), plain.GetInstanceID());
    EXPECT_EQ(gui.GetTextureWidth(), 16);
    EXPECT_EQ(gui.GetTextureHeight(), 8);
    EXPECT_EQ(gui.GetTextureMipSkip(), 0);
    // The sheet is rebuilt for the new texture.
    const ShaderParameterSheet* sheet = gui.GetPropertySheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetTextureEntryAt(sheet->FindTextureEntry(PropertyNameToId("_MainTex"))).textureID, plain.GetTextureID());

    gui.SetTexture(mipped);
    EXPECT_EQ(gui.GetTextureWidth(), 32);
    EXPECT_EQ(gui.GetTextureHeight(), 4);
    EXPECT_EQ(gui.GetTextureMipSkip(), 1);

    gui.SetTexture(nullptr);
    Texture::SetMasterTextureLimit(0, false);
    EXPECT_EQ(gui.GetTextureID(), 0);
    EXPECT_EQ(gui.GetTexture(), nullptr);
    EXPECT_EQ(gui.GetTextureWidth(), 0);
}
