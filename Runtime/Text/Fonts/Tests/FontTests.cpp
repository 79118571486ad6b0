// The font asset: its stored form and every older version it converts, the character table's
// lookup on the four-part key with case conversion, the bitmap font's size and style flags, the
// texture fallback and the checks on stored values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/SavedMaterialProperties.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontImpl.h"
#include "Runtime/Text/Fonts/Tests/StoredFont.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Registers the classes before it asks for an object by type record, so a test may call it first.
// The caller owns the result: FontFileTest hands it to Keep, while FontTest destroys it in
// TearDown.
Font* MakeFont()
{
    EnsureAllClassesRegistered();
    return static_cast<Font*>(CreateObjectOfType(Font::GetClassTypeRecord()));
}

// The numbers are sums of powers of two, which a float holds exactly, so tests can compare them
// with EXPECT_EQ. The quad is 8 wide whatever advance is passed, which lets a test tell an advance
// that was stored from one taken from the quad.
StoredCharacterInfo StoredRecord(uint32_t index, float advance)
{
    StoredCharacterInfo record;
    record.index = index;
    record.uv = Rectf(0.25f, 0.5f, 0.125f, 0.0625f);
    record.vert = Rectf(1.0f, -2.0f, 8.0f, -10.0f);
    record.advance = advance;
    return record;
}

// Fonts loaded from files the project's writer makes, through the stored-object manager (so the
// load applies them as a file's objects).
class FontFileTest : public ScratchFileTest
{
protected:
    // The classes are registered and the manager exists before a test body loads or creates
    // anything.
    void SetUp() override
    {
        ScratchFileTest::SetUp();
        EnsureAllClassesRegistered();
        CreateStoredObjectManager();
    }
    // Runs SetUp backwards: the objects go first, while the manager that loaded them still exists,
    // then the manager, then the scratch files.
    void TearDown() override
    {
        for (Object* object : m_Made)
            DestroyObjectInstance(object);
        DestroyStoredObjectManager();
        ScratchFileTest::TearDown();
    }
    // Writes the fixture to a scratch file and loads the object with local ID 1 from it, so a
    // fixture must store its font under that ID. The name becomes part of the path, so two loads
    // in one test use two names. An object of another class is still kept for TearDown, but the
    // cast returns null for it, as for a failed load; callers check with ASSERT_NE.
    Font* LoadBytes(const char* name, const SerializedFileFixture& fixture)
    {
        const std::string path = WriteScratchFile(name, WriteSerializedFile(fixture));
        StoredObjectManager* manager = GetStoredObjectManager();
        Object* loaded = manager->LoadObject(manager->GetInstanceIDForPathAndLocalID(core::string(path.c_str()), 1));
        if (loaded != nullptr)
            m_Made.push_back(loaded);
        return dynamic_cast<Font*>(loaded);
    }
    // Stores the type tree made from the StoredFont beside its bytes. The file thus describes its
    // own, possibly older, layout, and the load has to convert from that layout to the present
    // one.
    Font* Load(const char* name, StoredFont& stored)
    {
        StoredObject object = StoreObject(stored);
        SerializedFileFixture fixture;
        fixture.AddStoredObject(128, object.tree, object.bytes, 1);
        return LoadBytes(name, fixture);
    }
    // Passes ownership to the fixture. Call it once per font, since TearDown destroys each entry
    // of the list. Loaded fonts are entered by LoadBytes and must not be passed here as well.
    Font* Keep(Font* font)
    {
        m_Made.push_back(font);
        return font;
    }
    Texture2D* MakeTexture(int32_t width, int32_t height)
    {
        Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        m_Made.push_back(texture);
        // The texture is already in the list here, so it is destroyed even if its storage could
        // not be made.
        EXPECT_TRUE(texture->CreatePixelStorage(width, height, kTexFormatAlpha8, 0, 1, 1, 0));
        return texture;
    }

    // Objects this fixture owns, both loaded and created by hand. An object entered twice would be
    // destroyed twice.
    std::vector<Object*> m_Made;
};

