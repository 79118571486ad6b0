// The binary reads keep a stored sub-program's lists in one block, shared with the program's other
// sub-programs: they give what reading list by list gave on every truncation and corruption of the
// bytes, in both byte orders, wherever the bytes lie in the source's blocks; a program's read costs
// a few blocks, not a list each; and copies, moves, appends and reads into a sub-program read
// before never leave a list viewing a freed block.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedProgram.h"
#include "Runtime/Rendering/Shaders/Serialized/Tests/SerializedRecordTestSupport.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
// Array size and type follow from the name index, so neighbouring records differ and a swapped or
// shifted element shows up in the comparison: name 7 gives array size 1 and type 1, name 8 gives 2
// and 0.
ValueParameter OneBlockValue(int32_t nameIndex, int32_t index, uint8_t rows, uint8_t columns, uint8_t flags)
{
    ValueParameter value;
    value.m_NameIndex = nameIndex;
    value.m_Index = index;
    value.m_ArraySize = nameIndex % 3;
    value.m_Type = nameIndex % 2;
    value.m_RowCount = rows;
    value.m_ColCount = columns;
    value.m_Flags = flags;
    return value;
}

// Every list filled, constant buffers with matrices and vectors, with vectors only and with
// nothing; `seed` varies the values.
SerializedSubProgram EveryListSubProgram(int32_t seed)
{
    SerializedSubProgram sub;
    sub.m_BlobIndex = uint32_t(seed);
    sub.m_ShaderHardwareTier = 1;
    sub.m_GpuProgramType = 7;
    sub.m_ShaderRequirements = 0x21 + seed;
    sub.m_Channels.Bind(0, 0);
    sub.m_Channels.Bind(2, 3);
    sub.m_Channels.Bind(3, 12);
    // 65535 is the largest value a uint16_t holds, so a sign-extended copy would differ. Three
    // keywords make 6 bytes, which is not a whole number of four-byte words.
    for (uint16_t keyword : {uint16_t(seed), uint16_t(4), uint16_t(65535)})
        sub.m_KeywordIndices.push_back(keyword);
    sub.m_VectorParams.push_back(OneBlockValue(1, 0, 1, 4, 0));
    sub.m_VectorParams.push_back(OneBlockValue(2, 16 + seed, 1, 3, 0));
    sub.m_MatrixParams.push_back(OneBlockValue(3, 32, 4, 4, kValueParamMatrix));
    TextureParameter texture;
    texture.m_NameIndex = 4;
    texture.m_Index = seed;
    texture.m_SamplerIndex = 2;
    texture.m_Dimension = 4;
    sub.m_TextureParams.push_back(texture);
    sub.m_BufferParams.resize_initialized(2);
    // Entry 0 stays as resize_initialized left it, so the list holds one default record and one
    // filled one.
    sub.m_BufferParams[1].m_NameIndex = 5;
    sub.m_BufferParams[1].m_Index = 7;
    // Each buffer is filled before the next emplace_back, since a growing list may move its
    // elements and leave this pointer behind.
    ConstantBuffer* mixed = sub.m_ConstantBuffers.emplace_back();
    mixed->m_NameIndex = 6;
    mixed->m_Size = 96;
    mixed->m_ValueParams.push_back(OneBlockValue(7, 0, 4, 4, kValueParamMatrix));
    mixed->m_ValueParams.push_back(OneBlockValue(8, 64, 1, 2, 0));
    mixed->m_ValueParams.push_back(OneBlockValue(9, 80, 1, 4, 0));
    ConstantBuffer* vectors = sub.m_ConstantBuffers.emplace_back();
    vectors->m_NameIndex = 10;
    vectors->m_Size = 16;
    vectors->m_ValueParams.push_back(OneBlockValue(11, 0, 1, 4, 0));
    // This buffer has a size but no values, which gives an empty list between filled ones.
    sub.m_ConstantBuffers.emplace_back()->m_Size = 4;
    sub.m_ConstantBufferBindings.resize_initialized(1);
    sub.m_ConstantBufferBindings[0].m_NameIndex = 6;
    sub.m_ConstantBufferBindings[0].m_Index = 2 + seed;
    UAVParameter uav;
    uav.m_NameIndex = 12;
    uav.m_Index = 1;
    uav.m_OriginalIndex = 9;
    sub.m_UAVParams.push_back(uav);
    sub.m_Samplers.push_back(SamplerParameter {3, 0xABCDu});
    sub.m_Samplers.push_back(SamplerParameter {4, 0x1234u + uint32_t(seed)});
    return sub;
}

