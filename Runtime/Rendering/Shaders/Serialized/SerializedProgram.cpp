#include "Runtime/Rendering/Shaders/Serialized/SerializedProgram.h"

#include <climits>      // the byte count of an in-block run
#include <cstring>      // staged lists moved into their block
#include <new>          // staged records constructed in place
#include <type_traits>  // the constant buffers' list among the staged ones
#include <vector>

#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedRecordTransfers.h"
#include "Runtime/Rendering/Shaders/Serialized/StoredRecordList.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/SwapEndianBytes.h"

// The parameter tables are the device's records, which know nothing of storage, and one record
// (ValueParameter) is stored under two names. Each list is therefore moved through a list of
// stored elements that wrap the device record and carry its field list (StoredRecordList.h).
namespace
{
struct StoredVectorParameter : StoredRecord<StoredVectorParameter, ValueParameter>
{
    static const char* GetTypeString() { return "VectorParameter"; }
    static constexpr size_t kTransferMinimumBytes = 16;
    template<class TransferFunction>
    static void TransferFields(TransferFunction& transfer, ValueParameter& param)
    {
        transfer.Transfer(param.m_NameIndex, "m_NameIndex");
        transfer.Transfer(param.m_Index, "m_Index");
        transfer.Transfer(param.m_ArraySize, "m_ArraySize");
        TransferSignedByteField(transfer, param.m_Type, "m_Type");
        int8_t& dim = reinterpret_cast<int8_t&>(param.m_ColCount);
        transfer.Transfer(dim, "m_Dim");
        transfer.Align();
        if constexpr (TransferFunction::kIsReading)
        {
            param.m_RowCount = 1;
            param.m_Flags = 0;
        }
    }
};

struct StoredMatrixParameter : StoredRecord<StoredMatrixParameter, ValueParameter>
{
    static const char* GetTypeString() { return "MatrixParameter"; }
    static constexpr size_t kTransferMinimumBytes = 16;
    template<class TransferFunction>
    static void TransferFields(TransferFunction& transfer, ValueParameter& param)
    {
        transfer.Transfer(param.m_NameIndex, "m_NameIndex");
        transfer.Transfer(param.m_Index, "m_Index");
        transfer.Transfer(param.m_ArraySize, "m_ArraySize");
        TransferSignedByteField(transfer, param.m_Type, "m_Type");
        int8_t& rows = reinterpret_cast<int8_t&>(param.m_RowCount);
        transfer.Transfer(rows, "m_RowCount");
        transfer.Align();
        if constexpr (TransferFunction::kIsReading)
        {
            param.m_ColCount = kSerializedMatrixColumns;
            param.m_Flags = kValueParamMatrix;
        }
    }
};

struct StoredTextureParameter : StoredRecord<StoredTextureParameter, TextureParameter>
{
    static const char* GetTypeString() { return "TextureParameter"; }
    static constexpr size_t kTransferMinimumBytes = 16;
    template<class TransferFunction>
    static void TransferFields(TransferFunction& transfer, TextureParameter& param)
    {
        transfer.Transfer(param.m_NameIndex, "m_NameIndex");
        transfer.Transfer(param.m_Index, "m_Index");
        transfer.Transfer(param.m_SamplerIndex, "m_SamplerIndex");
        TransferSignedByteField(transfer, param.m_Dimension, "m_Dim");
        transfer.Align();
    }
};

struct StoredBufferBinding : StoredRecord<StoredBufferBinding, BufferParameter>
{
    static const char* GetTypeString() { return "BufferBinding"; }
    static constexpr size_t kTransferMinimumBytes = 8;
    template<class TransferFunction>
    static void TransferFields(TransferFunction& transfer, BufferParameter& param)
    {
        transfer.Transfer(param.m_NameIndex, "m_NameIndex");
        transfer.Transfer(param.m_Index, "m_Index");
    }
};

struct StoredUAVParameter : StoredRecord<StoredUAVParameter, UAVParameter>
{
    static const char* GetTypeString() { return "UAVParameter"; }
    static constexpr size_t kTransferMinimumBytes = 12;
    template<class TransferFunction>
    static void TransferFields(TransferFunction& transfer, UAVParameter& param)
    {
        transfer.Transfer(param.m_NameIndex, "m_NameIndex");
        transfer.Transfer(param.m_Index, "m_Index");
        transfer.Transfer(param.m_OriginalIndex, "m_OriginalIndex");
    }
};

struct StoredSamplerParameter : StoredRecord<StoredSamplerParameter, SamplerParameter>
{
    static const char* GetTypeString() { return "SamplerParameter"; }
    static constexpr size_t kTransferMinimumBytes = 8;
    template<class TransferFunction>
    static void TransferFields(TransferFunction& transfer, SamplerParameter& param)
    {
        transfer.Transfer(param.m_SamplerState, "sampler");
        int32_t& bindPoint = reinterpret_cast<int32_t&>(param.m_BindPoint);
        transfer.Transfer(bindPoint, "bindPoint");
    }
};

struct StoredBindChannel : StoredRecord<StoredBindChannel, ShaderBindChannel>
{
    static const char* GetTypeString() { return "ShaderBindChannel"; }
    static constexpr size_t kTransferMinimumBytes = 2;
    template<class TransferFunction>
    static void TransferFields(TransferFunction& transfer, ShaderBindChannel& param)
    {
        TransferSignedByteField(transfer, param.source, "source");
        TransferSignedByteField(transfer, param.target, "target");
    }
};

struct StoredConstantBuffer : StoredRecord<StoredConstantBuffer, ConstantBuffer>
{
    static const char* GetTypeString() { return "ConstantBuffer"; }
    static constexpr size_t kTransferMinimumBytes = 16;
    // The buffer keeps matrices and vectors in one list; stored, the matrices come first.
    template<class TransferFunction>
    static void TransferFields(TransferFunction& transfer, ConstantBuffer& param)
    {
        transfer.Transfer(param.m_NameIndex, "m_NameIndex");
        dynamic_array<ValueParameter> matrices(kMemTempAlloc);
        dynamic_array<ValueParameter> vectors(kMemTempAlloc);
        if constexpr (TransferFunction::kIsWriting)
        {
            for (const ValueParameter& value : param.m_ValueParams)
                (value.IsMatrix() ? matrices : vectors).push_back(value);
        }
        TransferRecordList<StoredMatrixParameter>(transfer, matrices, "m_MatrixParams");
        TransferRecordList<StoredVectorParameter>(transfer, vectors, "m_VectorParams");
        if constexpr (TransferFunction::kIsReading)
        {
            ResizeExact(param.m_ValueParams, matrices.size() + vectors.size());
            size_t at = 0;
            for (const ValueParameter& value : matrices)
                param.m_ValueParams[at++] = value;
            for (const ValueParameter& value : vectors)
                param.m_ValueParams[at++] = value;
        }
        transfer.Transfer(param.m_Size, "m_Size");
    }
};

// "ParserBindChannels": the channel list, then the source mask stored as "int".
struct StoredBindChannels
{
    ParserBindChannels* channels = nullptr;

