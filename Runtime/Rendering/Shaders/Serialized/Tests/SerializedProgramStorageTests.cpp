// The stored bytes of sub-programs and their parameter tables: widths, padding, sign extension,
// exact list capacities, and counts that could not fit in the data.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedProgram.h"
#include "Runtime/Rendering/Shaders/Serialized/Tests/SerializedRecordTestSupport.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"

namespace
{
// Stores one sub-program through the unswapped binary writer. The tests below compare these bytes,
// or just their number, with what they expect.
std::vector<uint8_t> StoredSubProgramBytes(const SerializedSubProgram& subProgram)
{
    StoredSubProgramRoot root {subProgram};
    return WriteStoredBytes<BinaryStreamWriteTransfer>(root);
}

// The bytes of an empty sub-program from its tier onwards, with `lists` put in place of the eight
// list counts.
StoredBytes EmptySubProgramHead()
{
    // These 16 bytes come before the tier: a blob index with every bit set, then zeros for the
    // channel count, the channel source map and the keyword count. A test appends the tier,
    // program type, two padding bytes, eight list counts and the requirements itself.
    StoredBytes bytes(false);
    bytes.Value(uint32_t(0xFFFFFFFFu)).I32(0).I32(0).I32(0);
    return bytes;
}

// Fills a parameter in one call. The flags tell the two sorts apart: kValueParamMatrix makes a
// matrix, 0 a vector.
ValueParameter MakeValue(int32_t nameIndex, int32_t index, int32_t arraySize, int32_t type, uint8_t rows, uint8_t columns,
    uint8_t flags)
{
    ValueParameter value;
    value.m_NameIndex = nameIndex;
    value.m_Index = index;
    value.m_ArraySize = arraySize;
    value.m_Type = type;
    value.m_RowCount = rows;
    value.m_ColCount = columns;
    value.m_Flags = flags;
    return value;
}
}

// The 56 bytes are 16 of head, 4 for tier, program type and padding, 8 x 4 = 32 of list counts,
// and 4 of requirements. The comparison also pins the defaults of a new sub-program, such as tier
// 3 and a blob index with every bit set.
TEST(SerializedProgramStorage, AnEmptySubProgramStoresAsFiftySixBytes)
{
    const StoredBytes expected = EmptySubProgramHead()
                                     .U8(3)  // tier: any
                                     .U8(0)  // program type
                                     .Raw({0, 0})
                                     .I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0)
                                     .I32(0); // requirements
    SerializedSubProgram empty;
    EXPECT_EQ(StoredSubProgramBytes(empty), expected.Bytes());
    EXPECT_EQ(expected.Bytes().size(), 56u);

    // The same bytes are read back. An end position of 56 shows that the reader stepped over the
    // padding and took neither more nor less than the writer stored.
    StoredSubProgramRoot read;
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(expected.Bytes(), read);
    EXPECT_FALSE(result.outOfRange);
    EXPECT_EQ(result.endPosition, 56u);
    EXPECT_EQ(read.subProgram.m_BlobIndex, kNoShaderBlobIndex);
    // Nothing read: the reserved room stays.
    EXPECT_EQ(read.subProgram.m_VectorParams.capacity(), 8u);
}

// Each row fills one list of an otherwise empty sub-program. The list's count is already part of
// the 56 bytes, so the difference is just elements and padding. A vector, for example, takes three
// 4-byte integers, two single bytes and 2 of padding, which makes 16.
TEST(SerializedProgramStorage, ListsTakeTheirElementWidthsAndPadding)
{
    struct Case
    {
        const char* name;
        void (*fill)(SerializedSubProgram&);
        size_t bytes;  // beyond the 56 of an empty sub-program
    };
    const Case cases[] = {
        {"three channels: 6 bytes, then 2 of padding",
            [](SerializedSubProgram& s) { s.m_Channels.m_Channels.resize_initialized(3); }, 8},
        {"one keyword index: 2 bytes, then 2 of padding", [](SerializedSubProgram& s) { s.m_KeywordIndices.push_back(7); }, 4},
        {"two vectors, 16 each", [](SerializedSubProgram& s) { s.m_VectorParams.resize_initialized(2); }, 32},
        {"one matrix, 16", [](SerializedSubProgram& s) { s.m_MatrixParams.resize_initialized(1); }, 16},
        {"one texture, 13 and 3 of padding", [](SerializedSubProgram& s) { s.m_TextureParams.resize_initialized(1); }, 16},
        {"buffers: 8 each, none between", [](SerializedSubProgram& s) { s.m_BufferParams.resize_initialized(3); }, 24},
        {"random-write targets: 12 each", [](SerializedSubProgram& s) { s.m_UAVParams.resize_initialized(3); }, 36},
        {"samplers: 8 each", [](SerializedSubProgram& s) { s.m_Samplers.resize_initialized(3); }, 24},
        {"a constant buffer with one matrix and two vectors: 4 + (4 + 16) + (4 + 32) + 4",
            [](SerializedSubProgram& s) {
                // The parameters are added as vector, matrix, vector but stored as two lists, the
                // matrices first. With m_NameIndex and m_Size at 4 bytes each, one matrix at 4 +
                // 16 and two vectors at 4 + 32, the buffer adds 64 bytes.
                s.AddConstantBuffer("Block", 64);
                s.AddVectorParam("_A", 0, 0, 0, 4);
                s.AddMatrixParam("_M", 16, 0, 0, 4);
                s.AddVectorParam("_B", 80, 0, 0, 4);
            },
            64},
    };
    for (const Case& row : cases)
    {
        // The rows share one expectation, so the trace is what names the failing row.
        SCOPED_TRACE(row.name);
        SerializedSubProgram subProgram;
        row.fill(subProgram);
        EXPECT_EQ(StoredSubProgramBytes(subProgram).size(), 56u + row.bytes);
    }
}