// Writes a font, loads it and writes the loaded one again. Equal bytes from both writes cover the
// stored fields that the later expectations do not name, such as the font data, the ascent and the
// rendering mode. A new stored field needs a value here that differs from its default, or its loss
// would go unnoticed.
TEST_F(FontFileTest, AVersionFiveFontRoundTripsByteForByteThroughTheWriter)
{
    Font* font = Keep(MakeFont());
    font->SetName("Round");
    font->SetLineSpacing(18.5f);
    font->SetFontSize(16);
    FontImpl& impl = font->GetImpl();
    impl.m_AsciiStartOffset = 32;
    impl.m_Tracking = 1.25f;
    impl.m_CharacterSpacing = 2;
    impl.m_CharacterPadding = 3;
    impl.m_KerningValues[{65, 86}] = -1.5f;
    impl.m_KerningValues[{84, 111}] = -0.75f;
    impl.m_PixelScale = 0.5f;
    impl.m_FontData.push_back('a');
    impl.m_FontData.push_back('b');
    impl.m_FontData.push_back('c');
    impl.m_Ascent = 14.0f;
    impl.m_Descent = -4.0f;
    impl.m_DefaultStyle = 2;
    impl.m_FontNames.push_back(core::string("Family"));
    impl.m_FontRenderingMode = 2;
    impl.AddCharacterRecord(Rectf(0.0f, 0.5f, 0.25f, 0.125f), Rectf(1.0f, 12.0f, 7.0f, -12.0f), 'A', true, 0, 0, 9.0f, 1.0f);

    SerializedFileFixture fixture;
    fixture.AddObject(*font, 1);
    Font* loaded = LoadBytes("round", fixture);
    ASSERT_NE(loaded, nullptr);
    SerializedFileFixture again;
    again.AddObject(*loaded, 1);
    ASSERT_EQ(again.objects.size(), 1u);
    EXPECT_EQ(again.objects[0].data, fixture.objects[0].data);
    EXPECT_EQ(loaded->GetFontSize(), 16);
    EXPECT_EQ(loaded->GetImpl().m_KerningValues.size(), 2u);
    EXPECT_EQ(loaded->GetImpl().m_CharacterRects.size(), 1u);
    // With a start offset of 32, 'A' (65) is looked up as index 33, so the record has to be held
    // under the converted index too. The advance comes back times the tracking: 9 * 1.25 = 11.25.
    EXPECT_EQ(loaded->GetImpl().GetCharacterAdvance('A', 0, 0, nullptr, 1.0f), 9.0f * 1.25f);
}

// Each row stores the same font under another version. Before version 5 the descent is derived as
// ascent minus line spacing, 12 - 16 = -4, and the stored -3 is not used. In version 1 the spacing
// of 16 loads as 17 and the descent follows from the raised value, 12 - 17 = -5, so the spacing
// must be converted first. The size is stored as a float and truncated toward zero: 12.7 gives 12,
// and -2.9 gives -2 where rounding down would give -3.
TEST_F(FontFileTest, OlderVersionsAreConvertedAsTheyLoad)
{
    struct Row
    {
        const char* name;
        int32_t version;
        float fontSize;
        float expectedLineSpacing;
        float expectedDescent;
        int32_t expectedSize;
    };
    // Stored line spacing 16, ascent 12, descent -3.
    const Row rows[] = {
        {"v5", 5, 16.0f, 16.0f, -3.0f, 16},
        {"v5-fractional-size", 5, 12.7f, 16.0f, -3.0f, 12},
        {"v5-negative-fraction", 5, -2.9f, 16.0f, -3.0f, -2},
        {"v4-no-descent", 4, 16.0f, 16.0f, 12.0f - 16.0f, 16},
        {"v2", 2, 16.0f, 16.0f, 12.0f - 16.0f, 16},
        {"v1-short-spacing", 1, 16.0f, 17.0f, 12.0f - 17.0f, 16},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A new StoredFont for each row, so nothing set for one version carries over into the
        // next.
        StoredFont stored;
        stored.version = row.version;
        stored.fontSize = row.fontSize;
        Font* font = Load(row.name, stored);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->GetLineSpacing(), row.expectedLineSpacing);
        EXPECT_EQ(font->GetImpl().m_Descent, row.expectedDescent);
        EXPECT_EQ(font->GetFontSize(), row.expectedSize);
    }
}

TEST_F(FontFileTest, AFirstVersionCharacterRecordTakesItsAdvanceFromTheQuad)
{
    StoredFont stored;
    // The stored advance is 3 and the quad is 8 wide, so an advance of 8 after the load shows that
    // the width was taken and the stored value dropped.
    const StoredCharacterInfo record = StoredRecord(65, 3.0f);
    FirstStoredCharacterInfo old;
    old.index = record.index;
    old.uv = record.uv;
    old.vert = record.vert;
    old.advance = record.advance;
    stored.firstVersionCharacterRects.push_back(old);
    Font* font = Load("character-v1", stored);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->GetImpl().m_CharacterRects.size(), 1u);
    EXPECT_EQ(font->GetImpl().m_CharacterRects[0].advance, 8.0f);
    EXPECT_EQ(font->GetImpl().m_CharacterRects[0].uv.x, 0.25f);
}

