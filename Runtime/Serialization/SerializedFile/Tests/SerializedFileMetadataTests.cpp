// The metadata rules of serialized files: refused build targets and engine versions, bounded
// counts and texts, indices checked against their tables, the class repair of old versions, script
// references read from old objects' data, and the move of obsolete classes to their successors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/SerializedFile/Tests/OpenedFileFixture.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Persistent type IDs: the fixtures write them into type and object records, and the tests compare
// them with TypeRecord::persistentTypeID after loading.
constexpr int32_t kMetadataGameObjectID = 1;
constexpr int32_t kMetadataTransformID = 4;
constexpr int32_t kMetadataMonoBehaviourID = 114;
constexpr int32_t kMetadataTerrainID = 218;
// Compared with the whole captured log of a refused file, so it has to match the logged text
// exactly.
constexpr const char* kMetadataScriptFailure = "Script extraction failure";

// Overwrites four bytes in the chosen byte order, independent of the host's own: 0x7FFFFFFF
// becomes 7F FF FF FF big-endian and FF FF FF 7F little-endian. The vector is not grown, so the
// caller must pass an offset with at least four bytes from it to the end.
void PutMetadataWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value, bool bigEndian)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(bigEndian ? value >> (24 - 8 * i) : value >> (8 * i));
}

// Follows the object's type index into the type table, so it gives the class after any repair or
// move done while loading, not the stored one. An entry without a class gives -1.
int32_t MetadataClassOf(const SerializedFile& file, size_t object)
{
    const SerializedTypeEntry& entry = file.GetTypes()[file.GetObjects()[object].typeIndex];
    return entry.type != nullptr ? entry.type->persistentTypeID : -1;
}

// A version 17 fixture with one GameObject.
SerializedFileFixture OneObjectMetadataFixture(uint32_t version = 17)
{
    SerializedFileFixture fixture;
    fixture.version = version;
    fixture.types = {FixtureTypeOf(kMetadataGameObjectID)};
    // From version 16 on an object names its type record by index, here 0; before that it stores
    // the record's key, here the class ID 1. Tests that build their own objects for several
    // versions have to make the same choice.
    fixture.objects = {FixtureObjectOf(1, version >= 16 ? 0 : kMetadataGameObjectID, kMetadataGameObjectID)};
    return fixture;
}

using SerializedFileMetadata = OpenedFileTest;

// Opens the same one-object file once per target platform. A target outside the accepted set must
// refuse the file with one message that names the stored number; an accepted one must log nothing
// and be reported unchanged.
TEST_F(SerializedFileMetadata, OnlyThePlayersBuildTargetsAreLoaded)
{
    struct Row
    {
        int32_t platform;
        bool accepted;
    };
    // The refused numbers include the neighbours of accepted ones, such as 1 below 2, 26 between
    // 25 and 27, and 28 above 27, so a simple range check would not pass.
    const Row rows[] = {{2, true}, {3, true}, {4, true}, {5, true}, {17, true}, {19, true}, {21, true}, {24, true},
        {25, true}, {27, true}, {13, false}, {0, false}, {-2, false}, {1, false}, {26, false}, {28, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.platform);
        SerializedFileFixture fixture = OneObjectMetadataFixture();
        fixture.targetPlatform = row.platform;
        SerializedFile& file = NewFile();
        LogCapture capture;
        EXPECT_EQ(OpenFixture(file, fixture), row.accepted ? kSerializedFileOpened : kSerializedFileInvalid);
        if (row.accepted)
        {
            EXPECT_TRUE(capture.Empty());
            EXPECT_EQ(file.GetTargetPlatform(), row.platform);
        }
        else
        {
            // The log must hold exactly this one message, including its trailing line feed, so an
            // additional message fails the test as well.
            EXPECT_EQ(capture.Messages(),
                std::vector<std::string>{"The file can not be loaded because it was created for another build target "
                                         "that is not compatible with this platform.\nPlease make sure to build "
                                         "AssetBundles using the build target platform that it is used by.\nFile's "
                                         "Build target is: "
                    + std::to_string(row.platform) + "\n"});
        }
    }
    // Before version 8 no target is stored, and none is checked.
    SerializedFile& old = NewFile();
    // With no target stored the file reports -2, the same number that is refused when a version 17
    // file stores it in the table above.
    EXPECT_EQ(OpenFixture(old, OneObjectMetadataFixture(7)), kSerializedFileOpened);
    EXPECT_EQ(old.GetTargetPlatform(), -2);
}

