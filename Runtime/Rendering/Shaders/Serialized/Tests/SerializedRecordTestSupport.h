#pragma once
// Test helpers of the stored shader records: a record stored on its own, its type tree, and a
// type-checked read of stored bytes laid out as a tree says, every field of two sub-programs
// compared, and the binary read of stored programs held against reading their sub-programs list by
// list.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedProgram.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

/// A sub-program as the root of a stored object, so that the test helpers can run it.
struct StoredSubProgramRoot
{
    SerializedSubProgram subProgram;

    static const char* GetTypeString() { return "SerializedSubProgram"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferSerializedSubProgram(transfer, subProgram);
    }
};

/// The type tree of `object`'s field list under "Base" of `rootName`.
template<class T>
void BuildRecordTree(T& object, TypeTree& tree, const char* rootName)
{
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &object, int32_t(sizeof(T)));
    build.TransferRoot(object, rootName);
}

/// Reads `object` type-checked from `stored`, laid out as `tree` says; true when nothing was corrupt.
template<class T>
bool ReadRecordTypeChecked(const TypeTree& tree, const std::vector<uint8_t>& stored, T& object, const char* rootName,
    uint32_t options = 0)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(stored.size());
    if (!stored.empty())
        std::memcpy(bytes.data(), stored.data(), stored.size());
    MemoryCacheReader source(bytes);
    TypeCheckedReadTransfer transfer;
    BlockCacheReader& reader = transfer.Init(tree.Root(), 0, bytes.size(), options, kMemDefault);
    reader.Init(source, 0, bytes.size());
    transfer.TransferRoot(object, rootName);
    const bool corrupt = reader.IsOutOfRange();
    reader.End();
    return !corrupt;
}

/// Expects every field of every record of `read` to equal `expected`'s, list sizes included (the
/// code, which no stored form holds, and the keyword bits, rebuilt after a read, aside).
inline void ExpectSameSubProgram(const SerializedSubProgram& read, const SerializedSubProgram& expected)
{
    EXPECT_EQ(read.m_BlobIndex, expected.m_BlobIndex);
    EXPECT_EQ(read.m_ShaderHardwareTier, expected.m_ShaderHardwareTier);
    EXPECT_EQ(read.m_GpuProgramType, expected.m_GpuProgramType);
    EXPECT_EQ(read.m_ShaderRequirements, expected.m_ShaderRequirements);
    EXPECT_EQ(read.m_Channels.m_SourceMap, expected.m_Channels.m_SourceMap);
    auto sameList = [](const auto& a, const auto& b, const char* name, auto&& sameRecord) {
        SCOPED_TRACE(name);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
        {
            SCOPED_TRACE(i);
            sameRecord(a[i], b[i]);
        }
    };
    sameList(read.m_Channels.m_Channels, expected.m_Channels.m_Channels, "m_Channels",
        [](const ShaderBindChannel& a, const ShaderBindChannel& b) {
            EXPECT_EQ(a.source, b.source);
            EXPECT_EQ(a.target, b.target);
        });
    sameList(read.m_KeywordIndices, expected.m_KeywordIndices, "m_KeywordIndices",
        [](uint16_t a, uint16_t b) { EXPECT_EQ(a, b); });
    auto sameValue = [](const ValueParameter& a, const ValueParameter& b) {
        EXPECT_EQ(a.m_NameID, b.m_NameID);
        EXPECT_EQ(a.m_Index, b.m_Index);
        EXPECT_EQ(a.m_ArraySize, b.m_ArraySize);
        EXPECT_EQ(a.m_Type, b.m_Type);
        EXPECT_EQ(a.m_RowCount, b.m_RowCount);
        EXPECT_EQ(a.m_ColCount, b.m_ColCount);
        EXPECT_EQ(a.m_Flags, b.m_Flags);
        EXPECT_EQ(a.m_NameIndex, b.m_NameIndex);
    };
    sameList(read.m_VectorParams, expected.m_VectorParams, "m_VectorParams", sameValue);
    sameList(read.m_MatrixParams, expected.m_MatrixParams, "m_MatrixParams", sameValue);
    sameList(read.m_TextureParams, expected.m_TextureParams, "m_TextureParams",
        [](const TextureParameter& a, const TextureParameter& b) {
            EXPECT_EQ(a.m_NameID, b.m_NameID);
            EXPECT_EQ(a.m_Index, b.m_Index);
            EXPECT_EQ(a.m_SamplerIndex, b.m_SamplerIndex);
            EXPECT_EQ(a.m_Dimension, b.m_Dimension);
            EXPECT_EQ(a.m_NameIndex, b.m_NameIndex);
        });
    auto sameBuffer = [](const BufferParameter& a, const BufferParameter& b) {
        EXPECT_EQ(a.m_NameID, b.m_NameID);
        EXPECT_EQ(a.m_Index, b.m_Index);
        EXPECT_EQ(a.m_CounterIndex, b.m_CounterIndex);
        EXPECT_EQ(a.m_CounterOffset, b.m_CounterOffset);
        EXPECT_EQ(a.m_NameIndex, b.m_NameIndex);
    };
    sameList(read.m_BufferParams, expected.m_BufferParams, "m_BufferParams", sameBuffer);
    sameList(read.m_ConstantBufferBindings, expected.m_ConstantBufferBindings, "m_ConstantBufferBindings", sameBuffer);
    sameList(read.m_ConstantBuffers, expected.m_ConstantBuffers, "m_ConstantBuffers",
        [&](const ConstantBuffer& a, const ConstantBuffer& b) {
            EXPECT_EQ(a.m_NameID, b.m_NameID);
            EXPECT_EQ(a.m_Size, b.m_Size);
            EXPECT_EQ(a.m_BindIndex, b.m_BindIndex);
            EXPECT_EQ(a.m_Kind, b.m_Kind);
            EXPECT_EQ(a.m_ScalarCount, b.m_ScalarCount);
            EXPECT_EQ(a.m_VectorCount, b.m_VectorCount);
            EXPECT_EQ(a.m_MatrixCount, b.m_MatrixCount);
            EXPECT_EQ(a.m_Extra, b.m_Extra);
            EXPECT_EQ(a.m_NameIndex, b.m_NameIndex);
            sameList(a.m_ValueParams, b.m_ValueParams, "m_ValueParams", sameValue);
        });
    sameList(read.m_UAVParams, expected.m_UAVParams, "m_UAVParams", [](const UAVParameter& a, const UAVParameter& b) {
        EXPECT_EQ(a.m_NameID, b.m_NameID);
        EXPECT_EQ(a.m_Index, b.m_Index);
        EXPECT_EQ(a.m_OriginalIndex, b.m_OriginalIndex);
        EXPECT_EQ(a.m_NameIndex, b.m_NameIndex);
    });
    sameList(read.m_Samplers, expected.m_Samplers, "m_Samplers", [](const SamplerParameter& a, const SamplerParameter& b) {
        EXPECT_EQ(a.m_BindPoint, b.m_BindPoint);
        EXPECT_EQ(a.m_SamplerState, b.m_SamplerState);
    });
}