// The same stored grid is read twice: through a file with no texture, then field by field into a
// font that is given a texture before its load step runs. Line spacing and kerning are stored in
// units of one cell, so both have to be multiplied by the cell's width in texels once the texture
// is known.
TEST_F(FontFileTest, ALegacyGridBecomesATableScaledByTheTextureWidth)
{
    Texture2D* texture = MakeTexture(256, 128);
    StoredFont stored;
    stored.version = 3;
    stored.lineSpacing = 1.0f;
    stored.asciiStartOffset = 32;
    stored.gridFont = true;
    stored.fontCountX = 16;
    stored.fontCountY = 8;
    // Two pairs name cell 1 ('!'): the last wins. A pair outside the grid is ignored.
    stored.perCharacterKerning.push_back({33, 0.25f});
    stored.perCharacterKerning.push_back({33, 0.5f});
    // The cell is the character minus the start offset: 33 - 32 = 1 for the pairs above, and 500
    // here, past the last of the 16 * 8 = 128 cells.
    stored.perCharacterKerning.push_back({32 + 500, 0.75f});
    SerializedFileFixture fixture;
    StoredObject object = StoreObject(stored);
    fixture.AddStoredObject(128, object.tree, object.bytes, 1);
    Font* font = LoadBytes("grid-v3", fixture);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetImpl().m_PixelScale, 1.0f) << "a grid loaded without its texture";
    EXPECT_EQ(font->GetLineSpacing(), 1.0f);

    // With the texture the grid's cells are 256 / 16 texels.

    StoredFont again = stored;
    Font* withTexture = Keep(MakeFont());
    StoredObject storedAgain = StoreObject(again);
    // Reads the fields without the load step, which leaves room to set the texture before
    // ApplyLoadedState is called below.
    ReadTypeChecked(storedAgain.tree, storedAgain.bytes, *withTexture, 0, GetFieldRenameRegistry(), "Font");
    // Between the read and the load step the scale holds the column count negated, here -16. The
    // sign marks a grid whose real scale is still to be worked out, so code that runs between the
    // two steps must not use it as a scale.
    EXPECT_EQ(withTexture->GetImpl().m_PixelScale, -16.0f);
    withTexture->SetTexture(texture->GetInstanceID());
    withTexture->ApplyLoadedState(3);
    const FontImpl& impl = withTexture->GetImpl();
    // The load step replaces the marker with one over the cell width: 256 texels / 16 columns =
    // 16, so 1 / 16. The line spacing grows by the inverse, 1 * 16 = 16.
    EXPECT_EQ(impl.m_PixelScale, 1.0f / 16.0f);
    EXPECT_EQ(withTexture->GetLineSpacing(), 16.0f);
    ASSERT_EQ(impl.m_CharacterRects.size(), 128u);
    for (const CharacterInfo& record : impl.m_CharacterRects)
    {
        EXPECT_EQ(record.vert.x, 0.0f);
        EXPECT_EQ(record.vert.y, 0.0f);
        EXPECT_EQ(record.vert.width, 16.0f);
        EXPECT_EQ(record.vert.height, -16.0f);
    }
    // Cell 0 has no kerning pair and advances by a full cell. Cell 1 takes the last of its two
    // pairs, 0.5 * 16 = 8.
    EXPECT_EQ(impl.m_CharacterRects[0].advance, 16.0f);
    EXPECT_EQ(impl.m_CharacterRects[1].advance, 0.5f * 16.0f);
    // Cell 17: column 1, row 1.
    const Rectf uv = impl.m_CharacterRects[17].uv;
    EXPECT_EQ(uv.x, 1.0f / 16.0f);
    // Rows count down from the top of the texture while v grows upward, so the lower edge of row 1
    // of 8 is 1 - (1 + 1) / 8 = 0.75.
    EXPECT_EQ(uv.y, 1.0f - 2.0f / 8.0f);
    EXPECT_EQ(uv.width, 1.0f / 16.0f);
    EXPECT_EQ(uv.height, 1.0f / 8.0f);
    // '!' is 33, and less the start offset of 32 it finds record 1, so cell numbers and converted
    // characters have to stay the same numbering.
    EXPECT_EQ(impl.GetCharacterAdvance('!', 0, 0, nullptr, 1.0f), 8.0f);
}

// A refused grid does not fail the load: the font arrives with an empty table, the default scale
// of 0.1 and one log message. The limit holds for each side and not just for the product, as 257
// by 1 is refused with few cells. For 100000 by 100000 the product, 10000000000, does not fit in
// 32 bits, so the sides must be checked before they are multiplied.
TEST_F(FontFileTest, GridsOutsideOneTo256CellsPerSideAreRefused)
{
    struct Row
    {
        const char* name;
        int32_t columns, rows;
    };
    const Row rows[] = {{"no-columns", 0, 8}, {"no-rows", 16, 0}, {"negative", -4, 4}, {"huge", 100000, 100000},
        {"too-wide", 257, 1}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Made anew inside the loop and before the load, so the count of 1 belongs to this row
        // alone.
        LogCapture capture;
        StoredFont stored;
        stored.version = 2;
        stored.gridFont = true;
        stored.fontCountX = row.columns;
        stored.fontCountY = row.rows;
        Font* font = Load(row.name, stored);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(capture.CountContaining("stores a character grid of"), 1u);
        EXPECT_EQ(font->GetImpl().m_CharacterRects.size(), 0u);
        EXPECT_EQ(font->GetImpl().m_PixelScale, 0.1f);
    }
    // The largest grid is accepted.
    StoredFont largest;
    largest.version = 3;
    largest.gridFont = true;
    // 256 columns are the last accepted count, one below the refused 257. Each cell gets a record,
    // hence 256 * 1 = 256 of them.
    largest.fontCountX = 256;
    largest.fontCountY = 1;
    Font* font = Load("largest", largest);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetImpl().m_CharacterRects.size(), 256u);
    EXPECT_EQ(font->GetImpl().m_PixelScale, 1.0f) << "no texture: scale 1";
}