// Bytes with the top bit set show which fields are widened as signed. Tier, program type,
// parameter type and texture dimension turn 0xFF into -1, 0x80 into -128 and 0xFE into -2. A
// vector's dimension and a matrix's row count stay unsigned, so 0xFF reads as 255.
TEST(SerializedProgramStorage, OneByteFieldsAreSignExtendedExceptTheDimensionAndRowCount)
{
    const std::vector<uint8_t> stored = EmptySubProgramHead()
                                            .U8(0xFF)  // tier
                                            .U8(0xFF)  // program type
                                            .Raw({0, 0})
                                            .I32(1)  // one vector
                                            .I32(0).I32(4).I32(0).U8(0xFF).U8(0xFF).Raw({0, 0})
                                            .I32(1)  // one matrix
                                            .I32(1).I32(8).I32(2).U8(0x80).U8(0xFF).Raw({0, 0})
                                            .I32(1)  // one texture
                                            .I32(2).I32(3).I32(-1).U8(0xFE).Raw({0, 0, 0})
                                            .I32(0).I32(0).I32(0).I32(0).I32(0)
                                            .I32(0)
                                            .Bytes();
    StoredSubProgramRoot read;
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(stored, read);
    // Stops the test here if the read ran past the data, since the checks below index into lists
    // that might then be empty.
    ASSERT_FALSE(result.outOfRange);
    EXPECT_EQ(result.endPosition, stored.size());
    const SerializedSubProgram& s = read.subProgram;
    EXPECT_EQ(s.m_ShaderHardwareTier, -1);
    EXPECT_EQ(s.m_GpuProgramType, -1);
    ASSERT_EQ(s.m_VectorParams.size(), 1u);
    EXPECT_EQ(s.m_VectorParams[0].m_Type, -1);
    EXPECT_EQ(s.m_VectorParams[0].m_ColCount, 0xFF);  // the dimension's byte as stored
    // A vector stays a vector whatever its dimension byte says, even at 255.
    EXPECT_FALSE(s.m_VectorParams[0].IsMatrix());
    ASSERT_EQ(s.m_MatrixParams.size(), 1u);
    EXPECT_EQ(s.m_MatrixParams[0].m_Type, -128);
    EXPECT_EQ(s.m_MatrixParams[0].m_RowCount, 0xFF);
    // A stored matrix has a byte for its rows but none for its columns, so the read fills in the
    // constant.
    EXPECT_EQ(s.m_MatrixParams[0].m_ColCount, kSerializedMatrixColumns);
    EXPECT_TRUE(s.m_MatrixParams[0].IsMatrix());
    ASSERT_EQ(s.m_TextureParams.size(), 1u);
    EXPECT_EQ(s.m_TextureParams[0].m_Dimension, -2);
    EXPECT_EQ(s.m_TextureParams[0].m_SamplerIndex, -1);
    // And back to the same bytes: narrowed to the low byte.
    EXPECT_EQ(StoredSubProgramBytes(s), stored);
}

