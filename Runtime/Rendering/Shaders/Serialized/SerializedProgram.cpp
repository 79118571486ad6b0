#include "Runtime/Rendering/Shaders/Serialized/SerializedProgram.h"

#include <vector>

#include "Runtime/Rendering/Shaders/Serialized/SerializedRecordTransfers.h"
#include "Runtime/Rendering/Shaders/Serialized/StoredRecordList.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"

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
} // namespace

template<class TransferFunction>
void TransferSerializedSubProgram(TransferFunction& transfer, SerializedSubProgram& subProgram)
{
    transfer.SetVersion(2);
    transfer.Transfer(subProgram.m_BlobIndex, "m_BlobIndex");
    StoredBindChannels channels {&subProgram.m_Channels};
    transfer.Transfer(channels, "m_Channels");
    transfer.Transfer(subProgram.m_KeywordIndices, "m_KeywordIndices");
    TransferSignedByteField(transfer, subProgram.m_ShaderHardwareTier, "m_ShaderHardwareTier");
    TransferSignedByteField(transfer, subProgram.m_GpuProgramType, "m_GpuProgramType");
    transfer.Align();
    TransferRecordList<StoredVectorParameter>(transfer, subProgram.m_VectorParams, "m_VectorParams");
    TransferRecordList<StoredMatrixParameter>(transfer, subProgram.m_MatrixParams, "m_MatrixParams");
    TransferRecordList<StoredTextureParameter>(transfer, subProgram.m_TextureParams, "m_TextureParams");
    TransferRecordList<StoredBufferBinding>(transfer, subProgram.m_BufferParams, "m_BufferParams");
    TransferRecordList<StoredConstantBuffer>(transfer, subProgram.m_ConstantBuffers, "m_ConstantBuffers");
    TransferRecordList<StoredBufferBinding>(transfer, subProgram.m_ConstantBufferBindings, "m_ConstantBufferBindings");
    TransferRecordList<StoredUAVParameter>(transfer, subProgram.m_UAVParams, "m_UAVParams");
    TransferRecordList<StoredSamplerParameter>(transfer, subProgram.m_Samplers, "m_Samplers");
    transfer.Transfer(subProgram.m_ShaderRequirements, "m_ShaderRequirements");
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
    TransferRecordList<StoredSubProgram>(transfer, m_SubPrograms, "m_SubPrograms");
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