// The texture reference resolves here, but the width is 0, so a cell would be 0 / 4 = 0 texels
// wide and one over that has no finite value. The load step then takes scale 1, as it does without
// a texture: the spacing of 2 stays 2 and each quad is one unit wide.
TEST_F(FontFileTest, AGridOnATextureWithoutWidthKeepsScaleOne)
{
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    m_Made.push_back(texture);
    // The case rests on a new texture having no width, so the test stops here if that changes.
    ASSERT_EQ(texture->GetWidth(), 0);
    StoredFont stored;
    stored.version = 3;
    stored.lineSpacing = 2.0f;
    stored.gridFont = true;
    stored.fontCountX = 4;
    stored.fontCountY = 4;
    Font* font = Keep(MakeFont());
    StoredObject object = StoreObject(stored);
    ReadTypeChecked(object.tree, object.bytes, *font, 0, GetFieldRenameRegistry(), "Font");
    font->SetTexture(texture->GetInstanceID());
    font->ApplyLoadedState(3);
    EXPECT_EQ(font->GetImpl().m_PixelScale, 1.0f);
    EXPECT_EQ(font->GetLineSpacing(), 2.0f);
    ASSERT_EQ(font->GetImpl().m_CharacterRects.size(), 16u);
    EXPECT_EQ(font->GetImpl().m_CharacterRects[3].vert.width, 1.0f);
}

// Negative values become 0 as they load. The padding is the smallest 32-bit integer, which has no
// positive counterpart, so a conversion by negation would overflow. It is written as a difference
// because 2147483648 does not fit in an int. The second load shows that positive values pass
// unchanged.
TEST_F(FontFileTest, NegativeStoredSpacingAndPaddingLoadAsZero)
{
    StoredFont stored;
    stored.characterSpacing = -7;
    stored.characterPadding = -2147483647 - 1;
    Font* font = Load("negative-padding", stored);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetImpl().m_CharacterSpacing, 0);
    EXPECT_EQ(font->GetImpl().m_CharacterPadding, 0);

    stored.characterSpacing = 3;
    stored.characterPadding = 2;
    font = Load("positive-padding", stored);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetImpl().m_CharacterSpacing, 3);
    EXPECT_EQ(font->GetImpl().m_CharacterPadding, 2);
}

// The table of a dynamic font is left out in both directions: records found in a file are dropped
// after the read, and records held in memory are not written. The field itself remains in the
// stream, so the fields after it keep their place.
TEST_F(FontFileTest, ADynamicFontStoresNoCharacterTable)
{
    StoredFont stored;
    stored.convertCase = kFontConvertCaseDynamic;
    stored.characterRects.push_back(StoredRecord(65, 4.0f));
    Font* font = Load("dynamic", stored);
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->GetImpl().IsDynamic());
    EXPECT_EQ(font->GetImpl().m_CharacterRects.size(), 0u) << "read and dropped";

    font->GetImpl().AddCharacterRecord(Rectf(0, 0, 1, 1), Rectf(0, 0, 8, -8), 'B', false, 16, 0, 8.0f, 1.0f);
    ASSERT_EQ(font->GetImpl().m_CharacterRects.size(), 1u);
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*font);
    Font* copy = Keep(MakeFont());
    // Set to a bitmap font's value first, so the dynamic mode seen after the read must have come
    // from the stream.
    copy->GetImpl().m_ConvertCase = 0;
    EXPECT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *copy).outOfRange);
    EXPECT_TRUE(copy->GetImpl().IsDynamic());
    EXPECT_EQ(copy->GetImpl().m_CharacterRects.size(), 0u);
    // A bitmap font of the same table writes its record: 44 bytes more.
    font->GetImpl().m_ConvertCase = 0;
    // The index takes 4 bytes, the two rectangles 16 each, the advance 4 and the flag 1, which
    // makes 41, aligned to 44. A difference of exactly 44 also shows that the record count is
    // written in both cases.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*font).size(), bytes.size() + 44);
}