// The engine version matters only when the objects have to be read without stored type trees.
// Stored trees, an empty object table or the built-in resources option each lift the check, and
// every other row varies just the version text.
TEST_F(SerializedFileMetadata, AFileWithoutTypeTreesMustCarryThisEngineVersion)
{
    struct Row
    {
        const char* name;
        const char* engineVersion;
        bool typeTrees;
        bool withObject;
        uint32_t options;
        bool accepted;
    };
    // Once the text has a line feed, the part before it no longer decides: "anything" followed by
    // a line feed and 2 opens, while the matching version followed by 3 does not. The part after
    // it must be exactly "2", so "22" is refused too.
    const Row rows[] = {
        {"the engine's version", "2017.2.0r3", false, true, 0, true},
        {"a line feed and 2", "2017.2.0r3\n2", false, true, 0, true},
        {"only the text after the line feed counts", "anything\n2", false, true, 0, true},
        {"a line feed and 3", "2017.2.0r3\n3", false, true, 0, false},
        {"a line feed and more after 2", "2017.2.0r3\n22", false, true, 0, false},
        {"another version", "2017.1.0f1", false, true, 0, false},
        {"an empty version", "", false, true, 0, false},
        {"with type trees any version", "5.6.0", true, true, 0, true},
        {"no objects", "5.6.0", false, false, 0, true},
        {"a built-in resource file", "5.6.0", false, true, SerializedFile::kBuiltinResourcesOption, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SerializedFileFixture fixture = OneObjectMetadataFixture();
        fixture.engineVersion = row.engineVersion;
        fixture.typeTrees = row.typeTrees;
        if (!row.withObject)
            fixture.objects.clear();
        SerializedFile& file = NewFile();
        LogCapture capture;
        ASSERT_EQ(OpenFixture(file, fixture, row.options), row.accepted ? kSerializedFileOpened : kSerializedFileInvalid);
        // Checked for refused files as well: the tree flag must already have been read when the
        // version is turned down.
        EXPECT_EQ(file.HasTypeTrees(), row.typeTrees);
        if (row.accepted)
        {
            EXPECT_TRUE(capture.Empty());
        }
        else
        {
            // The message repeats the stored version text whole, including a line feed and
            // whatever comes after it.
            EXPECT_EQ(capture.Messages(),
                std::vector<std::string>{"Invalid serialized file version. File: \"" + m_LastPath
                    + "\". Expected version: 2017.2.0r3. Actual version: " + row.engineVersion + "."});
        }
    }
}

// Overwrites one word of a valid metadata block, so that each refusal can be put down to that one
// field. Negative counts have to be caught as well as counts that are merely too large, and in
// both byte orders.
TEST_F(SerializedFileMetadata, CountsTextsAndTheBlocksEndAreBoundedByTheBlock)
{
    // An empty version 17 file: the engine version text (11 bytes), the target, the tree flag, then
    // the type, object, script type and external counts at 16, 20, 24 and 28 and the user text at 32.
    struct Row
    {
        const char* name;
        size_t offset;
        uint32_t value;
        bool bigEndian;
    };
    // Of the 33 bytes, 13 remain after the type count, 9 after the object count, 5 after the
    // script type count and 1 after the external count. Small counts are therefore enough to ask
    // for too much: a version 17 type record takes 23 bytes before its tree, so two of them cannot
    // fit in 13.
    const Row rows[] = {
        {"a negative type count", 16, 0xFFFFFFFFu, false},
        {"a type count the block cannot hold", 16, 0x7FFFFFFF, false},
        {"a type count the block cannot hold, big-endian", 16, 2, true},
        {"a negative object count", 20, 0xFFFFFFFFu, false},
        {"an object count the block cannot hold", 20, 1000000, false},
        {"a negative script type count", 24, 0x80000000u, false},
        {"a script type count the block cannot hold", 24, 1, false},
        {"a negative external count", 28, 0xFFFFFFFFu, true},
        {"an external count the block cannot hold", 28, 0x7FFFFFFF, false},
        {"an external count of one with its path cut off", 28, 1, false},
        {"an engine version without its end", 0, 0x41414141, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SerializedFileFixture fixture;
        fixture.bigEndian = row.bigEndian;
        SerializedFileLayout layout;
        std::vector<uint8_t> bytes = WriteSerializedFile(fixture, layout);
        // The offsets in the table hold only for this exact layout; if the writer's default
        // fixture changes size, the test stops here instead of overwriting the wrong fields.
        ASSERT_EQ(layout.metadataSize, 33u);
        // Offset 0 stands for the whole block. Replacing just the first four letters would leave
        // the NUL at byte 10, and the text would still end there.
        if (row.offset == 0)
            std::memset(bytes.data() + layout.metadataOffset, 'A', layout.metadataSize);
        else
            PutMetadataWord(bytes, layout.metadataOffset + row.offset, row.value, row.bigEndian);
        SerializedFile& file = NewFile();
        EXPECT_EQ(OpenBytes(file, bytes), kSerializedFileInvalid);
    }
}

// The metadata must be used up exactly: reading its last text has to stop at the size given in the
// header, with no byte left over and none missing.
TEST_F(SerializedFileMetadata, TheLastTextAndTheLastByteMustEndTheBlock)
{
    struct Row
    {
        const char* name;
        int32_t sizeChange;
        bool cutNul;
        int32_t expected;
    };
    const Row rows[] = {
        {"as written", 0, false, kSerializedFileOpened},
        {"one byte more", 1, false, kSerializedFileInvalid},
        {"one byte less", -1, false, kSerializedFileInvalid},
        {"the user text meets the end before its NUL", 0, true, kSerializedFileInvalid},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SerializedFileFixture fixture = OneObjectMetadataFixture();
        fixture.userInformation = "notes";
        SerializedFileLayout layout;
        std::vector<uint8_t> bytes = WriteSerializedFile(fixture, layout);
        // The header takes 20 bytes. A gap between the metadata and the data is needed so that a
        // block one byte larger still ends before the data, and the refusal comes from the
        // leftover byte rather than from an overlap.
        ASSERT_LT(20 + layout.metadataSize, layout.dataOffset);
        // The metadata size is the first word of the header and is written big-endian here,
        // although the fixture's metadata is little-endian.
        PutMetadataWord(bytes, 0, static_cast<uint32_t>(layout.metadataSize + row.sizeChange), true);
        // The block's last byte is the NUL of "notes". With an 's' in its place the text runs on
        // to the end of the block without ever being closed.
        if (row.cutNul)
            bytes[layout.metadataOffset + layout.metadataSize - 1] = 's';
        SerializedFile& file = NewFile();
        EXPECT_EQ(OpenBytes(file, bytes), row.expected);
    }
}

// The node count lies 4 + 1 + 2 + 16 = 23 bytes into the type record. A count far beyond what the
// block can hold must fail the whole file, not just leave the type without a tree.
TEST_F(SerializedFileMetadata, AnUnreadableTypeTreeMakesTheFileInvalid)
{
    SerializedFileLayout layout;
    std::vector<uint8_t> bytes = WriteSerializedFile(OneObjectMetadataFixture(), layout);
    // The first type record starts at 20; its tree's node count follows the ID, the stripped byte,
    // the script type index and the old type hash.
    PutMetadataWord(bytes, layout.metadataOffset + 20 + 23, 0x7FFFFFFF, false);
    SerializedFile& file = NewFile();
    EXPECT_EQ(OpenBytes(file, bytes), kSerializedFileInvalid);
}

// Sets up an object that ends exactly where its region ends, then raises its stored start or size.
// From version 9 on the region reaches to the end of the file; in the version 8 rows it stops
// where the metadata begins, because there the metadata follows the objects.
TEST_F(SerializedFileMetadata, ObjectBytesMustLieInsideTheDataRegion)
{
    struct Row
    {
        const char* name;
        uint32_t version;
        // Added to the only object's stored byte start and byte size.
        uint32_t startIncrease;
        uint32_t sizeIncrease;
        int32_t expected;
    };
    const Row rows[] = {
        {"up to the end", 17, 0, 0, kSerializedFileOpened},
        {"one byte past the end", 17, 0, 1, kSerializedFileInvalid},
        {"a start past the end", 17, 0x1000, 0, kSerializedFileInvalid},
        {"past 32 bits", 17, 0, 0xFFFFFFF0u, kSerializedFileInvalid},
        {"a start past 32 bits", 17, 0xFFFFFFF0u, 0, kSerializedFileInvalid},
        {"old: up to the metadata", 8, 0, 0, kSerializedFileOpened},
        {"old: into the metadata", 8, 0, 1, kSerializedFileInvalid},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SerializedFileFixture fixture = OneObjectMetadataFixture(row.version);
        SerializedFileLayout layout;
        // This first pass only yields the layout, from which the size needed to reach the end of
        // the region is worked out.
        WriteSerializedFile(fixture, layout);
        // The writer ends the object region right after the last object: grow the object to reach it.
        const size_t regionEnd = row.version >= 9 ? WriteSerializedFile(fixture).size() : layout.metadataOffset;
        fixture.objects[0].data.resize(regionEnd - layout.objectOffsets[0]);
        std::vector<uint8_t> bytes = WriteSerializedFile(fixture, layout);
        // The object has to touch the limit exactly. If there were padding behind it, the rows
        // that add a single byte would still lie inside and would test nothing.
        ASSERT_EQ(row.version >= 9 ? bytes.size() : layout.metadataOffset,
            layout.objectOffsets[0] + fixture.objects[0].data.size());

        // Without script types, externals and user text, both versions store the object's byte start
        // and size 21 and 17 bytes before the block's end.
        const size_t sizeAt = layout.metadataOffset + layout.metadataSize - 17;
        uint32_t storedSize;
        uint32_t storedStart;
        std::memcpy(&storedSize, bytes.data() + sizeAt, 4);
        std::memcpy(&storedStart, bytes.data() + sizeAt - 4, 4);
        // Confirms that the offset counted back from the block's end really hits the size field
        // before anything is overwritten.
        ASSERT_EQ(storedSize, fixture.objects[0].data.size());
        PutMetadataWord(bytes, sizeAt, storedSize + row.sizeIncrease, false);
        PutMetadataWord(bytes, sizeAt - 4, storedStart + row.startIncrease, false);
        SerializedFile& file = NewFile();
        EXPECT_EQ(OpenBytes(file, bytes), row.expected);
        if (row.expected == kSerializedFileOpened)
        {
            // The loaded byte start counts from the beginning of the file, as the writer's object
            // offsets do.
            EXPECT_EQ(file.GetObjects()[0].byteStart, layout.objectOffsets[0]);
        }
    }
}

// Each row bends one index of a file that otherwise has one type, one script type and one
// external. The first index past a table must be refused as well as negative ones, while -1 is
// allowed as a script type index and means none.
TEST_F(SerializedFileMetadata, EveryIndexMustNameAnEntryOfItsTable)
{
    struct Row
    {
        const char* name;
        uint32_t version;
        uint32_t objectType;
        int16_t recordScriptIndex;   // the type record's (version 17)
        int16_t objectScriptIndex;   // the object record's (versions 11 to 16)
        int32_t scriptFileIndex;
        int32_t expected;
    };
    // A script type's file index counts from 1 for externals, and 0 names the file itself. With
    // one external, 0 and 1 are therefore accepted while 2 and -1 are refused.
    const Row rows[] = {
        {"all inside", 17, 0, 0, -1, 1, kSerializedFileOpened},
        {"a script type naming this file", 17, 0, 0, -1, 0, kSerializedFileOpened},
        {"a type index past the types", 17, 1, -1, -1, 1, kSerializedFileInvalid},
        {"a version 16 type index past the types", 16, 1, -1, -1, 1, kSerializedFileInvalid},
        {"a script type index past the script types", 17, 0, 1, -1, 1, kSerializedFileInvalid},
        {"a script type index below -1", 17, 0, -2, -1, 1, kSerializedFileInvalid},
        {"an object's script type index past them", 16, 0, -1, 1, 1, kSerializedFileInvalid},
        {"a version 12 object's script type index past them", 12, kMetadataGameObjectID, -1, 3, 1, kSerializedFileInvalid},
        {"a script type naming an external that is not there", 17, 0, 0, -1, 2, kSerializedFileInvalid},
        {"a negative file index", 17, 0, 0, -1, -1, kSerializedFileInvalid},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SerializedFileFixture fixture = OneObjectMetadataFixture(row.version);
        fixture.types[0].scriptTypeIndex = row.recordScriptIndex;
        // For version 16 and 17 rows this is an index into the types; for the version 12 row it is
        // the record's key, which is why that row passes a class ID.
        fixture.objects[0].type = row.objectType;
        fixture.objects[0].scriptTypeIndex = row.objectScriptIndex;
        fixture.scriptTypes = {ScriptTypeReference{row.scriptFileIndex, 11}};
        FixtureExternal external;
        external.path = "other.assets";
        fixture.externals = {external};
        SerializedFile& file = NewFile();
        EXPECT_EQ(OpenFixture(file, fixture), row.expected);
    }
}

// An old object whose key matches no record falls back to the first type, as the next test shows.
// Without types there is nothing to fall back to, so the file must be refused.
TEST_F(SerializedFileMetadata, AnOldFileWithObjectsButNoTypesIsInvalid)
{
    SerializedFileFixture fixture = OneObjectMetadataFixture(12);
    fixture.types.clear();
    SerializedFile& file = NewFile();
    EXPECT_EQ(OpenFixture(file, fixture), kSerializedFileInvalid);
}

// Before version 16 objects find their record by key, and keys may occur twice. The later record
// wins, so records 0 and 1 share a key and objects 1 and 2 both end up at index 1.
TEST_F(SerializedFileMetadata, OldObjectsNameTheLastTypeRecordOfTheirKey)
{
    SerializedFileFixture fixture = OneObjectMetadataFixture(9);
    fixture.types = {FixtureTypeOf(kMetadataGameObjectID), FixtureTypeOf(kMetadataGameObjectID), FixtureTypeOf(kMetadataTransformID)};
    fixture.objects = {FixtureObjectOf(1, kMetadataGameObjectID, kMetadataGameObjectID), FixtureObjectOf(2, kMetadataGameObjectID, kMetadataGameObjectID),
        FixtureObjectOf(3, kMetadataTransformID, kMetadataTransformID),
        // A key no record has resolves to the first type.
        FixtureObjectOf(4, 77, kMetadataGameObjectID)};
    SerializedFile& file = NewFile();
    ASSERT_EQ(OpenFixture(file, fixture), kSerializedFileOpened);
    // The last object's key 77 is unknown, so it gets index 0. Its class agrees with that
    // record's, so no entry is added and the table keeps its three.
    const uint32_t expected[] = {1, 1, 2, 0};
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(file.GetObjects()[i].typeIndex, expected[i]);
    }
    EXPECT_EQ(file.GetTypes().size(), 3u);
    // An object whose class agrees with its record leaves the record's fast path on, in contrast
    // to the repairs in the next test.
    EXPECT_TRUE(file.GetTypes()[1].fastPathAllowed);
}

TEST_F(SerializedFileMetadata, OldObjectsDecideTheClassOfTheirTypeRecord)
{
    // A record without class takes the object's class; a record of another class moves the object
    // to an entry of its own class. Both lose the fast path.
    SerializedFileFixture fixture = OneObjectMetadataFixture(12);
    fixture.types = {FixtureTypeOf(-3), FixtureTypeOf(kMetadataGameObjectID)};
    // Object 1 finds record 0 by the key -3 and gives it class 114 in place. Object 2 finds record
    // 1 by key 1, but its own class is 4, so it moves to a new entry at index 2 and record 1 stays
    // as it was.
    fixture.objects = {FixtureObjectOf(1, static_cast<uint32_t>(-3), kMetadataMonoBehaviourID),
        FixtureObjectOf(2, kMetadataGameObjectID, kMetadataTransformID)};
    SerializedFile& file = NewFile();
    ASSERT_EQ(OpenFixture(file, fixture), kSerializedFileOpened);
    const dynamic_array<SerializedTypeEntry>& types = file.GetTypes();
    ASSERT_EQ(types.size(), 3u);
    ASSERT_NE(types[0].type, nullptr);
    EXPECT_EQ(types[0].type->persistentTypeID, kMetadataMonoBehaviourID);
    EXPECT_FALSE(types[0].fastPathAllowed);
    EXPECT_EQ(file.GetObjects()[0].typeIndex, 0u);

    EXPECT_EQ(file.GetObjects()[1].typeIndex, 2u);
    EXPECT_EQ(MetadataClassOf(file, 1), kMetadataTransformID);
    EXPECT_FALSE(types[2].fastPathAllowed);
    // Record 1 must not take over the class of the object that left it, or other objects with that
    // key would change class too.
    EXPECT_EQ(types[1].type->persistentTypeID, kMetadataGameObjectID);
    EXPECT_TRUE(types[1].fastPathAllowed);
}

// In version 16 the stripped byte and script type come from the objects. The first object writes
// its values into the type's entry; a later one with another script type gets an entry of its own,
// which further objects with that script then share.
TEST_F(SerializedFileMetadata, TheFirstObjectOfATypeSetsItsStrippedByteAndScriptType)
{
    SerializedFileFixture fixture = OneObjectMetadataFixture(16);
    fixture.types = {FixtureTypeOf(kMetadataMonoBehaviourID)};
    // Deliberately different from the objects' stripped byte, so the 0 expected below can only
    // come from the first object and not from the record.
    fixture.types[0].stripped = 1;
    fixture.objects = {FixtureObjectOf(1, 0), FixtureObjectOf(2, 0), FixtureObjectOf(3, 0), FixtureObjectOf(4, 0)};
    const int16_t scripts[] = {1, 0, 1, 0};
    for (size_t i = 0; i < 4; ++i)
        fixture.objects[i].scriptTypeIndex = scripts[i];
    fixture.scriptTypes = {ScriptTypeReference{0, 10}, ScriptTypeReference{0, 11}};
    SerializedFile& file = NewFile();
    ASSERT_EQ(OpenFixture(file, fixture), kSerializedFileOpened);
    const dynamic_array<SerializedTypeEntry>& types = file.GetTypes();
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0].stripped, 0);
    EXPECT_EQ(types[0].scriptTypeIndex, 1);
    EXPECT_EQ(types[1].scriptTypeIndex, 0);
    EXPECT_EQ(types[1].stripped, 0);
    // Scripts 1, 0, 1, 0: object 1 sets entry 0 to script 1, object 2 adds entry 1 for script 0,
    // and objects 3 and 4 find these two again. Two entries serve four objects.
    const uint32_t expected[] = {0, 1, 0, 1};
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(file.GetObjects()[i].typeIndex, expected[i]);
        EXPECT_EQ(MetadataClassOf(file, i), kMetadataMonoBehaviourID);
    }
}