    static const char* GetTypeString() { return "ParserBindChannels"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParserBindChannels prototype;
        ParserBindChannels& target = channels != nullptr ? *channels : prototype;
        TransferRecordList<StoredBindChannel>(transfer, target.m_Channels, "m_Channels");
        int32_t& sourceMap = reinterpret_cast<int32_t&>(target.m_SourceMap);
        transfer.Transfer(sourceMap, "m_SourceMap");
    }
};

// How the field list of a sub-program moves its lists. Every kind but the binary reads moves each
// list on its own; the reference read of the tests does so too.
struct ListByListTables
{
    template<class TransferFunction>
    void Channels(TransferFunction& transfer, ParserBindChannels& channels)
    {
        StoredBindChannels stored {&channels};
        transfer.Transfer(stored, "m_Channels");
    }
    template<class TransferFunction>
    void Keywords(TransferFunction& transfer, dynamic_array<uint16_t>& keywords)
    {
        transfer.Transfer(keywords, "m_KeywordIndices");
    }
    template<class Stored, class Record, class TransferFunction>
    void Records(TransferFunction& transfer, dynamic_array<Record>& list, const char* name)
    {
        TransferRecordList<Stored>(transfer, list, name);
    }
    template<class TransferFunction>
    void Finish(TransferFunction&, SerializedSubProgram&)
    {
    }
};

// The field lists of records that lie whole in the reader's pinned block, read from there without
// a bounds check per field: each record starts 4-aligned and stores exactly its minimum size, so
// a count checked against the bytes left bounds every field read.
template<bool kSwapBytes>
struct InBlockRecordReader
{
    static constexpr bool kIsReading = true;
    static constexpr bool kIsWriting = false;