class FontTest : public ::testing::Test
{
protected:
    void SetUp() override { font = MakeFont(); }
    // The font is not in the list and is destroyed separately, after the objects a test made for
    // it.
    void TearDown() override
    {
        for (Object* object : made)
            DestroyObjectInstance(object);
        DestroyObjectInstance(font);
    }
    /// A bitmap font of size 16 whose table holds the given records in order.
    void UseTable(const std::vector<CharacterInfo>& records)
    {
        // The size is set before the rebuild, because the rebuild gives records of size 0 the size
        // of the font. Records pushed straight into the table are not found until
        // RebuildCharacterLookup has run.
        font->SetFontSize(16);
        FontImpl& impl = font->GetImpl();
        impl.m_CharacterRects.clear();
        for (const CharacterInfo& record : records)
            impl.m_CharacterRects.push_back(record);
        impl.RebuildCharacterLookup();
    }
    // Leaves the size, style and scale at their defaults, which a lookup with size 0, style 0 and
    // scale 1 matches after UseTable. The quad is as wide as the advance, so its width also tells
    // which record was found.
    static CharacterInfo Record(uint32_t index, float advance)
    {
        CharacterInfo record;
        record.index = index;
        record.advance = advance;
        record.vert = Rectf(0.0f, 0.0f, advance, -10.0f);
        return record;
    }

    // Owned by the fixture and made anew for each test. It must not be put in the list below,
    // which would destroy it twice.
    Font* font = nullptr;
    std::vector<Object*> made;
};

// Fixes the stored layout: names, types and order are what older files are matched against. A
// field that is added, moved or retyped fails here, and the change then needs a row and a decision
// on the version number.
TEST_F(FontTest, TheTypeTreeNamesEveryFieldInOrderWithItsTypeAndFlags)
{
    TypeTree tree;
    BuildStoredTree(tree, *font, "Font");
    TypeTreeIterator root = tree.Root();
    EXPECT_EQ(root.GetNode().m_Version, 5);
    struct Row
    {
        const char* name;
        const char* type;
        uint32_t hidden;
    };
    const Row rows[] = {{"m_Name", "string", 0}, {"m_LineSpacing", "float", 0}, {"m_DefaultMaterial", "PPtr<Material>", 0},
        {"m_FontSize", "float", 1}, {"m_Texture", "PPtr<Texture>", 1}, {"m_AsciiStartOffset", "int", 0},
        {"m_Tracking", "float", 0}, {"m_CharacterSpacing", "int", 0}, {"m_CharacterPadding", "int", 0},
        {"m_ConvertCase", "int", 0}, {"m_CharacterRects", "vector", 0}, {"m_KerningValues", "map", 1},
        {"m_PixelScale", "float", 1}, {"m_FontData", "vector", 1}, {"m_Ascent", "float", 1}, {"m_Descent", "float", 1},
        {"m_DefaultStyle", "unsigned int", 1}, {"m_FontNames", "vector", 1}, {"m_FallbackFonts", "vector", 1},
        {"m_FontRenderingMode", "int", 0}};
    size_t index = 0;
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.Next(), ++index)
    {
        // Stops before the table is read past its end if the tree has more fields than rows. The
        // count after the loop catches the opposite case, a field that is gone.
        ASSERT_LT(index, std::size(rows));
        SCOPED_TRACE(rows[index].name);
        EXPECT_STREQ(child.Name(), rows[index].name);
        EXPECT_STREQ(child.Type(), rows[index].type);
        // The lowest flag bit is compared from the second field on, so the 0 in the row of m_Name
        // is not tested.
        if (index > 0)
        {
            EXPECT_EQ(child.GetNode().m_MetaFlag & 1u, rows[index].hidden);
        }
    }
    EXPECT_EQ(index, std::size(rows));

    // A vector's node holds an array node, and the array's "data" child describes one element,
    // which is why the path goes through FirstChild first.
    TypeTreeIterator rects = FindStoredChild(root, "m_CharacterRects").FirstChild();
    TypeTreeIterator record = FindStoredChild(rects, "data");
    ASSERT_FALSE(record.IsNull());
    EXPECT_STREQ(record.Type(), "CharacterInfo");
    EXPECT_EQ(record.GetNode().m_Version, 2);
    // 41 bytes of fields, padded to 44 after the flag.
    EXPECT_EQ(record.GetNode().m_ByteSize, 41);
    EXPECT_NE(FindStoredChild(record, "flipped").GetNode().m_MetaFlag & kTransferMetaAlignBytes, 0u);
    const char* const recordFields[] = {"index", "uv", "vert", "advance", "flipped"};
    size_t field = 0;
    for (TypeTreeIterator child = record.FirstChild(); !child.IsNull(); child = child.Next(), ++field)
    {
        ASSERT_LT(field, std::size(recordFields));
        EXPECT_STREQ(child.Name(), recordFields[field]);
    }
    TypeTreeIterator kerning = FindStoredChild(FindStoredChild(root, "m_KerningValues").FirstChild(), "data");
    ASSERT_FALSE(kerning.IsNull());
    // Two 16-bit characters and a float: 2 + 2 + 4 = 8 bytes, with no padding.
    EXPECT_EQ(kerning.GetNode().m_ByteSize, 8);
    EXPECT_STREQ(FindStoredChild(kerning, "first").Type(), "pair");
    EXPECT_STREQ(FindStoredChild(FindStoredChild(kerning, "first"), "second").Type(), "UInt16");
    TypeTreeIterator data = FindStoredChild(FindStoredChild(root, "m_FontData").FirstChild(), "data");
    EXPECT_STREQ(data.Type(), "char");
}