// Unlike a different script type, a different stripped byte does not split the type: once the
// first object has set it, a contradicting one makes the whole file invalid. Both ways of naming a
// type are covered, by key in version 15 and by index in version 16.
TEST_F(SerializedFileMetadata, ObjectsOfOneTypeWithDifferentStrippedBytesAreInvalid)
{
    for (uint32_t version : {15u, 16u})
    {
        SCOPED_TRACE(version);
        SerializedFileFixture fixture = OneObjectMetadataFixture(version);
        const uint32_t type = version >= 16 ? 0 : kMetadataGameObjectID;
        fixture.objects = {FixtureObjectOf(1, type, kMetadataGameObjectID), FixtureObjectOf(2, type, kMetadataGameObjectID)};
        fixture.objects[1].stripped = 1;
        SerializedFile& file = NewFile();
        LogCapture capture;
        EXPECT_EQ(OpenFixture(file, fixture), kSerializedFileInvalid);
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Invalid serialized file. File: \"" + m_LastPath + "\""});
    }
}

// Order and uniqueness are checked between neighbouring records, and the two faults get different
// messages. Path IDs are signed, so -5 comes before 3.
TEST_F(SerializedFileMetadata, TheObjectTableMustBeInStrictlyAscendingPathIDOrder)
{
    // Path IDs of the records in stored order, and the text after the file name of the refusal
    // (none: the file opens).
    struct Row
    {
        std::vector<int64_t> pathIDs;
        const char* refusal;
    };
    // The message names the pair where the order breaks: for 1, 9, 4 that is 4 after 9, although 4
    // would be in place after 1.
    const Row rows[] = {
        {{-5, 3, 9}, nullptr},
        {{24, 8}, "Path ID 8 follows path ID 24; the objects must be stored in ascending path ID order."},
        {{1, 9, 4}, "Path ID 4 follows path ID 9; the objects must be stored in ascending path ID order."},
        {{3, 3}, "Path ID 3 is stored twice."},
        {{-2, 7, 7}, "Path ID 7 is stored twice."},
    };
    // Version 8 keeps its metadata at the end, 13 stores 32-bit path IDs, 17 64-bit ones.
    for (uint32_t version : {8u, 13u, 17u})
    {
        for (const Row& row : rows)
        {
            SCOPED_TRACE(testing::Message() << "version " << version << ", first path ID " << row.pathIDs[0]
                                            << ", " << row.pathIDs.size() << " records");
            SerializedFileFixture fixture = OneObjectMetadataFixture(version);
            // The writer has to store the records as listed, otherwise the descending rows would
            // not reach the reader as such.
            fixture.keepObjectOrder = true;
            const uint32_t type = version >= 16 ? 0 : kMetadataGameObjectID;
            fixture.objects.clear();
            for (const int64_t pathID : row.pathIDs)
                fixture.objects.push_back(FixtureObjectOf(pathID, type, kMetadataGameObjectID));
            SerializedFile& file = NewFile();
            LogCapture capture;
            if (row.refusal == nullptr)
            {
                ASSERT_EQ(OpenFixture(file, fixture), kSerializedFileOpened);
                EXPECT_TRUE(capture.Empty());
                for (const int64_t pathID : row.pathIDs)
                    EXPECT_TRUE(file.HasObject(pathID)) << pathID;
                // In an ascending table the highest path ID is the last one, 9 in the row that
                // opens.
                EXPECT_EQ(file.GetHighestPathID(), row.pathIDs.back());
                continue;
            }
            EXPECT_EQ(OpenFixture(file, fixture), kSerializedFileInvalid);
            EXPECT_EQ(capture.Messages(),
                std::vector<std::string>{"Invalid serialized file. File: \"" + m_LastPath + "\". " + row.refusal});
        }
    }
}