// Where the stored bytes lie: the memory source read as one run, or through the base class in
// 256-byte blocks (fields and records then cross block ends); from an aligned start or not (the
// records' padding then falls elsewhere and no list lies whole in a block from an aligned place).
struct OneBlockLayout
{
    const char* name;
    uint64_t start;
    bool blocks;
};
constexpr OneBlockLayout kOneBlockLayouts[] = {
    {"one run from 0", 0, false},
    {"one run from 1", 1, false},
    {"256-byte blocks from 200", 200, true},
    {"256-byte blocks from 3", 3, true},
};

// Reads `stored` laid out as `layout` says with `read`, into `object`.
template<class ReadKind, class Object, class Read>
StoredReadResult ReadOneBlockBytes(const std::vector<uint8_t>& stored, const OneBlockLayout& layout, Object& object, Read&& read)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(layout.start + stored.size());
    if (layout.start != 0)
        std::memset(bytes.data(), 0x5A, size_t(layout.start));
    if (!stored.empty())
        std::memcpy(bytes.data() + layout.start, stored.data(), stored.size());
    MemoryCacheReader source(bytes);
    ReadKind transfer;
    BlockCacheReader& reader = transfer.Init(0, kMemDefault);
    if (layout.blocks)
        reader.Init(static_cast<CacheReaderBase&>(source), layout.start, stored.size());
    else
        reader.Init(source, layout.start, stored.size());
    read(transfer, object);
    StoredReadResult result;
    result.outOfRange = reader.IsOutOfRange();
    result.endPosition = reader.End();
    return result;
}

// A program's list read as it was before the one-block read: count, sub-programs list by list,
// padding.
struct ListByListProgramRead
{
    template<class Transfer>
    void operator()(Transfer& transfer, SerializedProgram& program) const
    {
        int32_t count = 0;
        transfer.TransferBasicData(count);
        if (!transfer.GetCache().CheckStoredCount(count, 56))
            return;
        ResizeExact(program.m_SubPrograms, size_t(count));
        for (SerializedSubProgram& sub : program.m_SubPrograms)
            ReadSerializedSubProgramListByList(transfer, sub);
        transfer.Align();
    }
};

struct OneBlockProgramRead
{
    template<class Transfer>
    void operator()(Transfer& transfer, SerializedProgram& program) const
    {
        transfer.TransferRoot(program, "SerializedProgram");
    }
};

/// Expects the binary read of a stored program (`stored`), whole and cut at every 8th byte, laid
/// out every way kOneBlockLayouts names, to give what reading its sub-programs list by list gives:
/// the same fields, the same refusal and the same end.
inline void ExpectProgramReadsAsListByList(const std::vector<uint8_t>& stored)
{
    LogCapture capture;
    for (const OneBlockLayout& layout : kOneBlockLayouts)
    {
        SCOPED_TRACE(layout.name);
        for (size_t length = stored.size() + 1; length-- > 0;)
        {
            if (length % 8 != 0 && length != stored.size())
                continue;
            SCOPED_TRACE(length);
            const std::vector<uint8_t> bytes(stored.begin(), stored.begin() + length);
            SerializedProgram oneBlock;
            SerializedProgram listByList;
            const StoredReadResult got =
                ReadOneBlockBytes<BinaryStreamReadTransfer>(bytes, layout, oneBlock, OneBlockProgramRead {});
            const StoredReadResult expected =
                ReadOneBlockBytes<BinaryStreamReadTransfer>(bytes, layout, listByList, ListByListProgramRead {});
            EXPECT_EQ(got.outOfRange, expected.outOfRange);
            EXPECT_EQ(got.endPosition, expected.endPosition);
            ASSERT_EQ(oneBlock.m_SubPrograms.size(), listByList.m_SubPrograms.size());
            for (size_t i = 0; i < oneBlock.m_SubPrograms.size(); ++i)
            {
                SCOPED_TRACE(i);
                ExpectSameSubProgram(oneBlock.m_SubPrograms[i], listByList.m_SubPrograms[i]);
            }
            if (testing::Test::HasFailure())
                return;
        }
    }
}