// The first expectations see the font as it was created, so they must stay above the changes. The
// reference to the implementation stays valid through Reset and shows the restored values.
TEST_F(FontTest, ResetAndTheDefaultsOfANewFont)
{
    const FontImpl& impl = font->GetImpl();
    EXPECT_EQ(font->GetLineSpacing(), 0.1f);
    EXPECT_EQ(font->GetFontSize(), 0);
    EXPECT_EQ(impl.m_Tracking, 1.0f);
    EXPECT_EQ(impl.m_CharacterPadding, 1);
    EXPECT_EQ(impl.m_PixelScale, 0.1f);
    font->GetImpl().m_ConvertCase = 1;
    font->GetImpl().m_AsciiStartOffset = 5;
    font->GetImpl().m_Tracking = 3.0f;
    font->SetLineSpacing(20.0f);
    font->Reset();
    EXPECT_EQ(impl.m_ConvertCase, 0);
    EXPECT_EQ(impl.m_AsciiStartOffset, 0);
    EXPECT_EQ(impl.m_Tracking, 1.0f);
    EXPECT_EQ(font->GetLineSpacing(), 0.1f);
}

// Under upper (1) and lower (2) case conversion the character is cut to its low byte and read as a
// signed char, so 0xE9 becomes 233 - 256 = -23, and a start offset of 10 makes it -33. These wrap
// to large unsigned indices, which tables must use as keys too. With conversion off or a dynamic
// font the full code is kept. The second row gives 97 - 32 = 65 through the offset alone, not
// through case conversion.
TEST_F(FontTest, CaseConversionAndTheStartOffsetFormTheIndex)
{
    struct Row
    {
        int32_t convertCase;
        int32_t offset;
        uint32_t character;
        uint32_t index;
    };
    const Row rows[] = {
        {0, 0, 'a', 'a'},
        {0, 32, 'a', 'a' - 32},
        {1, 0, 'a', 'A'},
        {1, 0, 'A', 'A'},
        {1, 32, 'z', 'Z' - 32},
        {1, 0, 0xE9, static_cast<uint32_t>(-23)},
        {1, 10, 0xE9, static_cast<uint32_t>(-33)},
        // Only the low byte is kept, and 'a' in the low byte of U+0161 converts too.
        {1, 0, 0x161, 'A'},
        {2, 0, 'A', 'a'},
        {2, 0, 'a', 'a'},
        {2, 0, 0x80, static_cast<uint32_t>(-128)},
        {kFontConvertCaseDynamic, 0, 0xE9, 0xE9},
        {0, 0, 0xE9, 0xE9},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.convertCase << " " << row.offset << " " << row.character);
        font->GetImpl().m_ConvertCase = row.convertCase;
        font->GetImpl().m_AsciiStartOffset = row.offset;
        EXPECT_EQ(font->GetImpl().ConvertCharacterIndex(row.character), row.index);
    }
}

TEST_F(FontTest, LookupsFindTheConvertedCharacterOnItsExactKey)
{
    font->GetImpl().m_ConvertCase = 1;
    // The second record has the index that 0xE9 converts to under case conversion; a record with
    // index 0xE9 would not be found.
    UseTable({Record('A', 7.0f), Record(static_cast<uint32_t>(-23), 5.0f)});
    FontImpl& impl = font->GetImpl();
    EXPECT_EQ(impl.GetCharacterAdvance('a', 0, 0, nullptr, 1.0f), 7.0f);
    EXPECT_EQ(impl.GetCharacterAdvance(0xE9, 0, 0, nullptr, 1.0f), 5.0f);
    EXPECT_EQ(impl.GetCharacterAdvance('b', 0, 0, nullptr, 1.0f), 0.0f);
    EXPECT_EQ(impl.GetCharacterAdvance('a', 0, 0, nullptr, 2.0f), 0.0f) << "another scale is another key";
    impl.m_Tracking = 1.5f;
    EXPECT_EQ(impl.GetCharacterAdvance('a', 0, 0, nullptr, 1.0f), 10.5f);
    EXPECT_EQ(impl.GetCharacterAdvanceUnscaled('a', 16, 0), 10.5f);

    // The outputs start with values a miss must not leave behind, so the zeros and the cleared
    // flag show that they are written even when no record is found.
    Rectf vert(9, 9, 9, 9);
    Rectf uv(9, 9, 9, 9);
    bool flipped = true;
    impl.GetCharacterRenderInfo('q', 0, 0, vert, uv, 1.0f, flipped, nullptr);
    EXPECT_EQ(vert, Rectf(0, 0, 0, 0));
    EXPECT_EQ(uv, Rectf(0, 0, 0, 0));
    EXPECT_FALSE(flipped);
    impl.GetCharacterRenderInfo('A', 0, 0, vert, uv, 1.0f, flipped, nullptr);
    // The quad is still 7 wide with a tracking of 1.5: tracking scales the advance and not the
    // geometry.
    EXPECT_EQ(vert, Rectf(0.0f, 0.0f, 7.0f, -10.0f));
}