// A script component's old layout: a game object reference, an aligned flag, then "m_Script".
TypeTree OldScriptComponentTree(bool withScript, bool variableBeforeScript)
{
    TypeTree tree;
    tree.SetTypeName(tree.Root(), "MonoBehaviour");
    tree.SetFieldName(tree.Root(), "Base");
    struct Field
    {
        const char* type;
        const char* name;
        int32_t size;
        uint32_t flags;
    };
    // The reference takes 8 bytes at offset 0 and the flag one byte at 8. The align flag then
    // moves the next field from 9 to 12, so a reader that ignores alignment would look for the
    // script in the wrong place.
    std::vector<Field> fields = {{"PPtr<GameObject>", "m_GameObject", 8, 0}, {"UInt8", "m_Enabled", 1, kTransferMetaAlignBytes}};
    // A size of -1 marks a field whose length depends on the data. No fixed offset can be worked
    // out for the fields behind it.
    if (variableBeforeScript)
        fields.push_back({"string", "m_Note", -1, 0});
    if (withScript)
        fields.push_back({"PPtr<MonoScript>", "m_Script", 8, 0});
    // A field behind the reference, from offset 20 to 24, makes the tree match the default object
    // size of 24 and keeps "m_Script" from being simply the last field.
    fields.push_back({"int", "m_After", 4, 0});
    for (const Field& field : fields)
    {
        // Nodes are appended in the order of the list, and that order is what determines each
        // field's offset.
        TypeTreeIterator node = tree.AddChildNode(tree.Root());
        tree.SetTypeName(node, field.type);
        tree.SetFieldName(node, field.name);
        tree.GetNode(node).m_ByteSize = field.size;
        tree.GetNode(node).m_MetaFlag = field.flags;
    }
    int32_t counter = 0;
    tree.UpdateIndicesAndSizes(tree.Root(), counter);
    return tree;
}