    const uint8_t* recordStart;
    const uint8_t* current;

    template<class T>
    void Transfer(T& value, const char* /*name*/)
    {
        static_assert(std::is_arithmetic_v<T>);
        std::memcpy(&value, current, sizeof(T));
        current += sizeof(T);
        if constexpr (kSwapBytes)
            SwapEndianBytes(value);
    }
    // The record starts 4-aligned, so padding rounds within it.
    void Align() { current = recordStart + ((size_t(current - recordStart) + 3) & ~size_t(3)); }
};

// The binary reads: every list is read into staging memory, kept from one sub-program to the
// next, and moved at the end into a block that all its lists view (but the constant buffers' own
// list, whose elements own a list each), shared with the sub-programs read before and after it.
// The bytes are read in the same order with the same checks as list by list: a count that cannot
// fit in the bytes left is refused before anything is staged, and a refused list stays as it was.
class StagedTables
{
public:
    // Room for the lists of most sub-programs, so that staging seldom grows.
    StagedTables()
    {
        m_Bytes.reserve(2048);
        m_Runs.reserve(32);
    }

    template<class TransferFunction>
    void Channels(TransferFunction& transfer, ParserBindChannels& channels)
    {
        Records<StoredBindChannel>(transfer, channels.m_Channels, "m_Channels");
        int32_t& sourceMap = reinterpret_cast<int32_t&>(channels.m_SourceMap);
        transfer.Transfer(sourceMap, "m_SourceMap");
    }
    // As the array transfer reads a list of basic values: a refused count empties the list, and
    // no padding follows it.
    template<class TransferFunction>
    void Keywords(TransferFunction& transfer, dynamic_array<uint16_t>& keywords)
    {
        int32_t count = 0;
        transfer.TransferBasicData(count);
        if (!transfer.GetCache().CheckStoredCount(count, kTransferMinimumBytes<uint16_t>))
        {
            keywords.resize_uninitialized(0);
            return;
        }
        if (count == 0)
        {
            keywords.resize_uninitialized(0);
        }
        else if (uint16_t* staged = Stage(keywords, size_t(count)))
        {
            transfer.ReadDirect(staged, size_t(count) * sizeof(uint16_t));
            if constexpr (TransferFunction::kSwapsBytes)
            {
                for (int32_t i = 0; i < count; ++i)
                    SwapEndianBytes(staged[i]);
            }
        }
        transfer.Align();
    }
    template<class Stored, class Record, class TransferFunction>
    void Records(TransferFunction& transfer, dynamic_array<Record>& list, const char* /*name*/)
    {
        int32_t count = 0;
        transfer.TransferBasicData(count);
        if (!transfer.GetCache().CheckStoredCount(count, Stored::kTransferMinimumBytes))
            return;
        if constexpr (std::is_same_v<Stored, StoredConstantBuffer>)
        {
            // The buffers' list owns its elements; their values are staged. Stored, a buffer's
            // matrices come first, then its vectors: in memory they are one list in that order.
            ResizeExact(list, size_t(count));
            if (list.size() != size_t(count))
                return;
            for (ConstantBuffer& buffer : list)
            {
                transfer.Transfer(buffer.m_NameIndex, "m_NameIndex");
                const size_t runs = m_Runs.size();
                Records<StoredMatrixParameter>(transfer, buffer.m_ValueParams, "m_MatrixParams");
                Records<StoredVectorParameter>(transfer, buffer.m_ValueParams, "m_VectorParams");
                if (m_Runs.size() == runs)
                    ResizeExact(buffer.m_ValueParams, 0);
                transfer.Transfer(buffer.m_Size, "m_Size");
            }
        }
        else
        {
            if (count == 0)
            {
                ResizeExact(list, 0);
            }
            else if (Record* staged = Stage(list, size_t(count)))
            {
                if (!ReadInBlock<Stored>(transfer, staged, count))
                {
                    for (int32_t i = 0; i < count; ++i)
                        Stored::TransferFields(transfer, staged[i]);
                }
            }
        }
        transfer.Align();
    }
    // The sub-programs the read has still to read after the current one: a new block takes room
    // for about that many more of the current one's size, up to kSharedSubPrograms.
    void SetSubProgramsLeft(size_t left) { m_SubProgramsLeft = left; }
    // Moves the staged lists into the shared block, or a new one when they do not fit, and gives
    // `subProgram` a share of it.
    template<class TransferFunction>
    void Finish(TransferFunction&, SerializedSubProgram& subProgram)
    {
        if (!m_Runs.empty())
        {
            const size_t need = m_Bytes.size();
            size_t start = (m_SharedUsed + kDefaultMemoryAlignment - 1) & ~(kDefaultMemoryAlignment - 1);
            if (m_Shared.IsEmpty() || start > m_Shared.Size() || m_Shared.Size() - start < need)
            {
                const size_t subPrograms = m_SubProgramsLeft < kSharedSubPrograms ? m_SubProgramsLeft + 1 : kSharedSubPrograms;
                size_t size = need * subPrograms;
                if (size > kSharedBlockBytes)
                    size = need > kSharedBlockBytes ? need : kSharedBlockBytes;
                m_Shared.Allocate(size);
                start = 0;
            }
            if (uint8_t* block = m_Shared.Data())
            {
                std::memcpy(block + start, m_Bytes.data(), need);
                for (const StagedRun& run : m_Runs)
                    run.view(run.list, block + start + run.offset, run.count);
                subProgram.m_TableBlock.Share(m_Shared);
                m_SharedUsed = start + need;
            }
        }
        m_Bytes.resize_uninitialized(0);
        m_Runs.resize_uninitialized(0);
    }

private:
    // The records when they lie whole in the pinned block from an aligned position, read from
    // there (the reader moves past them); false, with nothing read, otherwise.
    template<class Stored, class Record, class TransferFunction>
    static bool ReadInBlock(TransferFunction& transfer, Record* records, int32_t count)
    {
        constexpr size_t kRecordBytes = Stored::kTransferMinimumBytes;
        BlockCacheReader& cache = transfer.GetCache();
        const uint64_t bytes = uint64_t(count) * kRecordBytes;
        if ((cache.GetPosition() & 3) != 0 || bytes > uint64_t(INT32_MAX))
            return false;
        const uint8_t* first = cache.TryTakeInBlock(int32_t(bytes));
        if (first == nullptr)
            return false;
        InBlockRecordReader<TransferFunction::kSwapsBytes> reader;
        for (int32_t i = 0; i < count; ++i)
        {
            reader.recordStart = first + size_t(i) * kRecordBytes;
            reader.current = reader.recordStart;
            Stored::TransferFields(reader, records[i]);
            QUELT_ASSERT(reader.current == reader.recordStart + kRecordBytes, "a table record stores its minimum size");
        }
        return true;
    }

