/*
 * Checks the serialized file writer at byte level: offsets and sizes worked out by hand are
 * compared with the written bytes, and whole files are opened again with the engine's reader.
 * Small helpers build a fixture of three-byte objects or a six-node type tree, and most tests run
 * them through a table of versions and byte orders. The later tests use a fuller sample, a
 * GameObject with a component and a script behaviour, built from live objects for each row of one
 * shared table. That table also drives the test that saves sample files to a folder. A fixture's
 * version, byte order, tree flag and reference mapping must be set before live objects are added,
 * because their bytes are produced at that moment.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/ObjectReferenceServices.h"
#include "Runtime/Serialization/SerializedFile/Tests/OpenedFileFixture.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeStorage.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Builds the word by shifts, so the result does not depend on the machine's byte order: 00 00 00
// 11 (hex) gives 17. The indexing is unchecked, so the caller must know that offset + 4 lies
// within the bytes.
uint32_t WriterTestBigEndianWordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    return (uint32_t(bytes[offset]) << 24) | (uint32_t(bytes[offset + 1]) << 16) | (uint32_t(bytes[offset + 2]) << 8) |
        uint32_t(bytes[offset + 3]);
}

// A fixture with `count` objects of 3 bytes each and no types.
SerializedFileFixture WriterTestFixtureWithObjects(uint32_t version, size_t count)
{
    SerializedFileFixture fixture;
    fixture.version = version;
    for (size_t i = 0; i < count; ++i)
    {
        FixtureObject object;
        object.pathID = int64_t(i) + 1;
        // The first byte tells the objects apart (0xA0, 0xA1, ...). Three bytes is not a multiple
        // of 8, so a second object starts after five bytes of padding and a missing alignment step
        // would show.
        object.data = {uint8_t(0xA0 + i), 0xBB, 0xCC};
        fixture.objects.push_back(object);
    }
    return fixture;
}

// "Base" (MyClass) with an int "m_Value" and a string "m_Name" (an array of char).
TypeTree WriterTestSmallTree()
{
    // The expected offsets and swapped rows of several tests rely on this exact shape; a field
    // added here changes what they must state.
    TypeTree tree;
    tree.SetTypeName(tree.Root(), "MyClass");
    tree.SetFieldName(tree.Root(), "Base");
    TypeTreeIterator value = tree.AddChildNode(tree.Root());
    tree.SetTypeName(value, "int");
    tree.SetFieldName(value, "m_Value");
    tree.GetNode(value).m_ByteSize = 4;
    TypeTreeIterator name = tree.AddChildNode(tree.Root());
    tree.SetTypeName(name, "string");
    tree.SetFieldName(name, "m_Name");
    TypeTreeIterator array = tree.AddChildNode(name);
    tree.SetTypeName(array, "Array");
    tree.SetFieldName(array, "Array");
    tree.GetNode(array).m_IsArray = 1;
    // The align flag makes the stored string end on a multiple of 4: "ab" takes 4 bytes of count,
    // 2 of characters and 2 of padding. The swapping test's rows are written to match.
    tree.GetNode(array).m_MetaFlag = kTransferMetaAlignBytes;
    TypeTreeIterator size = tree.AddChildNode(array);
    tree.SetTypeName(size, "int");
    tree.SetFieldName(size, "size");
    tree.GetNode(size).m_ByteSize = 4;
    TypeTreeIterator data = tree.AddChildNode(array);
    tree.SetTypeName(data, "char");
    tree.SetFieldName(data, "data");
    tree.GetNode(data).m_ByteSize = 1;
    // Done last, when the whole shape is known: the tests compare trees with EqualsWithIndex, so
    // each node needs its final index.
    int32_t counter = 0;
    tree.UpdateIndicesAndSizes(tree.Root(), counter);
    return tree;
}
} // namespace

// Worked sizes for this fixture: the metadata is 33 bytes without objects plus 2 records of 20, so
// 73. 20 + 73 = 93 rounds up to a data offset of 96, the objects start at 96 and 104, and the file
// ends at 107.
TEST(SerializedFileWriter, HeaderWordsAreBigEndianWhateverTheFileByteOrder)
{
    for (const bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        SerializedFileFixture fixture = WriterTestFixtureWithObjects(17, 2);
        fixture.bigEndian = bigEndian;
        SerializedFileLayout layout;
        const std::vector<uint8_t> bytes = WriteSerializedFile(fixture, layout);
        // Stops the test here if the header is incomplete, since the reads below index the vector
        // unchecked.
        ASSERT_GE(bytes.size(), 20u);
        EXPECT_EQ(WriterTestBigEndianWordAt(bytes, 0), layout.metadataSize);
        EXPECT_EQ(WriterTestBigEndianWordAt(bytes, 4), bytes.size());
        EXPECT_EQ(WriterTestBigEndianWordAt(bytes, 8), 17u);
        EXPECT_EQ(WriterTestBigEndianWordAt(bytes, 12), layout.dataOffset);
        EXPECT_EQ(bytes[16], bigEndian ? 1 : 0);
        // The data region starts on 16 after the metadata; objects on 8 from there.
        EXPECT_EQ(layout.dataOffset % 16, 0u);
        // Together with the multiple-of-16 check this allows any later boundary too, so it does
        // not prove that the padding is the shortest possible.
        EXPECT_GE(layout.dataOffset, 20 + layout.metadataSize);
        ASSERT_EQ(layout.objectOffsets.size(), 2u);
        EXPECT_EQ(layout.objectOffsets[0], layout.dataOffset);
        EXPECT_EQ(layout.objectOffsets[1], layout.dataOffset + 8);
        EXPECT_EQ(bytes[layout.objectOffsets[1]], 0xA1);
        // The file ends with the last object.
        EXPECT_EQ(bytes.size(), layout.objectOffsets[1] + 3);
    }
}

TEST(SerializedFileWriter, EachObjectRecordHasTheLengthOfItsVersionAndAlignsFromVersion14)
{
    struct Row
    {
        uint32_t version;
        size_t growth;  // metadata bytes one more object record adds
    };
    const Row rows[] = {
        {5, 20},   // 32-bit path ID, start, size, type, class ID, 2 unused bytes
        {8, 20},
        {9, 20},
        {10, 20},
        {11, 20},  // the script type index takes the unused bytes' place
        {13, 20},
        {14, 24},  // 64-bit path ID, already a multiple of 4
        {15, 28},  // 25 bytes, then 3 bytes to the next record's boundary
        {16, 24},  // 23 bytes plus 1
        {17, 20},  // no class ID, script index or stripped byte
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.version);
        // Comparing files of one, two and three objects cancels everything but the records. The
        // difference is one record plus the padding in front of it, so version 15 gives 3 + 25 =
        // 28. Taking two differences shows that the growth stays the same from record to record.
        SerializedFileLayout one, two, three;
        WriteSerializedFile(WriterTestFixtureWithObjects(row.version, 1), one);
        WriteSerializedFile(WriterTestFixtureWithObjects(row.version, 2), two);
        WriteSerializedFile(WriterTestFixtureWithObjects(row.version, 3), three);
        EXPECT_EQ(three.metadataSize - two.metadataSize, row.growth);
        EXPECT_EQ(two.metadataSize - one.metadataSize, row.growth);
    }
}

TEST(SerializedFileWriter, Version14RecordsStartOnFourByteBoundariesOfTheMetadata)
{
    // "x" + NUL, platform, tree flag, type count, object count: 15 bytes, so the record starts
    // after one byte of padding.
    SerializedFileFixture fixture = WriterTestFixtureWithObjects(14, 1);
    // A one-letter text is what makes padding necessary. With the default text the fields before
    // the record take 11 + 4 + 1 + 4 + 4 = 24 bytes, already a multiple of 4, and the test would
    // pass without any alignment.
    fixture.engineVersion = "x";
    // Eight different bytes, so a path ID cut to 32 bits or written in the wrong order cannot
    // compare equal.
    fixture.objects[0].pathID = 0x0102030405060708;
    SerializedFileLayout layout;
    const std::vector<uint8_t> bytes = WriteSerializedFile(fixture, layout);
    const size_t record = layout.metadataOffset + 16;
    EXPECT_EQ(bytes[record - 1], 0);
    int64_t pathID = 0;
    std::memcpy(&pathID, bytes.data() + record, 8);
    EXPECT_EQ(pathID, 0x0102030405060708);
    // Starts at 1 because the expected value is 0; the check then proves that the zero came from
    // the file. The field sits 8 bytes into the record, after the 64-bit path ID.
    uint32_t byteStart = 1;
    std::memcpy(&byteStart, bytes.data() + record + 8, 4);
    EXPECT_EQ(byteStart, 0u);
}

TEST(SerializedFileWriter, BeforeVersion9TheMetadataFollowsTheObjectsAtTheEndOfTheFile)
{
    for (const uint32_t version : {8u, 5u})
    {
        for (const bool bigEndian : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "version " << version << (bigEndian ? " big" : " little"));
            SerializedFileFixture fixture = WriterTestFixtureWithObjects(version, 2);
            fixture.bigEndian = bigEndian;
            SerializedFileLayout layout;
            const std::vector<uint8_t> bytes = WriteSerializedFile(fixture, layout);
            const uint32_t metadataSize = WriterTestBigEndianWordAt(bytes, 0);
            const uint32_t fileSize = WriterTestBigEndianWordAt(bytes, 4);
            EXPECT_EQ(fileSize, bytes.size());
            EXPECT_EQ(WriterTestBigEndianWordAt(bytes, 8), version);
            EXPECT_EQ(layout.dataOffset, 0u);
            // The metadata size in the header counts the endianness byte, so subtracting it from
            // the file size lands on that byte and not on the field after it.
            ASSERT_EQ(layout.metadataOffset, fileSize - metadataSize);
            // The block's first byte is the endianness; the objects lie before it.
            EXPECT_EQ(bytes[layout.metadataOffset], bigEndian ? 1 : 0);
            ASSERT_EQ(layout.objectOffsets.size(), 2u);
            EXPECT_GE(layout.objectOffsets[0], 20u);
            // Each object has 3 bytes, so this is the end of the last one; the metadata block must
            // not overlap it.
            EXPECT_LE(layout.objectOffsets[1] + 3, layout.metadataOffset);
            EXPECT_EQ(bytes[layout.objectOffsets[0]], 0xA0);
            EXPECT_EQ(bytes[layout.objectOffsets[1]], 0xA1);
            // The object records' byte starts count from 0: the first record follows the type
            // count, (version 8: the engine text, the platform) and the object count.
            size_t record = layout.metadataOffset + 1 + 4 + 4;
            // The sum so far covers the endianness byte and the two counts. Version 7 onwards adds
            // the engine text with its NUL and the platform, version 8 an unused word. The first
            // record is therefore 9 bytes into the block for version 5 and 9 + 15 + 4 = 28 for
            // version 8.
            if (version >= 7)
                record += fixture.engineVersion.size() + 1 + 4;
            if (version >= 8)
                record += 4;
            uint32_t byteStart = 0;
            // Skips the 32-bit path ID at the front of the record. The bytes are copied out
            // because the record can lie at an odd address, where reading a word through a pointer
            // would not be allowed.
            std::memcpy(&byteStart, bytes.data() + record + 4, 4);
            if (bigEndian)
                byteStart = __builtin_bswap32(byteStart);
            EXPECT_EQ(byteStart, layout.objectOffsets[0]);
        }
    }
}

TEST(SerializedFileWriter, TheOldTreeFormReadsBackIntoTheSameTreeForEachVersion)
{
    const TypeTree written = WriterTestSmallTree();
    // These versions cover the variants of the node-by-node form: 2 with its skipped word, 3
    // without index and meta flags, then 5 and 9. Version 11 returns to this form although 10 uses
    // the blob.
    for (const uint32_t version : {2u, 3u, 5u, 9u, 11u})
    {
        for (const bool bigEndian : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "version " << version << (bigEndian ? " big" : " little"));
            std::vector<uint8_t> bytes;
            WriteTypeTreeOldFormat(written, bytes, version, bigEndian);
            TypeTree read;
            const uint8_t* position = bytes.data();
            ASSERT_TRUE(ReadTypeTree(read, position, bytes.data() + bytes.size(), int32_t(version), bigEndian));
            // The reader must stop exactly at the end. Leftover bytes would mean that writer and
            // reader disagree on the length of a node, even if the fields read so far look right.
            EXPECT_EQ(position, bytes.data() + bytes.size());
            ASSERT_EQ(read.NodeCount(), written.NodeCount());
            if (version == 3)
            {
                // Version 3 stores neither index nor meta flags.
                EXPECT_EQ(read.Nodes()[1].m_Index, -1);
                EXPECT_EQ(read.Nodes()[2].m_MetaFlag, 0u);
                EXPECT_STREQ(read.Root().FirstChild().Name(), "m_Value");
            }
            else
            {
                EXPECT_TRUE(TypeTreeIterator::EqualsWithIndex(read.Root(), written.Root()));
            }
        }
    }
}

TEST(SerializedFileWriter, TheTreeFormFollowsTheVersion)
{
    struct Row
    {
        uint32_t version;
        bool blob;
    };
    const Row rows[] = {{9, false}, {10, true}, {11, false}, {12, true}, {17, true}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.version);
        SerializedFileFixture fixture;
        fixture.version = row.version;
        FixtureType type;
        // Neither class 114 nor "none", so no script ID is written and only the 16 bytes of the
        // old type hash come between the type ID and the tree in version 13. A script class here
        // would move the tree and break the offsets below.
        type.typeID = 49;
        type.hasTree = true;
        type.tree = WriterTestSmallTree();
        fixture.types.push_back(type);
        SerializedFileLayout layout;
        const std::vector<uint8_t> bytes = WriteSerializedFile(fixture, layout);
        // The tree follows the type ID (and from 13 the flag, the hashes).
        size_t tree = layout.metadataOffset + fixture.engineVersion.size() + 1 + 4 + 4 + 4;
        // Adds the tree flag, which stands before the type count, and the old type hash. Version
        // 16 then adds the stripped byte and version 17 the 16-bit script type index. With the
        // default engine text the tree starts 23 bytes into the metadata for version 9 and 43 for
        // version 17.
        if (row.version >= 13)
            tree += 1 + 16;
        if (row.version >= 16)
            tree += 1;
        if (row.version >= 17)
            tree += 2;
        // The limit passed to the readers is the end of the file, not of the tree, since counts
        // and texts still follow. The reader has to find the end of the tree from its own
        // contents.
        const uint8_t* position = bytes.data() + tree;
        TypeTree read;
        const bool ok = row.blob ? ReadTypeTreeBlob(read, position, bytes.data() + bytes.size(), false)
                                 : ReadTypeTree(read, position, bytes.data() + bytes.size(), int32_t(row.version),
                                       false);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(TypeTreeIterator::EqualsWithIndex(read.Root(), type.tree.Root()));
    }
}

TEST(SerializedFileWriter, FieldsAVersionLacksAreLeftOut)
{
    // A version 17 fixture without objects: engine text, platform, flag, three empty counts plus
    // the type count, the user text.
    struct Row
    {
        uint32_t version;
        size_t metadataSize;
    };
    // The 11 is the default engine text, ten characters and a NUL, so a change of that default
    // changes these rows. The closing 1 is the terminator of the user text, stored even when the
    // text is empty. Version 17 adds up to 33 bytes, version 2 to 13.
    const Row rows[] = {
        {17, 11 + 4 + 1 + 4 + 4 + 4 + 4 + 1},
        {13, 11 + 4 + 1 + 4 + 4 + 4 + 4 + 4 + 1},  // the unused word
        {11, 11 + 4 + 4 + 4 + 4 + 4 + 4 + 1},      // no tree flag
        {9, 11 + 4 + 4 + 4 + 4 + 4 + 1},           // no script types
        {8, 1 + 11 + 4 + 4 + 4 + 4 + 4 + 1},       // the endianness byte in the block
        {6, 1 + 4 + 4 + 4 + 1},                    // no engine text, platform or unused word
        {2, 1 + 4 + 4 + 4},                        // no user text
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.version);
        SerializedFileLayout layout;
        WriteSerializedFile(WriterTestFixtureWithObjects(row.version, 0), layout);
        EXPECT_EQ(layout.metadataSize, row.metadataSize);
    }
}

TEST(SerializedFileWriter, SwappingFollowsTheTreeAndRefusesBytesThatDoNotFitIt)
{
    // The small tree: an int, then a string (count, characters, padding to 4).
    struct Row
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool fits;
        std::vector<uint8_t> swapped;
    };
    // In the first row the count {2, 0, 0, 0} must be read as 2 before it is reversed; read
    // afterwards it would be 0x02000000 and run past the end. The characters and the padding stay
    // as they are. The inputs are spelled in little-endian order, standing for the machine's own.
    const Row rows[] = {
        {"value and two characters", {1, 2, 3, 4, 2, 0, 0, 0, 'a', 'b', 0, 0}, true,
            {4, 3, 2, 1, 0, 0, 0, 2, 'a', 'b', 0, 0}},
        {"empty string", {1, 0, 0, 0, 0, 0, 0, 0}, true, {0, 0, 0, 1, 0, 0, 0, 0}},
        {"value cut short", {1, 2}, false, {}},
        {"count past the bytes", {1, 0, 0, 0, 9, 0, 0, 0, 'a'}, false, {}},
        {"negative count", {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, false, {}},
    };
    const TypeTree tree = WriterTestSmallTree();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The swap works in place and the rows are constant, so each run gets a copy.
        std::vector<uint8_t> bytes = row.bytes;
        EXPECT_EQ(SwapStoredObjectBytes(tree, bytes), row.fits);
        // For a refused input only the answer is checked; callers should not count on what the
        // bytes hold after false.
        if (row.fits)
        {
            EXPECT_EQ(bytes, row.swapped);
        }
    }
}

TEST(SerializedFileWriter, BigEndianObjectsAreTheSwappedBinaryWriteWithMappedReferences)
{
    EnsureAllClassesRegistered();
    GameObject* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
    Component* component = static_cast<Component*>(CreateObjectOfType(Component::GetClassTypeRecord()));
    ASSERT_NE(gameObject, nullptr);
    ASSERT_NE(component, nullptr);
    gameObject->SetName("Stored");
    // Puts a component into the GameObject so that its bytes contain an object reference; without
    // one the mapping would not be exercised.
    gameObject->AppendComponentWithoutAttach(*component);

    // Static because the installed services are kept by pointer. It answers the same pair for
    // whatever ID is asked, the pair the fixture maps below, so both ways of writing must give
    // equal bytes. The path ID needs more than 32 bits, so a narrowed one would show.
    static const ObjectReferenceServices kMapped = {
        [](int32_t, uint32_t, int32_t& fileID, int64_t& pathID) {
            fileID = 2;
            pathID = 0x1122334455;
        },
        [](int32_t, int64_t, uint32_t) { return 0; },
        [](int32_t) { return false; },
        [](int32_t, PPtrRemapTransfer&) {},
    };
    SetObjectReferenceServices(&kMapped);
    const std::vector<uint8_t> expected =
        WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*gameObject, kTransferFileReferences);
    const std::vector<uint8_t> expectedNative =
        WriteStoredBytes<BinaryStreamWriteTransfer>(*gameObject, kTransferFileReferences);
    // Taken out again before the fixture is used, so that AddObject has to install services of its
    // own; otherwise these could hide a mapping that is not applied.
    SetObjectReferenceServices(nullptr);

    for (const bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        SerializedFileFixture fixture;
        fixture.version = 15;
        fixture.bigEndian = bigEndian;
        // Must come before AddObject, which writes the object's bytes at once; a reference not
        // mapped by then is stored as (0, 0).
        fixture.MapReference(component->GetInstanceID(), 2, 0x1122334455);
        // Remembers the address, not a copy, to show later that the very same services object is
        // back in place.
        const ObjectReferenceServices* installed = &GetObjectReferenceServices();
        EXPECT_EQ(fixture.AddObject(*gameObject, 3), 0u);
        // The services installed before are installed again, themselves (the seam keeps pointers).
        EXPECT_EQ(&GetObjectReferenceServices(), installed);
        // A second object of the class reuses its type.
        EXPECT_EQ(fixture.AddObject(*gameObject, 4), 1u);
        ASSERT_EQ(fixture.types.size(), 1u);
        EXPECT_EQ(fixture.types[0].typeID, 1);
        EXPECT_TRUE(fixture.types[0].hasTree);
        EXPECT_STREQ(fixture.types[0].tree.Root().Type(), "GameObject");
        // Version 15 records name the type by its ID, so this is 1, the class ID of GameObject; as
        // an index into the types it would be 0.
        EXPECT_EQ(fixture.objects[0].type, 1u);
        EXPECT_EQ(fixture.objects[0].classID, 1);
        EXPECT_EQ(fixture.objects[0].data, bigEndian ? expected : expectedNative);
    }

    // The component leaves the GameObject's list before it is destroyed, so the list does not hold
    // a destroyed object while the GameObject still lives.
    gameObject->RemoveComponentAtIndex(0);
    DestroyObjectInstance(component);
    DestroyObjectInstance(gameObject);
}

namespace
{
// The stored layout of a script behaviour: its GameObject reference, the enabled byte (padded) and
// the script reference. Files before version 14 store references with 32-bit path IDs.
TypeTree WriterTestScriptBehaviourTree(bool widePathIDs)
{
    TypeTree tree;
    tree.SetTypeName(tree.Root(), "MonoBehaviour");
    tree.SetFieldName(tree.Root(), "Base");
    // Adds one reference field with its two children. The path ID's type name and byte size must
    // change together, and both must agree with the width used for the behaviour's bytes in the
    // sample fixture: 12 bytes per reference when wide, 8 when narrow.
    const auto addReference = [&tree, widePathIDs](const char* name, const char* type) {
        TypeTreeIterator field = tree.AddChildNode(tree.Root());
        tree.SetTypeName(field, type);
        tree.SetFieldName(field, name);
        TypeTreeIterator file = tree.AddChildNode(field);
        tree.SetTypeName(file, "int");
        tree.SetFieldName(file, "m_FileID");
        tree.GetNode(file).m_ByteSize = 4;
        TypeTreeIterator path = tree.AddChildNode(field);
        tree.SetTypeName(path, widePathIDs ? "SInt64" : "int");
        tree.SetFieldName(path, "m_PathID");
        tree.GetNode(path).m_ByteSize = widePathIDs ? 8 : 4;
    };
    addReference("m_GameObject", "PPtr<GameObject>");
    TypeTreeIterator enabled = tree.AddChildNode(tree.Root());
    tree.SetTypeName(enabled, "UInt8");
    tree.SetFieldName(enabled, "m_Enabled");
    tree.GetNode(enabled).m_ByteSize = 1;
    // The flag stands for the 3 padding bytes after the enabled byte. Without it a walk over the
    // stored bytes would look for the script reference 3 bytes too early.
    tree.GetNode(enabled).m_MetaFlag = kTransferMetaAlignBytes;
    addReference("m_Script", "PPtr<MonoScript>");
    int32_t counter = 0;
    tree.UpdateIndicesAndSizes(tree.Root(), counter);
    return tree;
}

// A GameObject (path ID 1) with a component (2) and a script behaviour (3) on it, the script in
// the second external; every table of the version filled.
SerializedFileFixture MakeSampleSerializedFileFixture(uint32_t version, bool bigEndian, bool typeTrees,
    GameObject& gameObject, Component& component)
{
    SerializedFileFixture fixture;
    // These three come first because AddObject depends on them: they decide how the type is keyed,
    // whether it gets a tree and in which order the object's bytes are written.
    fixture.version = version;
    fixture.bigEndian = bigEndian;
    fixture.typeTrees = typeTrees;
    fixture.userInformation = "sample";
    // Both objects are mapped before either is added, since they may refer to each other. File ID
    // 0 means this file, and the path IDs are those given to AddObject below.
    fixture.MapReference(gameObject.GetInstanceID(), 0, 1);
    fixture.MapReference(component.GetInstanceID(), 0, 2);
    fixture.AddObject(gameObject, 1);
    fixture.AddObject(component, 2);

    FixtureExternal shared;
    shared.path = "sharedassets0.assets";
    shared.guid.data[0] = 0x12345678;
    shared.type = 2;
    fixture.externals.push_back(shared);
    FixtureExternal scripts;
    scripts.path = "library/scripts.assets";
    scripts.guid.data[3] = 7;
    fixture.externals.push_back(scripts);
    // File ID 2 is the second external, found at index 1, because file ID 0 is taken by the file
    // itself. The behaviour's own bytes repeat this same pair.
    fixture.scriptTypes.push_back(ScriptTypeReference{2, 11500000});

    FixtureType behaviour;
    // From version 16 the type carries the class ID 114. Older files name a script type by a
    // negative key, here -3, which the object record repeats while its class ID field holds 114.
    behaviour.typeID = version >= 16 ? 114 : -3;
    // An index into the script types, so 0 is the one entry added above. Version 17 stores it with
    // the type; versions 11 to 16 take it from the object record instead.
    behaviour.scriptTypeIndex = version >= 17 ? 0 : -1;
    behaviour.scriptID.hashData.u32[0] = 0xABCD;
    behaviour.oldTypeHash.hashData.u32[1] = 0x1234;
    behaviour.hasTree = typeTrees;
    if (typeTrees)
        behaviour.tree = WriterTestScriptBehaviourTree(version >= 14);
    fixture.types.push_back(behaviour);

    FixtureObject script;
    script.pathID = 3;
    // Relies on the behaviour's type having just been added last: after GameObject and Component
    // its index is 2. For older versions the key -3 is stored as its unsigned bit pattern,
    // 0xFFFFFFFD.
    script.type = version >= 16 ? uint32_t(fixture.types.size() - 1) : uint32_t(-3);
    script.classID = 114;
    script.scriptTypeIndex = version >= 11 ? 0 : -1;
    // The bytes are built in the file's byte order from the start, because an object record's data
    // is stored as given.
    StoredBytes bytes(bigEndian);
    // Follows the same version limit as the tree above: 28 bytes with 64-bit path IDs (12 + 4 +
    // 12), 20 with 32-bit ones (8 + 4 + 8). If the limits differ, tree and bytes no longer match.
    if (version >= 14)
        bytes.I32(0).Value<int64_t>(1).U8(1).Pad().I32(2).Value<int64_t>(11500000);
    else
        bytes.I32(0).I32(1).U8(1).Pad().I32(2).I32(11500000);
    script.data = bytes.Bytes();
    fixture.objects.push_back(script);
    return fixture;
}

// One sample file. The name is both the label in test output and the file name when the samples
// are saved, so it must be unique and usable as a file name.
struct WriterSampleFileRow
{
    const char* name;
    uint32_t version;
    bool bigEndian;
    bool typeTrees;
};
// The rows mix byte orders with both tree forms and the record layouts of the versions. Trees are
// left out for 17 and 13 alone, since before version 13 a file cannot say that it has none.
const WriterSampleFileRow kWriterSampleFiles[] = {
    {"v17", 17, false, true},
    {"v17-big", 17, true, true},
    {"v17-no-trees", 17, false, false},
    {"v16-big", 16, true, true},
    {"v15", 15, false, true},
    {"v14-big", 14, true, true},
    {"v13-no-trees", 13, false, false},
    {"v12", 12, false, true},
    {"v11-big", 11, true, true},
    {"v10", 10, false, true},
    {"v9-big", 9, true, true},
    {"v8", 8, false, true},
    {"v5-big", 5, true, true},
    {"v2", 2, false, true},
};

// Owns the two live objects behind the sample fixtures and destroys them at the end of the scope,
// also when a failed ASSERT leaves the test early.
class WriterSampleObjects
{
public:
    WriterSampleObjects()
    {
        // The classes must be registered before objects of them can be created by type record.
        EnsureAllClassesRegistered();
        m_GameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
        m_Component = static_cast<Component*>(CreateObjectOfType(Component::GetClassTypeRecord()));
        m_GameObject->SetName("Sample");
        m_GameObject->AppendComponentWithoutAttach(*m_Component);
    }
    ~WriterSampleObjects()
    {
        // Same order as when taking such a pair down by hand: out of the list, then the component,
        // then the GameObject.
        m_GameObject->RemoveComponentAtIndex(0);
        DestroyObjectInstance(m_Component);
        DestroyObjectInstance(m_GameObject);
    }
    // A copy would hold the same two pointers and destroy both objects a second time.
    WriterSampleObjects(const WriterSampleObjects&) = delete;
    WriterSampleObjects& operator=(const WriterSampleObjects&) = delete;

    GameObject* m_GameObject = nullptr;
    Component* m_Component = nullptr;
};
} // namespace

// Not a check: with QUELT_WRITE_SERIALIZED_FILE_SEEDS naming a folder, writes the sample files
// there (the fuzz target's seeds are made this way).
TEST(SerializedFileWriter, WritesTheSampleFilesWhenAskedTo)
{
    const char* folder = std::getenv("QUELT_WRITE_SERIALIZED_FILE_SEEDS");
    if (folder == nullptr)
        GTEST_SKIP() << "QUELT_WRITE_SERIALIZED_FILE_SEEDS names no folder";
    // Created after the skip above, so an ordinary test run does not build the objects for
    // nothing.
    WriterSampleObjects sample;
    for (const WriterSampleFileRow& row : kWriterSampleFiles)
    {
        SCOPED_TRACE(row.name);
        const SerializedFileFixture fixture =
            MakeSampleSerializedFileFixture(row.version, row.bigEndian, row.typeTrees, *sample.m_GameObject,
                *sample.m_Component);
        const std::vector<uint8_t> bytes = WriteSerializedFile(fixture);
        // Binary mode keeps the bytes unchanged, and a file of that name is replaced. The folder
        // must exist already, as fopen does not create it; otherwise the ASSERT below ends the
        // test.
        FILE* file = std::fopen((std::string(folder) + "/" + row.name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
    }
}

using SerializedFileWriterObjectOrder = OpenedFileTest;

TEST_F(SerializedFileWriterObjectOrder, ObjectsAddedInAnyOrderAreStoredByAscendingPathID)
{
    // Version 8 keeps its metadata after the objects, 13 stores 32-bit path IDs, 17 64-bit ones.
    for (uint32_t version : {8u, 13u, 17u})
    {
        SCOPED_TRACE(version);
        SerializedFileFixture fixture;
        fixture.version = version;
        fixture.types = {FixtureTypeOf(1)};
        // The first and only type has index 0, which versions from 16 on store; older records name
        // it by its ID, 1.
        const uint32_t type = version >= 16 ? 0 : 1;
        // Out of order, with a negative ID to show that the sort is signed: compared as unsigned,
        // -3 would come last. In the 32-bit form it must also come back as -3. The sizes 4, 5, 6
        // and 7 differ so that mixed-up records are noticed.
        const int64_t added[] = {24, 8, -3, 16};
        for (size_t i = 0; i < std::size(added); ++i)
            fixture.objects.push_back(FixtureObjectOf(added[i], type, 1, 4 + i));
        SerializedFileLayout layout;
        const std::vector<uint8_t> bytes = WriteSerializedFile(fixture, layout);
        ASSERT_EQ(layout.objectOffsets.size(), std::size(added));
        SerializedFile& file = NewFile();
        ASSERT_EQ(OpenBytes(file, bytes), kSerializedFileOpened);

        std::vector<int64_t> stored;
        for (const ObjectTableEntry& entry : file.GetObjects())
            stored.push_back(entry.pathID);
        EXPECT_EQ(stored, (std::vector<int64_t>{-3, 8, 16, 24}));
        // Each path ID answers its own object: its bytes, where the layout says they are.
        for (size_t i = 0; i < std::size(added); ++i)
        {
            SCOPED_TRACE(added[i]);
            ASSERT_TRUE(file.HasObject(added[i]));
            // The layout lists offsets in the order the objects were added, not in the stored
            // order, so index i belongs to added[i]. The byte check below compares the low byte of
            // the path ID, 0x18 for 24 and 0xFD for -3.
            EXPECT_EQ(file.GetByteStart(added[i]), layout.objectOffsets[i]);
            EXPECT_EQ(file.GetByteSize(added[i]), 4 + i);
            EXPECT_EQ(bytes[layout.objectOffsets[i]], static_cast<uint8_t>(added[i]));
        }
        // The objects' bytes follow their records.
        EXPECT_LT(layout.objectOffsets[2], layout.objectOffsets[1]);
        // By ascending path ID the added indices are 2, 1, 3, 0. Their sizes of 6, 5, 7 and 4
        // bytes each fit one 8-byte step, so they start at 0, 8, 16 and 24 from the first object.
        EXPECT_LT(layout.objectOffsets[1], layout.objectOffsets[3]);
        EXPECT_LT(layout.objectOffsets[3], layout.objectOffsets[0]);
    }
}

TEST_F(SerializedFileWriterObjectOrder, AStoredObjectKeepsItsOwnTreeAndBytes)
{
    // Version 13 names types by class ID in its records, 17 by type index.
    for (uint32_t version : {13u, 17u})
    {
        SCOPED_TRACE(version);
        EnsureAllClassesRegistered();
        SerializedFileFixture fixture;
        fixture.version = version;
        // Fits the small tree: m_Value is 7 and m_Name is "hi" with two bytes of padding, in
        // little-endian order like the file.
        const std::vector<uint8_t> stored = {7, 0, 0, 0, 2, 0, 0, 0, 'h', 'i', 0, 0};
        EXPECT_EQ(fixture.AddStoredObject(1, WriterTestSmallTree(), stored, 5), 0u);
        EXPECT_EQ(fixture.AddStoredObject(4, WriterTestSmallTree(), {1, 0, 0, 0, 0, 0, 0, 0}, 6), 1u);
        ASSERT_EQ(fixture.types.size(), 2u);
        SerializedFileLayout layout;
        const std::vector<uint8_t> bytes = WriteSerializedFile(fixture, layout);
        SerializedFile& file = NewFile();
        ASSERT_EQ(OpenBytes(file, bytes), kSerializedFileOpened);
        ASSERT_TRUE(file.HasObject(5));
        EXPECT_EQ(file.GetByteSize(5), stored.size());
        const auto start = bytes.begin() + static_cast<std::ptrdiff_t>(layout.objectOffsets[0]);
        EXPECT_TRUE(std::equal(stored.begin(), stored.end(), start));
        const TypeTree* tree = file.GetTypeTreeOfObject(5);
        ASSERT_NE(tree, nullptr);
        // The tree keeps the name it was given, although the type is added under class ID 1. The
        // reader finds the class by that ID, as the checks below show, and not by the name in the
        // tree.
        EXPECT_STREQ(tree->Root().Type(), "MyClass");
        EXPECT_EQ(file.GetTypeOfObject(5), FindTypeByPersistentID(1));
        EXPECT_EQ(file.GetTypeOfObject(6), FindTypeByPersistentID(4));
    }
}

TEST_F(SerializedFileWriterObjectOrder, APathIDGivenTwiceIsRefused)
{
    SerializedFileFixture fixture = WriterTestFixtureWithObjects(17, 3);
    // The path IDs are now 1, 2, 1. The equal ones are not neighbours as added, so a check of
    // adjacent entries finds them only after sorting.
    fixture.objects[2].pathID = 1;
    const std::string message = "Two objects of the fixture have path ID 1; a serialized file stores each path ID once.";
    {
        LogCapture capture;
        SerializedFileLayout layout;
        EXPECT_TRUE(WriteSerializedFile(fixture, layout).empty());
        // A refused write must not leave offsets that a caller could take for those of a real
        // file.
        EXPECT_TRUE(layout.objectOffsets.empty());
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{message});
    }
    {
        LogCapture capture;
        const std::string path = ScratchPath("twice.assets");
        // Refusal has to come before the file is created: the call answers false, reports the
        // error once and leaves nothing at the path.
        EXPECT_FALSE(WriteSerializedFileToPath(fixture, core::string(path.c_str())));
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{message});
        EXPECT_FALSE(std::ifstream(path).good());
    }
    // Kept in its order on purpose, the table is written as given, for the reader to refuse.
    fixture.keepObjectOrder = true;
    EXPECT_FALSE(WriteSerializedFile(fixture).empty());
}

using SerializedFileWriterSamples = OpenedFileTest;

TEST_F(SerializedFileWriterSamples, EverySampleFileOpensWithItsThreeObjectsAndItsScriptReference)
{
    WriterSampleObjects sample;
    for (const WriterSampleFileRow& row : kWriterSampleFiles)
    {
        SCOPED_TRACE(row.name);
        const SerializedFileFixture fixture =
            MakeSampleSerializedFileFixture(row.version, row.bigEndian, row.typeTrees, *sample.m_GameObject,
                *sample.m_Component);
        SerializedFile& file = NewFile();
        // Captures the log while the file is opened; a sample that opens but makes the reader
        // report something also fails.
        LogCapture capture;
        ASSERT_EQ(OpenFixture(file, fixture), kSerializedFileOpened);
        EXPECT_TRUE(capture.Empty());
        // Bytes need swapping when the file's order differs from the machine's, so equality with
        // the row's flag presumes a little-endian machine.
        EXPECT_EQ(file.IsSwapBytes(), row.bigEndian);
        EXPECT_EQ(file.HasTypeTrees(), row.typeTrees);
        const dynamic_array<ObjectTableEntry>& objects = file.GetObjects();
        ASSERT_EQ(objects.size(), 3u);
        const int32_t classes[] = {1, 2, 114};
        for (size_t i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            // The objects were added in ascending order, so table position i holds path ID i + 1;
            // the class IDs above follow that order too.
            EXPECT_EQ(objects[i].pathID, int64_t(i) + 1);
            const TypeRecord* type = file.GetTypeOfObject(objects[i].pathID);
            ASSERT_NE(type, nullptr);
            EXPECT_EQ(type->persistentTypeID, classes[i]);
        }
        // Old versions find the script in the behaviour's own bytes; later ones list it.
        ASSERT_EQ(file.GetScriptTypes().size(), 1u);
        // The same pair is expected for each row, whether it was read from the script type table
        // or, before version 11, recovered from the behaviour's bytes. This is why the fixture
        // must keep the two equal.
        EXPECT_EQ(file.GetScriptTypes()[0], (ScriptTypeReference{2, 11500000}));
        ASSERT_EQ(file.GetExternalCount(), 2u);
        EXPECT_STREQ(file.GetExternal(1).path.c_str(), "library/scripts.assets");
    }
}