// A script component's bytes with the script reference at offset 12, in the file's byte order.
FixtureObject OldScriptComponentObject(int64_t pathID, int32_t fileIndex, int32_t scriptPathID, bool bigEndian,
    size_t size = 24)
{
    // The object's key is -2, as in the type record of these tests, while its class is given
    // separately as the script component's.
    FixtureObject object = FixtureObjectOf(pathID, static_cast<uint32_t>(-2), kMetadataMonoBehaviourID, size);
    // Filler that is not zero makes a reference read from a wrong offset differ from the expected
    // values instead of looking like an empty one.
    std::fill(object.data.begin(), object.data.end(), 0xEE);
    // The reference is two 32-bit words, the file index at 12 and the path ID at 16, and so ends
    // at 20. Shorter objects keep only the filler, since writing it would run past their data.
    if (size >= 20)
    {
        PutMetadataWord(object.data, 12, static_cast<uint32_t>(fileIndex), bigEndian);
        PutMetadataWord(object.data, 16, static_cast<uint32_t>(scriptPathID), bigEndian);
    }
    return object;
}

// Versions 5 and 10 do not supply script types here, so the reader has to build the table itself:
// it takes the offset of "m_Script" from the type tree and reads the reference out of each
// object's bytes.
TEST_F(SerializedFileMetadata, OldScriptComponentsTakeTheirScriptReferenceFromTheirOwnData)
{
    for (uint32_t version : {5u, 10u})
    {
        for (bool bigEndian : {false, true})
        {
            SCOPED_TRACE(std::to_string(version) + (bigEndian ? " big-endian" : " little-endian"));
            SerializedFileFixture fixture = OneObjectMetadataFixture(version);
            fixture.bigEndian = bigEndian;
            fixture.types = {FixtureTypeOf(-2)};
            fixture.types[0].tree = OldScriptComponentTree(true, false);
            // Two objects with the same reference and one with another show that equal references
            // share a table entry. The negative path ID checks that the 32-bit value keeps its
            // sign, and the objects' byte order has to follow the fixture's.
            fixture.objects = {OldScriptComponentObject(1, 1, 500, bigEndian), OldScriptComponentObject(2, 1, 500, bigEndian),
                OldScriptComponentObject(3, 0, -77, bigEndian)};
            FixtureExternal external;
            external.path = "scripts.assets";
            fixture.externals = {external};
            SerializedFile& file = NewFile();
            LogCapture capture;
            ASSERT_EQ(OpenFixture(file, fixture), kSerializedFileOpened);
            EXPECT_TRUE(capture.Empty());
            const dynamic_array<ScriptTypeReference>& scripts = file.GetScriptTypes();
            // References enter the table in the order they are first met: {1, 500} from object 1,
            // then {0, -77} from object 3. The types split along with them, so entry 0 keeps the
            // first script and object 3 gets entry 1.
            ASSERT_EQ(scripts.size(), 2u);
            EXPECT_EQ(scripts[0], (ScriptTypeReference{1, 500}));
            EXPECT_EQ(scripts[1], (ScriptTypeReference{0, -77}));
            const dynamic_array<SerializedTypeEntry>& types = file.GetTypes();
            ASSERT_EQ(types.size(), 2u);
            EXPECT_EQ(types[0].scriptTypeIndex, 0);
            EXPECT_EQ(types[1].scriptTypeIndex, 1);
            EXPECT_EQ(file.GetObjects()[0].typeIndex, 0u);
            EXPECT_EQ(file.GetObjects()[1].typeIndex, 0u);
            EXPECT_EQ(file.GetObjects()[2].typeIndex, 1u);
            EXPECT_EQ(MetadataClassOf(file, 2), kMetadataMonoBehaviourID);
        }
    }
}