    struct StagedRun
    {
        void* list;
        void (*view)(void* list, uint8_t* records, size_t count);
        size_t offset;
        size_t count;
    };
    template<class Record>
    static void ViewRun(void* list, uint8_t* records, size_t count)
    {
        static_cast<dynamic_array<Record>*>(list)->assign_external(reinterpret_cast<Record*>(records), count);
    }
    // Room for `count` default records of `list` after the staged ones; a list staged last
    // grows its run (a constant buffer's vectors after its matrices). Null when out of memory.
    template<class Record>
    Record* Stage(dynamic_array<Record>& list, size_t count)
    {
        static_assert(std::is_trivially_copyable_v<Record> && alignof(Record) <= kDefaultMemoryAlignment);
        const bool grows = !m_Runs.empty() && m_Runs.back().list == &list;
        const size_t offset = grows ? m_Bytes.size() : (m_Bytes.size() + alignof(Record) - 1) & ~(alignof(Record) - 1);
        if (!m_Bytes.reserve_for_append(offset + count * sizeof(Record)))
            return nullptr;
        if (!grows && !m_Runs.reserve_for_append(m_Runs.size() + 1))
            return nullptr;
        m_Bytes.resize_uninitialized(offset + count * sizeof(Record));
        Record* records = reinterpret_cast<Record*>(m_Bytes.data() + offset);
        for (size_t i = 0; i < count; ++i)
            ::new (static_cast<void*>(records + i)) Record();
        if (grows)
        {
            m_Runs.back().count += count;
        }
        else
        {
            m_Runs.resize_uninitialized(m_Runs.size() + 1);
            StagedRun& run = m_Runs.back();
            run.list = &list;
            run.view = &ViewRun<Record>;
            run.offset = offset;
            run.count = count;
        }
        return records;
    }