// Positions 0 to 6 hold the characters 100 to 106, position 7 a record without an index and
// position 8 a second record for 101. The unset one takes its position, 7, as its index. The
// lookup therefore has 8 entries for 9 records, while the table keeps the duplicate.
TEST_F(FontTest, TheFirstRecordOfAKeyWinsAndUnsetIndicesTakeTheirPosition)
{
    std::vector<CharacterInfo> records;
    for (uint32_t i = 0; i < 7; ++i)
        records.push_back(Record(100 + i, 1.0f + float(i)));
    records.push_back(Record(kCharacterIndexUnset, 42.0f));
    records.push_back(Record(101, 99.0f));
    UseTable(records);
    const FontImpl& impl = font->GetImpl();
    EXPECT_EQ(impl.GetCharacterAdvance(7, 0, 0, nullptr, 1.0f), 42.0f);
    EXPECT_EQ(impl.m_CharacterRects[7].index, 7u);
    EXPECT_EQ(impl.m_CharacterRects[7].size, 16) << "size 0 becomes the font's size in the table";
    EXPECT_EQ(impl.GetCharacterAdvance(101, 0, 0, nullptr, 1.0f), 2.0f) << "the later record of the key is not looked up";
    EXPECT_EQ(impl.GetCharacterLookup().size(), 8u);
    for (size_t i = 1; i < impl.GetCharacterLookup().size(); ++i)
        EXPECT_TRUE(CharacterKeyLess()(impl.GetCharacterLookup()[i - 1], impl.GetCharacterLookup()[i]));
    // Adding a record of a key already present keeps the lookup's copy.
    font->GetImpl().AddCharacterRecord(Rectf(), Rectf(), 103, false, 0, 0, 77.0f, 1.0f);
    // Character 103 was made with i = 3, hence an advance of 1 + 3 = 4, and not the 77 just added.
    // The table grows all the same: 9 records and two additions give the 11 expected below.
    EXPECT_EQ(impl.GetCharacterAdvance(103, 0, 0, nullptr, 1.0f), 4.0f);
    font->GetImpl().AddCharacterRecord(Rectf(), Rectf(), 50, false, 0, 0, 77.0f, 1.0f);
    EXPECT_EQ(impl.GetCharacterAdvance(50, 0, 0, nullptr, 1.0f), 77.0f);
    EXPECT_EQ(impl.m_CharacterRects.size(), 11u);
}

// A bitmap font has one size and one style. Another style is flagged but the glyph is still found,
// whereas another size is flagged and finds nothing. Sizes asked for are limited to 500 before
// they are compared, so 800 matches a font of size 500 and misses one of 600.
TEST_F(FontTest, ABitmapFontFlagsTheSizesAndStylesItLacks)
{
    UseTable({Record('A', 7.0f)});
    struct Row
    {
        const char* name;
        int32_t fontSize;
        int32_t size;
        int32_t style;
        float advance;
        int32_t flags;
    };
    const Row rows[] = {
        {"own size", 16, 0, 0, 7.0f, 0},
        {"the size given", 16, 16, 0, 7.0f, 0},
        {"size 20", 16, 20, 0, 0.0f, kFontLookupSizeUnavailable},
        {"bold", 16, 0, 1, 7.0f, kFontLookupStyleUnavailable},
        {"both", 16, 20, 3, 0.0f, kFontLookupSizeUnavailable | kFontLookupStyleUnavailable},
        {"800 limited to a 500 font", 500, 800, 0, 7.0f, 0},
        {"800 limited to 500, a 600 font", 600, 800, 0, 0.0f, kFontLookupSizeUnavailable},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        font->SetFontSize(row.fontSize);
        // The rebuild writes the font's size into the record, so it must go back to 0 here.
        // Otherwise the record would keep the size from the row before and miss once the font size
        // changes.
        font->GetImpl().m_CharacterRects[0].size = 0;
        font->GetImpl().RebuildCharacterLookup();
        int32_t flags = 0;
        EXPECT_EQ(font->GetImpl().GetCharacterAdvance('A', row.size, row.style, &flags, 1.0f), row.advance);
        EXPECT_EQ(flags, row.flags);
        // Cleared again so that the bits checked next come from IsCharacterInTexture and are not
        // left over from the advance lookup.
        flags = 0;
        EXPECT_EQ(font->GetImpl().IsCharacterInTexture('A', row.size, row.style, &flags, 1.0f), row.advance != 0.0f);
        EXPECT_EQ(flags, row.flags);
    }
    // HasCharacter ignores the style and sets no flags.
    font->SetFontSize(16);
    font->GetImpl().m_CharacterRects[0].size = 0;
    font->GetImpl().RebuildCharacterLookup();
    EXPECT_TRUE(font->GetImpl().HasCharacter('A', 0));
    EXPECT_TRUE(font->GetImpl().HasCharacter('A', 16));
    EXPECT_FALSE(font->GetImpl().HasCharacter('A', 20));
    EXPECT_FALSE(font->GetImpl().HasCharacter('B', 0));
}