// A script component without a usable reference must not be loaded as one without a script: a
// single such object refuses the whole file.
TEST_F(SerializedFileMetadata, AnOldScriptComponentWhoseReferenceCannotBeFoundIsInvalid)
{
    struct Row
    {
        const char* name;
        bool withScript;
        bool variableBeforeScript;
        size_t objectSize;
    };
    // The reference spans bytes 12 to 20. An object of 19 bytes cuts off its last byte and one of
    // 14 ends inside the file index, so it is the end of the reference that has to be checked, not
    // just its start.
    const Row rows[] = {
        {"no m_Script field", false, false, 24},
        {"a field of varying size before it", true, true, 24},
        {"an object too short to hold the reference", true, false, 19},
        {"an object that ends inside the reference", true, false, 14},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SerializedFileFixture fixture = OneObjectMetadataFixture(10);
        fixture.types = {FixtureTypeOf(-2)};
        fixture.types[0].tree = OldScriptComponentTree(row.withScript, row.variableBeforeScript);
        fixture.objects = {OldScriptComponentObject(1, 0, 5, false, row.objectSize)};
        SerializedFile& file = NewFile();
        LogCapture capture;
        EXPECT_EQ(OpenFixture(file, fixture), kSerializedFileInvalid);
        // This is the only message expected; the refusal adds no second one with the file's path.
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{kMetadataScriptFailure});
    }
}

// The class changes only when the script type has path ID 12000 and names an external that is
// recognised, and either the path or the GUID is enough for that.
TEST_F(SerializedFileMetadata, AScriptComponentOfTheTerrainScriptBecomesATerrain)
{
    struct Row
    {
        const char* name;
        int32_t fileIndex;
        int64_t pathID;
        const char* path;
        uint32_t guidWord2;
        int32_t expectedClass;
    };
    // The first two rows match by one sign each. Among the others, the wrong path ID fails
    // although path and GUID both match, and file index 0 fails although the external in the table
    // would match, because it does not name that external.
    const Row rows[] = {
        {"the default resources by path", 1, 12000, "library/quelt default resources", 0, kMetadataTerrainID},
        {"the default resources by GUID", 1, 12000, "resources/other", 14, kMetadataTerrainID},
        {"another path ID", 1, 12001, "library/quelt default resources", 14, kMetadataMonoBehaviourID},
        {"another file", 1, 12000, "library/quelt extra resources", 0, kMetadataMonoBehaviourID},
        {"a path that differs in case", 1, 12000, "Library/quelt default resources", 0, kMetadataMonoBehaviourID},
        {"this file", 0, 12000, "library/quelt default resources", 14, kMetadataMonoBehaviourID},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SerializedFileFixture fixture = OneObjectMetadataFixture();
        fixture.types = {FixtureTypeOf(kMetadataMonoBehaviourID)};
        fixture.types[0].scriptTypeIndex = 0;
        // Set to 1 so that the check on the moved objects' entries can tell a carried-over byte
        // from one that was simply left at 0.
        fixture.types[0].stripped = 1;
        fixture.objects = {FixtureObjectOf(1, 0), FixtureObjectOf(2, 0)};
        fixture.scriptTypes = {ScriptTypeReference{row.fileIndex, row.pathID}};
        FixtureExternal external;
        external.path = row.path;
        external.guid.data[2] = row.guidWord2;
        fixture.externals = {external};
        SerializedFile& file = NewFile();
        ASSERT_EQ(OpenFixture(file, fixture), kSerializedFileOpened);
        for (size_t i = 0; i < 2; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(MetadataClassOf(file, i), row.expectedClass);
        }
        if (row.expectedClass == kMetadataTerrainID)
        {
            // The moved objects' entries keep the stripped byte and drop the script.
            for (size_t i = 0; i < 2; ++i)
            {
                SCOPED_TRACE(i);
                const SerializedTypeEntry& terrain = file.GetTypes()[file.GetObjects()[i].typeIndex];
                EXPECT_EQ(terrain.scriptTypeIndex, -1);
                EXPECT_EQ(terrain.stripped, 1);
            }
            // The stored record stays in place with its class; objects are pointed at another
            // entry instead of the record being rewritten.
            EXPECT_EQ(file.GetTypes()[0].type->persistentTypeID, kMetadataMonoBehaviourID);
        }
    }
}