// Gives the fields values that a wrong width or sign would change, stores them once, and reads the
// bytes back through both the binary and the type-checked reader. Both must give the same record.
TEST(SerializedProgramStorage, EveryFieldRoundTripsAndNoBlobEntrySurvives)
{
    SerializedSubProgram source;
    source.m_BlobIndex = 0xFFFFFFFFu;
    source.m_ShaderHardwareTier = 1;
    source.m_GpuProgramType = 6;
    source.m_ShaderRequirements = 0x21;
    source.m_Channels.m_Channels.push_back(ShaderBindChannel {0, 0});
    // A channel stores source and target in one byte each, so -1 becomes 0xFF and comes back as -1
    // only if the read extends the sign.
    source.m_Channels.m_Channels.push_back(ShaderBindChannel {-1, -1});
    source.m_Channels.m_Channels.push_back(ShaderBindChannel {3, 12});
    source.m_Channels.m_SourceMap = 0x80000009u;
    source.m_KeywordIndices.push_back(4);
    // The largest two-byte index; a read that extended the sign would give -1 instead of 65535.
    source.m_KeywordIndices.push_back(65535);
    source.m_VectorParams.push_back(MakeValue(1, 0, 0, 0, 1, 4, 0));
    source.m_MatrixParams.push_back(MakeValue(2, 16, 3, 5, 4, 4, kValueParamMatrix));
    TextureParameter texture;
    texture.m_NameIndex = 3;
    texture.m_Index = 1;
    texture.m_SamplerIndex = 2;
    texture.m_Dimension = 4;
    source.m_TextureParams.push_back(texture);
    source.m_BufferParams.resize_initialized(1);
    source.m_BufferParams[0].m_NameIndex = 4;
    source.m_BufferParams[0].m_Index = 7;
    ConstantBuffer* buffer = source.m_ConstantBuffers.emplace_back();
    buffer->m_NameIndex = 5;
    buffer->m_Size = 96;
    // The matrix goes in before the vector because a stored buffer keeps its matrix list first.
    // The checks after the read therefore find the matrix at index 0 and the three-column vector
    // at index 1.
    buffer->m_ValueParams.push_back(MakeValue(6, 0, 0, 0, 4, 4, kValueParamMatrix));
    buffer->m_ValueParams.push_back(MakeValue(7, 64, 2, 1, 1, 3, 0));
    source.m_ConstantBufferBindings.resize_initialized(1);
    source.m_ConstantBufferBindings[0].m_NameIndex = 5;
    source.m_ConstantBufferBindings[0].m_Index = 2;
    UAVParameter uav;
    uav.m_NameIndex = 8;
    uav.m_Index = 1;
    uav.m_OriginalIndex = 9;
    source.m_UAVParams.push_back(uav);
    source.m_Samplers.push_back(SamplerParameter {3, 0xABCDu});

    const std::vector<uint8_t> stored = StoredSubProgramBytes(source);
    for (const bool typeChecked : {false, true})
    {
        SCOPED_TRACE(typeChecked ? "type-checked" : "binary");
        StoredSubProgramRoot read;
        if (typeChecked)
        {
            // The tree is built from an empty record, not from the source: it describes the types,
            // while the list lengths come from the stored bytes.
            StoredSubProgramRoot prototype;
            TypeTree tree(kMemTempAlloc);
            BuildRecordTree(prototype, tree, "SerializedSubProgram");
            ASSERT_TRUE(ReadRecordTypeChecked(tree, stored, read, "SerializedSubProgram"));
        }
        else
        {
            ASSERT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(stored, read).outOfRange);
        }
        const SerializedSubProgram& s = read.subProgram;
        EXPECT_EQ(s.m_BlobIndex, 0xFFFFFFFFu);
        EXPECT_EQ(s.m_ShaderHardwareTier, 1);
        EXPECT_EQ(s.m_GpuProgramType, 6);
        EXPECT_EQ(s.m_ShaderRequirements, 0x21);
        // The sizes are asserted before elements are looked at, so a short list ends the test
        // instead of being indexed out of bounds.
        ASSERT_EQ(s.m_Channels.m_Channels.size(), 3u);
        EXPECT_EQ(s.m_Channels.m_Channels[1].source, -1);
        EXPECT_EQ(s.m_Channels.m_Channels[1].target, -1);
        EXPECT_EQ(s.m_Channels.m_Channels[2].target, 12);
        EXPECT_EQ(s.m_Channels.m_SourceMap, 0x80000009u);
        ASSERT_EQ(s.m_KeywordIndices.size(), 2u);
        EXPECT_EQ(s.m_KeywordIndices[1], 65535);
        ASSERT_EQ(s.m_ConstantBuffers.size(), 1u);
        ASSERT_EQ(s.m_ConstantBuffers[0].m_ValueParams.size(), 2u);
        EXPECT_TRUE(s.m_ConstantBuffers[0].m_ValueParams[0].IsMatrix());
        EXPECT_EQ(s.m_ConstantBuffers[0].m_ValueParams[1].m_ColCount, 3);
        EXPECT_EQ(s.m_ConstantBuffers[0].m_Size, 96);
        EXPECT_EQ(s.m_Samplers[0].m_SamplerState, 0xABCDu);
        EXPECT_EQ(s.m_Samplers[0].m_BindPoint, 3u);
        EXPECT_EQ(s.m_UAVParams[0].m_OriginalIndex, 9);
        // Writing the record again covers the fields that have no check of their own above, such
        // as the texture parameters and the buffer bindings.
        EXPECT_EQ(StoredSubProgramBytes(s), stored);
    }
}