// Here size and style are part of the key as asked: the record for size 20, style 1 is missed with
// style 0 and also with size 0. The same flags variable passes through all three lookups and is
// still 0, since a dynamic font reports a miss without calling the size or style unavailable.
TEST_F(FontTest, ADynamicFontLooksUpTheSizeAndStyleAsked)
{
    font->SetFontSize(16);
    FontImpl& impl = font->GetImpl();
    impl.m_ConvertCase = kFontConvertCaseDynamic;
    impl.AddCharacterRecord(Rectf(), Rectf(0, 0, 9, -9), 'g', false, 20, 1, 9.0f, 2.0f);
    int32_t flags = 0;
    EXPECT_EQ(impl.GetCharacterAdvance('g', 20, 1, &flags, 2.0f), 9.0f);
    EXPECT_EQ(impl.GetCharacterAdvance('g', 20, 0, &flags, 2.0f), 0.0f);
    EXPECT_EQ(impl.GetCharacterAdvance('g', 0, 1, &flags, 2.0f), 0.0f);
    EXPECT_EQ(flags, 0);
}

// Goes through the fallback in order: neither reference set, a material without the property, a
// material with it, the font's own texture, which wins, and then references that do not resolve.
// Each new object is entered in the list at once, so a failed expectation leaves nothing behind.
TEST_F(FontTest, TheTextureFallsBackOnTheMaterialsMainTexture)
{
    EnsureAllClassesRegistered();
    EXPECT_EQ(font->GetTexture(), 0);
    Material* material = Material::CreateWithoutShader();
    ASSERT_NE(material, nullptr);
    made.push_back(material);
    font->SetMaterial(material->GetInstanceID());
    EXPECT_EQ(font->GetMaterial(), material->GetInstanceID());
    EXPECT_EQ(font->GetTexture(), 0) << "a material without \"_MainTex\"";
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    made.push_back(texture);
    QueltTexEnv entry;
    entry.m_Texture = texture->GetInstanceID();
    material->GetSavedProperties().m_TexEnvs[PropertyNameToId("_MainTex")] = entry;
    EXPECT_EQ(font->GetTexture(), texture->GetInstanceID());
    Texture2D* own = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    made.push_back(own);
    font->SetTexture(own->GetInstanceID());
    EXPECT_EQ(font->GetTexture(), own->GetInstanceID());
    // A reference that resolves to no texture falls back as well.
    font->SetTexture(material->GetInstanceID());
    EXPECT_EQ(font->GetTexture(), texture->GetInstanceID());
    // With no object behind the texture's ID and no material to fall back on, the result is 0 and
    // not the unresolved ID.
    font->SetTexture(123456789);
    font->SetMaterial(0);
    EXPECT_EQ(font->GetTexture(), 0);
}

// The IDs name no objects; the remap works on the numbers alone. The order in which they are seen
// is part of the check. The new ID of the texture is not read back through GetTexture, because
// that returns 0 for a reference that does not resolve.
TEST_F(FontTest, TheRemapVisitsTheMaterialTheTextureAndEveryFallback)
{
    font->SetMaterial(11);
    font->SetTexture(12);
    FontReference first;
    first.m_InstanceID = 13;
    FontReference second;
    second.m_InstanceID = 14;
    font->GetImpl().m_FallbackFonts.push_back(first);
    font->GetImpl().m_FallbackFonts.push_back(second);
    TableRemap remap({{11, 21}, {12, 22}, {13, 23}, {14, 24}});
    PPtrRemapTransfer transfer;
    transfer.Init(kNoTransferOptions, true);
    transfer.SetRemapFunctor(&remap);
    font->TransferReferenceRemap(transfer);
    EXPECT_EQ(remap.m_Seen, (std::vector<int32_t>{11, 12, 13, 14}));
    EXPECT_EQ(font->GetMaterial(), 21);
    EXPECT_EQ(font->GetImpl().m_FallbackFonts[1].m_InstanceID, 24);
}

TEST_F(FontTest, ScaleToLineSpacingUsesTheSizeOverTheSpacing)
{
    font->SetFontSize(16);
    font->SetLineSpacing(20.0f);
    // 10 * 16 / 20 = 8: a larger spacing gives a smaller result.
    EXPECT_EQ(font->GetImpl().ScaleToLineSpacing(10.0f), 8.0f);
}
} // namespace