// The move happens while the file is loaded, so objects of an obsolete class are seen only with
// the class that replaced it. Current classes must pass through unchanged and without an
// additional entry.
TEST_F(SerializedFileMetadata, ObsoleteClassesMoveToTheirSuccessors)
{
    struct Row
    {
        int32_t stored;
        int32_t current;
    };
    // Several old classes may share one successor, as 1046, 1052, 1053 and 1054 do with 1055. The
    // last three rows are classes that stay themselves, two of which are successors in other rows.
    const Row rows[] = {{241, 240}, {243, 273}, {245, 272}, {1011, 319}, {1012, 319}, {1046, 1055}, {1052, 1055},
        {1053, 1055}, {1054, 1055}, {kMetadataGameObjectID, kMetadataGameObjectID}, {240, 240}, {1055, 1055}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.stored);
        SerializedFileFixture fixture = OneObjectMetadataFixture();
        fixture.types = {FixtureTypeOf(row.stored)};
        Hash128 hash;
        // The hash is needed for the tree check below: a new entry takes over its source's layout
        // only when the source has an old type hash.
        hash.hashData.u32[1] = 9;
        fixture.types[0].oldTypeHash = hash;
        SerializedFile& file = NewFile();
        ASSERT_EQ(OpenFixture(file, fixture), kSerializedFileOpened);
        EXPECT_EQ(MetadataClassOf(file, 0), row.current);
        const SerializedTypeEntry& entry = file.GetTypes()[file.GetObjects()[0].typeIndex];
        // The moved object's entry keeps the stored layout: its tree and old hash are copied.
        ASSERT_NE(entry.typeTree, nullptr);
        EXPECT_EQ(entry.oldTypeHash, hash);
        // A moved object leaves the stored record at index 0 and adds its successor's entry, which
        // makes two; an unmoved one leaves the single record.
        EXPECT_EQ(file.GetTypes().size(), row.stored == row.current ? 1u : 2u);

        // The static lookup must agree with what loading does, as both answer the same question
        // for a stored class ID.
        const TypeRecord* remapped = SerializedFile::FindTypeAfterRemap(row.stored);
        const TypeRecord* registered = FindTypeByPersistentID(row.current);
        EXPECT_EQ(remapped, registered);
    }
}

// Calls FindOrAddTypeEntry directly on a table built by hand. The rows run in order on the same
// file, and later ones depend on entries that earlier ones added, so they cannot be reordered or
// run alone.
TEST_F(SerializedFileMetadata, AnEntryIsReusedOnlyWhenClassStrippedByteAndScriptTypeAgree)
{
    SerializedFile& file = NewFile();
    const TypeRecord* gameObject = FindTypeByPersistentID(kMetadataGameObjectID);
    const TypeRecord* transform = FindTypeByPersistentID(kMetadataTransformID);
    ASSERT_NE(gameObject, nullptr);
    ASSERT_NE(transform, nullptr);
    // This is the file's own table, not a copy: what is pushed here is what the search sees, and
    // entries added by the calls show up in it.
    dynamic_array<SerializedTypeEntry>& types = file.GetTypes();
    SerializedTypeEntry first;
    first.type = gameObject;
    types.push_back(first);
    SerializedTypeEntry second = first;
    second.stripped = 1;
    // The hash makes this entry differ from the first in more than the stripped byte; it must be
    // found all the same, since the layout takes no part in the comparison.
    second.oldTypeHash.hashData.u32[0] = 5;
    second.typeTree = nullptr;
    types.push_back(second);
    SerializedTypeEntry third;
    third.type = transform;
    third.scriptTypeIndex = 2;
    types.push_back(third);

    struct Row
    {
        const char* name;
        const TypeRecord* type;
        uint8_t stripped;
        int16_t scriptTypeIndex;
        int32_t sourceIndex;
        int32_t expected;
    };
    // Entries 0 to 2 are set up above, and the rows add 3 to 6. Asking for the game object class
    // with source 2, a transform, gives the new entry 4 although entry 0 agrees in all three
    // values, because objects from that source need its layout. Asking again gives 4, while source
    // 5, which has no class, leads to 6. A source of the same class, as in the last row, uses the
    // ordinary search and gives 0.
    const Row rows[] = {
        {"the first match", gameObject, 0, -1, -1, 0},
        {"the stripped byte", gameObject, 1, -1, -1, 1},
        {"the script type", transform, 0, 2, -1, 2},
        {"a source of the same class", gameObject, 1, -1, 0, 1},
        {"no match: a new entry", transform, 0, -1, -1, 3},
        {"the new entry is found next time", transform, 0, -1, -1, 3},
        {"a source of another class: always new", gameObject, 0, -1, 2, 4},
        {"no class", nullptr, 0, -1, -1, 5},
        // Each object moved off a source would otherwise add an entry (and a copy of its tree).
        {"the entry made from that source is found again", gameObject, 0, -1, 2, 4},
        {"but not from another source of another class", gameObject, 0, -1, 5, 6},
        {"nor for a source whose class agrees", gameObject, 0, -1, 0, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(file.FindOrAddTypeEntry(row.type, row.stripped, row.scriptTypeIndex, row.sourceIndex), row.expected);
    }
    // Looks at the entry made from a source of another class. The call itself leaves the fast path
    // on, even though an old file's objects that move to another class end up in an entry without
    // it.
    EXPECT_EQ(types[4].type, gameObject);
    EXPECT_TRUE(types[4].fastPathAllowed);
    EXPECT_EQ(types[4].treeComparison, -1);
}

// Covers both reasons for a move, an obsolete class and an object whose class differs from its
// record's. In either case three objects must produce one additional entry, not three.
TEST_F(SerializedFileMetadata, ObjectsMovedOffOneEntryShareTheEntryTheyMoveTo)
{
    // A small file must not make the reader copy a stored tree once per object.
    struct Row
    {
        const char* name;
        uint32_t version;
        int32_t storedKey;
        int16_t objectClassID;
        int32_t expectedClass;
    };
    const Row rows[] = {
        {"an obsolete class", 17, 241, -1, 240},
        {"objects of another class than their record (old versions)", 15, kMetadataGameObjectID,
            kMetadataTransformID, kMetadataTransformID},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SerializedFileFixture fixture = OneObjectMetadataFixture(row.version);
        fixture.types = {FixtureTypeOf(row.storedKey)};
        // With an old type hash the source's layout is carried along, which is the case where an
        // entry per object would be costly.
        fixture.types[0].oldTypeHash.hashData.u32[2] = 3;
        // Version 17 objects name record 0 and carry no class of their own, so -1 is passed;
        // version 15 objects give the record's key and their own class.
        const uint32_t type = row.version >= 16 ? 0 : static_cast<uint32_t>(row.storedKey);
        const int16_t classID = row.version >= 16 ? -1 : row.objectClassID;
        fixture.objects = {FixtureObjectOf(1, type, classID), FixtureObjectOf(2, type, classID),
            FixtureObjectOf(3, type, classID)};
        SerializedFile& file = NewFile();
        ASSERT_EQ(OpenFixture(file, fixture), kSerializedFileOpened);
        ASSERT_EQ(file.GetTypes().size(), 2u);
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(file.GetObjects()[i].typeIndex, 1u);
            EXPECT_EQ(MetadataClassOf(file, i), row.expectedClass);
        }
        ASSERT_NE(file.GetTypes()[1].typeTree, nullptr);
        EXPECT_EQ(file.GetTypes()[1].oldTypeHash, fixture.types[0].oldTypeHash);
    }
}