// The read under test, as a functor that ReadOneBlockBytes can call with whichever transfer type
// it is given.
struct OneBlockSubProgramRead
{
    template<class Transfer>
    void operator()(Transfer& transfer, SerializedSubProgram& sub) const
    {
        TransferSerializedSubProgram(transfer, sub);
    }
};

// The reference read: the tests take its result, on damaged bytes too, as the right one.
struct ListByListSubProgramRead
{
    template<class Transfer>
    void operator()(Transfer& transfer, SerializedSubProgram& sub) const
    {
        ReadSerializedSubProgramListByList(transfer, sub);
    }
};

// The variants of `stored` the readers must agree on: the bytes themselves, every truncation, and
// each aligned word replaced by counts that are negative, huge, small or larger than the bytes.
std::vector<std::pair<std::string, std::vector<uint8_t>>> OneBlockInputs(const std::vector<uint8_t>& stored)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> inputs;
    inputs.emplace_back("as stored", stored);
    // The full length is left out because "as stored" already covers it; length 0 gives an empty
    // input.
    for (size_t length = 0; length < stored.size(); ++length)
        inputs.emplace_back("cut to " + std::to_string(length), std::vector<uint8_t>(stored.begin(), stored.begin() + length));
    // The bound keeps the four-byte copy inside the vector. With 100 stored bytes there are 1 +
    // 100 + 25 * 4 = 201 inputs.
    for (size_t offset = 0; offset + 4 <= stored.size(); offset += 4)
    {
        // The words are copied in machine order, so the swapped reader sees other values: 3
        // becomes 50331648, 0x100 becomes 65536 and 0x7FFFFFFF becomes -129.
        for (const uint32_t word : {0xFFFFFFFFu, 0x7FFFFFFFu, 3u, 0x100u})
        {
            // Starts again from the intact bytes, so exactly one word is replaced in each input.
            std::vector<uint8_t> corrupt = stored;
            std::memcpy(corrupt.data() + offset, &word, 4);
            inputs.emplace_back("word at " + std::to_string(offset) + " = " + std::to_string(word), corrupt);
        }
    }
    return inputs;
}

// Runs both readers over each input in each layout. They must agree on the range error and the end
// position as well as on the contents, because whatever is stored next is read from that position.
template<class WriteKind, class ReadKind>
void ExpectOneBlockReadsAsListByList(const char* order)
{
    SCOPED_TRACE(order);
    StoredSubProgramRoot source {EveryListSubProgram(5)};
    const std::vector<uint8_t> stored = WriteStoredBytes<WriteKind>(source);
    LogCapture capture;
    for (const OneBlockLayout& layout : kOneBlockLayouts)
    {
        SCOPED_TRACE(layout.name);
        for (const auto& [name, bytes] : OneBlockInputs(stored))
        {
            SCOPED_TRACE(name);
            // Both targets are new for each input, so nothing from an earlier input can hide a
            // list that was not read.
            SerializedSubProgram oneBlock;
            SerializedSubProgram listByList;
            const StoredReadResult got = ReadOneBlockBytes<ReadKind>(bytes, layout, oneBlock, OneBlockSubProgramRead {});
            const StoredReadResult expected = ReadOneBlockBytes<ReadKind>(bytes, layout, listByList, ListByListSubProgramRead {});
            EXPECT_EQ(got.outOfRange, expected.outOfRange);
            EXPECT_EQ(got.endPosition, expected.endPosition);
            ExpectSameSubProgram(oneBlock, listByList);
            // Stops at the first mismatch, which the three traces locate by byte order, layout and
            // input. HasFailure covers the whole test, so after a failure in one byte order the
            // next call ends after its first input.
            if (testing::Test::HasFailure())
                return;
        }
    }
}

// Every third sub-program is a default one without lists: of 7, those at 2 and 5; of 30, ten,
// which leaves 20 filled.
SerializedProgram OneBlockProgram(int32_t subPrograms)
{
    SerializedProgram program;
    for (int32_t i = 0; i < subPrograms; ++i)
        program.m_SubPrograms.push_back(i % 3 == 2 ? SerializedSubProgram() : EveryListSubProgram(i));
    return program;
}