// A new sub-program has room for eight vectors. A read that finds elements must leave the capacity
// equal to the count, whether that means shrinking (5), keeping (8) or growing (9), while a count
// of 0 leaves the reservation alone.
TEST(SerializedProgramStorage, ReadListsEndWithExactlyTheirStoredCount)
{
    struct Case
    {
        int32_t vectors;
        size_t capacity;
    };
    const Case cases[] = {
        {5, 5},  // less than the reserved 8: no spare room is kept
        {8, 8},  // exactly the reserved room
        {9, 9},
        {0, 8},  // nothing read: the reservation stays
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.vectors);
        SerializedSubProgram source;
        for (int32_t i = 0; i < row.vectors; ++i)
            source.m_VectorParams.push_back(MakeValue(i, i * 16, 0, 0, 1, 4, 0));
        // A new record for each row, so that the read starts from the reserved capacity of 8 and
        // not from what the previous row left.
        StoredSubProgramRoot read;
        ASSERT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(StoredSubProgramBytes(source), read).outOfRange);
        EXPECT_EQ(read.subProgram.m_VectorParams.size(), size_t(row.vectors));
        EXPECT_EQ(read.subProgram.m_VectorParams.capacity(), row.capacity);
    }

    // ResizeExact is also tried directly. Growing from 1 to 4 elements fits the reserved room and
    // keeps capacity 4; going down to 2 must give up the spare room as well, with the first
    // element still holding its value.
    dynamic_array<int32_t> list;
    list.reserve(4);
    list.push_back(1);
    ResizeExact(list, 4);  // grows in place into its exact capacity
    EXPECT_EQ(list.capacity(), 4u);
    ResizeExact(list, 2);
    EXPECT_EQ(list.capacity(), 2u);
    EXPECT_EQ(list[0], 1);
}

// A stored count is checked against the bytes that are left before the list is resized. Otherwise
// a damaged count could ask for a huge block of memory, or send the read past the end of the data.
TEST(SerializedProgramStorage, ACountThatCannotFitInTheDataIsRefusedBeforeAnyListIsSized)
{
    struct Case
    {
        const char* name;
        int32_t count;
    };
    // At 16 bytes a vector, a count of 3 needs 48 bytes where 36 are left. For 0x7FFFFFFF the
    // product no longer fits in 32 bits, so a check that multiplied in that width would wrap
    // around.
    const Case cases[] = {
        {"a negative count", -1},
        {"more vectors than the bytes left could hold", 3},
        {"a count near the top of the range", 0x7FFFFFFF},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        // 36 bytes follow the count: two vectors would fit, three not.
        const std::vector<uint8_t> stored =
            EmptySubProgramHead().U8(3).U8(0).Raw({0, 0}).I32(row.count).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0)
                .I32(0).I32(0).I32(0).Bytes();
        StoredSubProgramRoot read;
        // The capture is in place before the read because a refusal has to leave a message in the
        // log as well as set the out-of-range result.
        LogCapture capture;
        // Taken right before the read, so that building the test bytes does not count towards the
        // allocations.
        const uint64_t before = GetThreadAllocationCount();
        const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(stored, read);
        EXPECT_TRUE(result.outOfRange);
        EXPECT_FALSE(capture.Empty());
        EXPECT_TRUE(read.subProgram.m_VectorParams.empty());
        // An unchanged capacity of 8 shows that the refusal came before the list was touched.
        EXPECT_EQ(read.subProgram.m_VectorParams.capacity(), 8u);
        // A few small blocks at most (the refused list's wrapper), never one sized by the count.
        EXPECT_LT(GetThreadAllocationCount() - before, 64u);
    }
}

namespace
{
// A sub-program stored before it knew its tier and requirements.
struct OldSubProgram
{
    // A value of its own, different from the one a new sub-program holds, so the test can tell
    // that this field really came from the stored data.
    uint32_t m_BlobIndex = 4;

    // The same type string as the current record, so that the old data passes for an earlier
    // layout of the same type.
    static const char* GetTypeString() { return "SerializedSubProgram"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_BlobIndex, "m_BlobIndex");
    }
};
}