// Here sharing one entry is not possible, because the three objects need three different classes.
// The bound has to come from the entries pointing at the same tree.
TEST_F(SerializedFileMetadata, EntriesMadeFromOneRecordShareItsStoredTree)
{
    // One record, its objects each of a class of their own: a tree per object would let a small file
    // allocate without bound.
    SerializedFileFixture fixture = OneObjectMetadataFixture(15);
    fixture.types = {FixtureTypeOf(kMetadataGameObjectID)};
    fixture.types[0].oldTypeHash.hashData.u32[0] = 8;
    fixture.objects = {FixtureObjectOf(1, kMetadataGameObjectID, kMetadataTransformID),
        FixtureObjectOf(2, kMetadataGameObjectID, kMetadataMonoBehaviourID),
        FixtureObjectOf(3, kMetadataGameObjectID, kMetadataTerrainID)};
    // The last object differs in its script type as well as its class, and its entry must still
    // end up with the record's tree.
    fixture.objects[2].scriptTypeIndex = 0;
    fixture.scriptTypes = {ScriptTypeReference{0, 4}};
    SerializedFile& file = NewFile();
    ASSERT_EQ(OpenFixture(file, fixture), kSerializedFileOpened);
    const dynamic_array<SerializedTypeEntry>& types = file.GetTypes();
    ASSERT_NE(types[0].typeTree, nullptr);
    const int32_t classes[] = {kMetadataTransformID, kMetadataMonoBehaviourID, kMetadataTerrainID};
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(MetadataClassOf(file, i), classes[i]);
        const SerializedTypeEntry& entry = types[file.GetObjects()[i].typeIndex];
        // Compares the pointers, not the contents: an equal copy of the tree would fail.
        EXPECT_EQ(entry.typeTree, types[0].typeTree);
        EXPECT_EQ(entry.oldTypeHash, types[0].oldTypeHash);
    }
}

// The old type hash tells whether the source's stored layout is worth keeping for the new class.
// Types 0 and 1 are of the same class and differ in that hash, so the different results below come
// from it.
TEST_F(SerializedFileMetadata, ANewEntryCopiesItsSourcesLayoutOnlyWhenTheSourceHasAnOldTypeHash)
{
    SerializedFileFixture fixture = OneObjectMetadataFixture();
    fixture.types = {FixtureTypeOf(kMetadataGameObjectID), FixtureTypeOf(kMetadataGameObjectID)};
    fixture.types[1].oldTypeHash.hashData.u32[3] = 1;
    SerializedFile& file = NewFile();
    ASSERT_EQ(OpenFixture(file, fixture), kSerializedFileOpened);
    const TypeRecord* transform = FindTypeByPersistentID(kMetadataTransformID);
    // Both calls ask for a class that neither record has, so each adds an entry. The two requests
    // also differ in their stripped byte, which keeps the second from being answered with the
    // first one's entry.
    const int32_t withoutHash = file.FindOrAddTypeEntry(transform, 0, -1, 0);
    const int32_t withHash = file.FindOrAddTypeEntry(transform, 1, -1, 1);
    // The results are indices rather than pointers, so they remain usable after the second call
    // has made the table grow.
    const dynamic_array<SerializedTypeEntry>& types = file.GetTypes();
    EXPECT_EQ(types[withoutHash].typeTree, nullptr);
    EXPECT_FALSE(types[withoutHash].oldTypeHash.IsValid());
    ASSERT_NE(types[withHash].typeTree, nullptr);
    // The stored tree is shared, not copied: objects of the new entry are read with the source's layout.
    EXPECT_EQ(types[withHash].typeTree, types[1].typeTree);
    EXPECT_EQ(types[withHash].oldTypeHash, types[1].oldTypeHash);
    EXPECT_TRUE(TypeTreeIterator::Equals(types[withHash].typeTree->Root(), types[1].typeTree->Root()));
}
} // namespace