    // A block takes the lists of at most this many sub-programs of the size of the first, and
    // holds at most this many bytes unless one sub-program needs more.
    static constexpr size_t kSharedSubPrograms = 64;
    static constexpr size_t kSharedBlockBytes = 32 * 1024;

    dynamic_array<uint8_t> m_Bytes {kMemTempAlloc};
    dynamic_array<StagedRun> m_Runs {kMemTempAlloc};
    SubProgramTableBlock m_Shared;
    size_t m_SharedUsed = 0;
    size_t m_SubProgramsLeft = 0;
};

template<class TransferFunction, class Tables>
void TransferSubProgramFields(TransferFunction& transfer, SerializedSubProgram& subProgram, Tables& tables)
{
    transfer.SetVersion(2);
    transfer.Transfer(subProgram.m_BlobIndex, "m_BlobIndex");
    tables.Channels(transfer, subProgram.m_Channels);
    tables.Keywords(transfer, subProgram.m_KeywordIndices);
    TransferSignedByteField(transfer, subProgram.m_ShaderHardwareTier, "m_ShaderHardwareTier");
    TransferSignedByteField(transfer, subProgram.m_GpuProgramType, "m_GpuProgramType");
    transfer.Align();
    tables.template Records<StoredVectorParameter>(transfer, subProgram.m_VectorParams, "m_VectorParams");
    tables.template Records<StoredMatrixParameter>(transfer, subProgram.m_MatrixParams, "m_MatrixParams");
    tables.template Records<StoredTextureParameter>(transfer, subProgram.m_TextureParams, "m_TextureParams");
    tables.template Records<StoredBufferBinding>(transfer, subProgram.m_BufferParams, "m_BufferParams");
    tables.template Records<StoredConstantBuffer>(transfer, subProgram.m_ConstantBuffers, "m_ConstantBuffers");
    tables.template Records<StoredBufferBinding>(transfer, subProgram.m_ConstantBufferBindings, "m_ConstantBufferBindings");
    tables.template Records<StoredUAVParameter>(transfer, subProgram.m_UAVParams, "m_UAVParams");
    tables.template Records<StoredSamplerParameter>(transfer, subProgram.m_Samplers, "m_Samplers");
    transfer.Transfer(subProgram.m_ShaderRequirements, "m_ShaderRequirements");
    tables.Finish(transfer, subProgram);
}

template<class TransferFunction>
constexpr bool kIsBinaryRead =
    TransferFunction::kKind == TransferKind::BinaryRead || TransferFunction::kKind == TransferKind::SwappedBinaryRead;

// A binary read into a sub-program whose lists view a block of an earlier read: the lists first
// take memory of their own, so that a list this read refuses, and keeps, outlives the old block.
void OwnSubProgramTables(SerializedSubProgram& subProgram)
{
    if (subProgram.m_TableBlock.IsEmpty())
        return;
    SerializedSubProgram owning(subProgram);
    subProgram = std::move(owning);
}

// Flattened: the reader's inline reads and count checks, the staging and the field lists all go
// into one body, where the reader's position stays in a register between fields.
template<class TransferFunction>
[[gnu::flatten]] void ReadSubProgramStaged(TransferFunction& transfer, SerializedSubProgram& subProgram, StagedTables& staged)
{
    OwnSubProgramTables(subProgram);
    TransferSubProgramFields(transfer, subProgram, staged);
}
} // namespace