// Gives bytes that tests can compare in place of the fields. The root takes a copy of the
// sub-program, and that copy reads through each list, so it depends on the viewed block still
// being alive.
std::vector<uint8_t> StoredOneBlockSubProgram(const SerializedSubProgram& sub)
{
    StoredSubProgramRoot root {sub};
    return WriteStoredBytes<BinaryStreamWriteTransfer>(root);
}
} // namespace

TEST(SubProgramOneBlockRead, GivesWhatReadingListByListGaveOnEveryTruncationAndCorruption)
{
    ExpectOneBlockReadsAsListByList<BinaryStreamWriteTransfer, BinaryStreamReadTransfer>("machine order");
    ExpectOneBlockReadsAsListByList<SwappedBinaryStreamWriteTransfer, SwappedBinaryStreamReadTransfer>("other byte order");
}

// Seven sub-programs put filled and empty ones next to each other, so a share worked out wrongly
// for one would spoil the lists of those after it.
TEST(SubProgramOneBlockRead, AProgramsSubProgramsReadAsListByListFromOneStaging)
{
    SerializedProgram source = OneBlockProgram(7);
    ExpectProgramReadsAsListByList(WriteStoredBytes<BinaryStreamWriteTransfer>(source));
}

TEST(SubProgramOneBlockRead, AProgramsSubProgramsShareAFewBlocksOfTheShaderLabel)
{
    SerializedProgram source = OneBlockProgram(30);
    const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(source);
    // Taken while the source is alive, and the source outlives the last check, so its own blocks
    // cancel out of the comparisons.
    const int64_t shaderBytesBefore = GetMemoryLabelLiveBytes(kMemShader);
    // Declared outside the scope so that it outlives the program it is taken from.
    SerializedSubProgram kept;
    {
        SerializedProgram read;
        // Counted from after the program's construction, so the difference holds what the read
        // itself allocates on this thread.
        const uint64_t before = GetThreadAllocationCount();
        ASSERT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(stored, read).outOfRange);
        // 20 of the 30 have lists: a list of constant buffers each, then a few for the shared
        // blocks, the program's list, the staging and the prototype of a sub-program (its
        // reserved lists). Reading list by list took about a dozen each.
        EXPECT_LE(GetThreadAllocationCount() - before, 20u + 12u);
        EXPECT_GT(GetMemoryLabelLiveBytes(kMemShader), shaderBytesBefore);
        const SerializedSubProgram& first = read.m_SubPrograms[0];
        EXPECT_FALSE(first.m_TableBlock.IsEmpty());
        // Equal addresses show that the two sub-programs hold the same block, not one each.
        EXPECT_EQ(first.m_TableBlock.Data(), read.m_SubPrograms[1].m_TableBlock.Data());
        EXPECT_FALSE(first.m_VectorParams.owns_data());
        EXPECT_FALSE(first.m_ConstantBuffers[0].m_ValueParams.owns_data());
        // A view has no spare capacity. An append must therefore move the list to storage of its
        // own, where spare room would let it write over the neighbouring list in the block.
        EXPECT_EQ(first.m_VectorParams.capacity(), first.m_VectorParams.size());
        // A sub-program without lists takes no share.
        EXPECT_TRUE(read.m_SubPrograms[2].m_TableBlock.IsEmpty());
        // One taken out of the program keeps the block alive.
        kept = std::move(read.m_SubPrograms[4]);
    }
    // The program is gone by now, so these lists are readable only if the moved sub-program holds
    // the block itself.
    EXPECT_EQ(StoredOneBlockSubProgram(kept), StoredOneBlockSubProgram(source.m_SubPrograms[4]));
    // Lets go of the last holder; the label's live bytes must then fall back to the starting
    // figure, which shows that the block is freed.
    kept = SerializedSubProgram();
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemShader), shaderBytesBefore);
}