// Both the tree and the bytes come from the old layout, while the record read into is the current
// one. Fields are matched by name: m_BlobIndex is found and set to 4, and those the tree does not
// have keep their defaults.
TEST(SerializedProgramStorage, ATypeCheckedReadKeepsWhatTheStoredDataLacks)
{
    OldSubProgram old;
    TypeTree tree(kMemTempAlloc);
    BuildRecordTree(old, tree, "SerializedSubProgram");
    StoredSubProgramRoot read;
    ASSERT_TRUE(ReadRecordTypeChecked(tree, WriteStoredBytes<BinaryStreamWriteTransfer>(old), read, "SerializedSubProgram"));
    EXPECT_EQ(read.subProgram.m_BlobIndex, 4u);
    EXPECT_EQ(read.subProgram.m_ShaderHardwareTier, kShaderHardwareTierAny);
    EXPECT_EQ(read.subProgram.m_ShaderRequirements, 0);
    // A list that the stored data lacks is not resized either, so it keeps its reserved room.
    EXPECT_EQ(read.subProgram.m_VectorParams.capacity(), 8u);
}

// The record is empty, yet the tree must still describe the elements of its lists, because a
// type-checked read finds its way through list elements by these nodes.
TEST(SerializedProgramStorage, TheTypeTreeDescribesEveryListFromItsPrototype)
{
    StoredSubProgramRoot root;
    TypeTree tree(kMemTempAlloc);
    BuildRecordTree(root, tree, "SerializedSubProgram");
    const TypeTreeIterator base = tree.Root();
    EXPECT_EQ(base.GetNode().m_Version, 2);
    std::vector<std::string> names;
    for (TypeTreeIterator child = base.FirstChild(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    // The order counts as much as the names: it is the stored order, and the binary kinds move the
    // fields in it without any names to go by.
    const std::vector<std::string> expected = {"m_BlobIndex", "m_Channels", "m_KeywordIndices", "m_ShaderHardwareTier",
        "m_GpuProgramType", "m_VectorParams", "m_MatrixParams", "m_TextureParams", "m_BufferParams", "m_ConstantBuffers",
        "m_ConstantBufferBindings", "m_UAVParams", "m_Samplers", "m_ShaderRequirements"};
    EXPECT_EQ(names, expected);

    // A vector element: 14 bytes of fields, padded after its dimension; a buffer element is not.
    const TypeTreeIterator vector = FindTypeTreeNodeByPath(base, "m_VectorParams").ContainerElement();
    // The 14 bytes are three 4-byte integers and two single bytes. The padding request sits on the
    // last field, and the element node carries a second flag saying that something inside it is
    // aligned.
    ASSERT_FALSE(vector.IsNull());
    EXPECT_STREQ(vector.Type(), "VectorParameter");
    EXPECT_NE(vector.GetNode().m_MetaFlag & kTransferMetaAnyChildAligned, 0u);
    EXPECT_NE(vector.FirstChild().LastSibling().GetNode().m_MetaFlag & kTransferMetaAlignBytes, 0u);
    EXPECT_STREQ(vector.FirstChild().LastSibling().Type(), "SInt8");
    const TypeTreeIterator buffer = FindTypeTreeNodeByPath(base, "m_BufferParams").ContainerElement();
    // A buffer element is two 4-byte integers, 8 bytes in all, which ends on a boundary without
    // padding, so the flag must be absent.
    EXPECT_EQ(buffer.GetNode().m_MetaFlag & kTransferMetaAnyChildAligned, 0u);
    EXPECT_EQ(buffer.GetNode().m_ByteSize, 8);
    const TypeTreeIterator channel = FindTypeTreeNodeByPath(base, "m_Channels.m_Channels").ContainerElement();
    EXPECT_STREQ(channel.Type(), "ShaderBindChannel");
    // Source and target take one byte each. The elements are not padded one by one, which is why
    // three channels make 6 bytes and a single 2-byte padding after them.
    EXPECT_EQ(channel.GetNode().m_ByteSize, 2);
    const TypeTreeIterator tier = FindTypeTreeNodeByPath(base, "m_ShaderHardwareTier");
    EXPECT_STREQ(tier.Type(), "SInt8");
    EXPECT_EQ(tier.GetNode().m_ByteSize, 1);
    // The second child of a constant buffer element has to be the matrix list. The vectors come
    // later, whatever order the parameters were added in.
    const TypeTreeIterator matrices = FindTypeTreeNodeByPath(base, "m_ConstantBuffers").ContainerElement().FirstChild().Next();
    EXPECT_STREQ(matrices.Name(), "m_MatrixParams");
}