template<class TransferFunction>
void TransferSerializedSubProgram(TransferFunction& transfer, SerializedSubProgram& subProgram)
{
    if constexpr (kIsBinaryRead<TransferFunction>)
    {
        StagedTables staged;
        ReadSubProgramStaged(transfer, subProgram, staged);
    }
    else
    {
        ListByListTables tables;
        TransferSubProgramFields(transfer, subProgram, tables);
    }
}

template<class BinaryReadTransfer>
void ReadSerializedSubProgramListByList(BinaryReadTransfer& transfer, SerializedSubProgram& subProgram)
{
    ListByListTables tables;
    TransferSubProgramFields(transfer, subProgram, tables);
}

namespace
{
struct StoredSubProgram : StoredRecord<StoredSubProgram, SerializedSubProgram>
{
    static const char* GetTypeString() { return "SerializedSubProgram"; }
    static constexpr size_t kTransferMinimumBytes = 56;
    template<class TransferFunction>
    static void TransferFields(TransferFunction& transfer, SerializedSubProgram& param)
    {
        TransferSerializedSubProgram(transfer, param);
    }
};
}

template<class TransferFunction>
void SerializedProgram::Transfer(TransferFunction& transfer)
{
    if constexpr (kIsBinaryRead<TransferFunction>)
    {
        // As TransferRecordList reads the list, with one staging for all its sub-programs.
        int32_t count = 0;
        transfer.TransferBasicData(count);
        if (!transfer.GetCache().CheckStoredCount(count, StoredSubProgram::kTransferMinimumBytes))
            return;
        ResizeExact(m_SubPrograms, size_t(count));
        if (m_SubPrograms.size() != size_t(count))
            return;
        StagedTables staged;
        for (size_t i = 0; i < m_SubPrograms.size(); ++i)
        {
            staged.SetSubProgramsLeft(m_SubPrograms.size() - 1 - i);
            ReadSubProgramStaged(transfer, m_SubPrograms[i], staged);
        }
        transfer.Align();
    }
    else
    {
        TransferRecordList<StoredSubProgram>(transfer, m_SubPrograms, "m_SubPrograms");
    }
}

#define QUELT_INSTANTIATE_SUB_PROGRAM_TRANSFER(Kind) \
    template void TransferSerializedSubProgram<Kind>(Kind&, SerializedSubProgram&);
QUELT_INSTANTIATE_SUB_PROGRAM_TRANSFER(BinaryStreamReadTransfer)
QUELT_INSTANTIATE_SUB_PROGRAM_TRANSFER(SwappedBinaryStreamReadTransfer)
QUELT_INSTANTIATE_SUB_PROGRAM_TRANSFER(BinaryStreamWriteTransfer)
QUELT_INSTANTIATE_SUB_PROGRAM_TRANSFER(SwappedBinaryStreamWriteTransfer)
QUELT_INSTANTIATE_SUB_PROGRAM_TRANSFER(TypeTreeBuildTransfer)
QUELT_INSTANTIATE_SUB_PROGRAM_TRANSFER(TypeCheckedReadTransfer)
QUELT_INSTANTIATE_RECORD_TRANSFERS(SerializedProgram)
template void ReadSerializedSubProgramListByList<BinaryStreamReadTransfer>(BinaryStreamReadTransfer&, SerializedSubProgram&);
template void ReadSerializedSubProgramListByList<SwappedBinaryStreamReadTransfer>(SwappedBinaryStreamReadTransfer&,
    SerializedSubProgram&);