TEST(SubProgramOneBlockRead, CopiesMovesAppendsAndLaterReadsNeverLeaveAListOnAFreedBlock)
{
    const SerializedSubProgram expected = EveryListSubProgram(3);
    const std::vector<uint8_t> stored = StoredOneBlockSubProgram(expected);
    // Moves the target into the root and back, so a sub-program read before enters the next read
    // with its old lists and block. The read's result is ignored because some callers pass bytes
    // cut short.
    auto readOneBlock = [&](const std::vector<uint8_t>& bytes, SerializedSubProgram& into) {
        StoredSubProgramRoot root {std::move(into)};
        ReadStoredBytes<BinaryStreamReadTransfer>(bytes, root);
        into = std::move(root.subProgram);
    };
    SerializedSubProgram read;
    readOneBlock(stored, read);
    // Without a block the sections below would pass while testing nothing.
    ASSERT_FALSE(read.m_TableBlock.IsEmpty());

    {
        SCOPED_TRACE("a copy outlives its source");
        // Made on the heap so that it can be destroyed before its copies are checked.
        SerializedSubProgram* source = new SerializedSubProgram();
        readOneBlock(stored, *source);
        SerializedSubProgram copy(*source);
        // A copy takes no share in the block: its lists, those nested in the constant buffers
        // included, own their data.
        EXPECT_TRUE(copy.m_TableBlock.IsEmpty());
        EXPECT_TRUE(copy.m_VectorParams.owns_data());
        EXPECT_TRUE(copy.m_ConstantBuffers[0].m_ValueParams.owns_data());
        SerializedSubProgram assigned;
        assigned = *source;
        delete source;
        EXPECT_EQ(StoredOneBlockSubProgram(copy), stored);
        EXPECT_EQ(StoredOneBlockSubProgram(assigned), stored);
    }
    {
        SCOPED_TRACE("moves take the block along, through a list that grows");
        dynamic_array<SerializedSubProgram> list(kMemTempAlloc);
        // Begins as a copy with lists of its own, so the read that follows has to replace owned
        // lists with views.
        SerializedSubProgram moved(read);
        readOneBlock(stored, moved);
        list.push_back(std::move(moved));
        // Brings the list to ten elements; each time it grows, the first one is moved together
        // with its block.
        for (int i = 0; i < 9; ++i)
            list.emplace_back();
        SerializedSubProgram back;
        back = std::move(list[0]);
        // Destroys the moved-from element, which must not free the block that `back` now holds.
        list.clear();
        EXPECT_FALSE(back.m_TableBlock.IsEmpty());
        EXPECT_EQ(StoredOneBlockSubProgram(back), stored);
    }
    {
        SCOPED_TRACE("an appended list leaves the block with what it held");
        SerializedSubProgram appended;
        readOneBlock(stored, appended);
        // A plain copy with owned lists gets the same appends, so both must end with equal
        // contents.
        SerializedSubProgram reference = expected;
        for (SerializedSubProgram* sub : {&appended, &reference})
        {
            sub->m_VectorParams.push_back(OneBlockValue(20, 48, 1, 4, 0));
            sub->m_Channels.Bind(4, 13);
            sub->m_ConstantBuffers[0].m_ValueParams.push_back(OneBlockValue(21, 96, 1, 1, 0));
        }
        // The three lists appended to now own their data, while the untouched matrix list still
        // views the block. Leaving the block is decided list by list.
        EXPECT_TRUE(appended.m_VectorParams.owns_data());
        EXPECT_TRUE(appended.m_Channels.m_Channels.owns_data());
        EXPECT_TRUE(appended.m_ConstantBuffers[0].m_ValueParams.owns_data());
        EXPECT_FALSE(appended.m_MatrixParams.owns_data());
        ExpectSameSubProgram(appended, reference);
    }
    {
        SCOPED_TRACE("a second read cut short keeps the lists it did not reach");
        LogCapture capture;
        // A different seed makes the second data differ from the first, so it shows which of the
        // two reads a list came from.
        StoredSubProgramRoot otherSource {EveryListSubProgram(9)};
        std::vector<uint8_t> other = WriteStoredBytes<BinaryStreamWriteTransfer>(otherSource);
        // The cuts run from nothing at all, through an early and a middle one, to eight bytes
        // short of the end.
        for (size_t length : {size_t(0), size_t(40), other.size() / 2, other.size() - 8})
        {
            SCOPED_TRACE(length);
            const std::vector<uint8_t> cut(other.begin(), other.begin() + length);
            SerializedSubProgram again;
            readOneBlock(stored, again);
            readOneBlock(cut, again);
            SerializedSubProgram reference;
            // The reference goes through the same two reads into one object, so lists beyond the
            // cut keep the first read's values there as well.
            ReadOneBlockBytes<BinaryStreamReadTransfer>(stored, kOneBlockLayouts[0], reference, ListByListSubProgramRead {});
            ReadOneBlockBytes<BinaryStreamReadTransfer>(cut, kOneBlockLayouts[0], reference, ListByListSubProgramRead {});
            ExpectSameSubProgram(again, reference);
        }
    }
}
