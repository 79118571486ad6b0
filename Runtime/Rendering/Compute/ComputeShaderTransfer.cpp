// The compute shader's stored form: "m_Name", then "variants", every record by one field list that
// all kinds run. Names are stored as their texts ("<noninit>" for none) and interned on reading.
// The records are the device layer's, which know nothing of storage, so each list moves through
// stored elements that wrap a record and carry its field list. A list read from storage is sized
// to exactly its stored count; a type-checked read starts each element from the record it
// replaces, so a field the file lacks keeps what the record held.
//
// The thread-group size holds three values whatever the file says: the binary read keeps the
// first three of a longer stored list, steps over the rest and keeps the current value of each one
// a shorter list lacks, so the stream stays in place for the fields after it.
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Rendering/Compute/ComputeShader.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedProgram.h" // ResizeExact
#include "Runtime/Rendering/Shaders/Serialized/SerializedRecordTransfers.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"

namespace
{
constexpr uint32_t kComputeCodeMetaFlags = 1;
constexpr int32_t kComputeThreadGroupAxes = 3;

template<class TransferFunction>
constexpr bool kComputeTransferIsBinaryRead =
    TransferFunction::kKind == TransferKind::BinaryRead || TransferFunction::kKind == TransferKind::SwappedBinaryRead;

// A stored element: the record it wraps, moved by the field list of its element type.
template<class Stored, class Record>
struct ComputeStoredElement
{
    Record record = Record();

    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Stored::TransferFields(transfer, record);
    }
};

// A list of records: the binary kinds move count, elements and padding themselves; the described
// kinds go through a list of stored elements (which the machinery describes and looks up element
// by element), started from the current records when reading.
template<class Stored, class Record, class TransferFunction>
void TransferComputeRecordList(TransferFunction& transfer, dynamic_array<Record>& list, const char* name)
{
    if constexpr (kComputeTransferIsBinaryRead<TransferFunction>)
    {
        int32_t count = 0;
        transfer.TransferBasicData(count);
        if (!transfer.GetCache().CheckStoredCount(count, Stored::kTransferMinimumBytes))
            return;
        ResizeExact(list, size_t(count));
        if (list.size() != size_t(count))
            return;
        for (Record& record : list)
            Stored::TransferFields(transfer, record);
        transfer.Align();
    }
    else if constexpr (TransferFunction::kIsWriting)
    {
        int32_t count = int32_t(list.size());
        transfer.TransferBasicData(count);
        for (Record& record : list)
            Stored::TransferFields(transfer, record);
        transfer.Align();
    }
    else
    {
        std::vector<Stored> stored;
        if constexpr (TransferFunction::kIsReading)
        {
            stored.resize(list.size());
            for (size_t i = 0; i < list.size(); ++i)
                stored[i].record = std::move(list[i]);
        }
        transfer.Transfer(stored, name);
        if constexpr (TransferFunction::kIsReading)
        {
            ResizeExact(list, stored.size());
            for (size_t i = 0; i < stored.size() && i < list.size(); ++i)
                list[i] = std::move(stored[i].record);
        }
    }
}

struct ComputeStoredCounter : ComputeStoredElement<ComputeStoredCounter, ComputeBufferCounter>
{
    static const char* GetTypeString() { return "ComputeBufferCounter"; }
    template<class TransferFunction>
    static void TransferFields(TransferFunction& transfer, ComputeBufferCounter& counter)
    {
        transfer.Transfer(counter.m_BindPoint, "bindpoint");
        transfer.Transfer(counter.m_Offset, "offset");
    }
};

struct ComputeStoredResource : ComputeStoredElement<ComputeStoredResource, ComputeShaderResource>
{
    static const char* GetTypeString() { return "ComputeShaderResource"; }
    static constexpr size_t kTransferMinimumBytes = 20;
    template<class TransferFunction>
    static void TransferFields(TransferFunction& transfer, ComputeShaderResource& resource)
    {
        TransferPropertyNameField(transfer, resource.m_NameID, "name");
        TransferPropertyNameField(transfer, resource.m_GeneratedNameID, "generatedName");
        transfer.Transfer(resource.m_BindPoint, "bindPoint");
        ComputeStoredCounter counter;
        counter.record = resource.m_Counter;
        transfer.Transfer(counter, "counter");
        if constexpr (TransferFunction::kIsReading)
            resource.m_Counter = counter.record;
    }
};

struct ComputeStoredSampler : ComputeStoredElement<ComputeStoredSampler, ComputeShaderBuiltinSampler>
{
    static const char* GetTypeString() { return "ComputeShaderBuiltinSampler"; }
    static constexpr size_t kTransferMinimumBytes = 8;
    template<class TransferFunction>
    static void TransferFields(TransferFunction& transfer, ComputeShaderBuiltinSampler& sampler)
    {
        transfer.Transfer(sampler.m_Sampler, "sampler");
        transfer.Transfer(sampler.m_BindPoint, "bindPoint");
    }
};

struct ComputeStoredParam : ComputeStoredElement<ComputeStoredParam, ComputeValueParam>
{
    static const char* GetTypeString() { return "ComputeShaderParam"; }
    static constexpr size_t kTransferMinimumBytes = 24;
    template<class TransferFunction>
    static void TransferFields(TransferFunction& transfer, ComputeValueParam& param)
    {
        TransferPropertyNameField(transfer, param.m_NameID, "name");
        transfer.Transfer(param.m_Type, "type");
        transfer.Transfer(param.m_Offset, "offset");
        transfer.Transfer(param.m_ArraySize, "arraySize");
        transfer.Transfer(param.m_RowCount, "rowCount");
        transfer.Transfer(param.m_ColCount, "colCount");
    }
};

struct ComputeStoredConstantBuffer : ComputeStoredElement<ComputeStoredConstantBuffer, ComputeShaderCB>
{
    static const char* GetTypeString() { return "ComputeShaderCB"; }
    static constexpr size_t kTransferMinimumBytes = 12;
    template<class TransferFunction>
    static void TransferFields(TransferFunction& transfer, ComputeShaderCB& buffer)
    {
        TransferPropertyNameField(transfer, buffer.m_NameID, "name");
        transfer.Transfer(buffer.m_ByteSize, "byteSize");
        TransferComputeRecordList<ComputeStoredParam>(transfer, buffer.m_Params, "params");
    }
};

// The type-checked read's view of "threadGroupSize": a "staticvector" of unsigned ints.
struct ComputeStoredGroupSize
{
    std::vector<uint32_t> values;

    static const char* GetTypeString() { return "staticvector"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(values);
    }
};

template<class TransferFunction>
void TransferComputeThreadGroupSize(TransferFunction& transfer, uint32_t (&size)[kComputeThreadGroupAxes])
{
    if constexpr (kComputeTransferIsBinaryRead<TransferFunction>)
    {
        int32_t count = 0;
        transfer.TransferBasicData(count);
        if (!transfer.GetCache().CheckStoredCount(count, sizeof(uint32_t)))
            return;
        for (int32_t i = 0; i < count; ++i)
        {
            uint32_t value = 0;
            transfer.TransferBasicData(value);
            if (i < kComputeThreadGroupAxes)
                size[i] = value;
        }
    }
    else if constexpr (TransferFunction::kIsWriting)
    {
        int32_t count = kComputeThreadGroupAxes;
        transfer.TransferBasicData(count);
        for (uint32_t& value : size)
            transfer.TransferBasicData(value);
    }
    else if constexpr (TransferFunction::kKind == TransferKind::TypeTreeBuild)
    {
        // No padding step: the values end aligned.
        uint32_t element = 0;
        transfer.BeginField("threadGroupSize", "staticvector", size, 0);
        transfer.BeginArray("Array", "Array", nullptr, 0);
        transfer.Transfer(element, "data");
        transfer.EndArray();
        transfer.EndField();
    }
    else if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
    {
        ComputeStoredGroupSize stored;
        stored.values.assign(size, size + kComputeThreadGroupAxes);
        transfer.Transfer(stored, "threadGroupSize");
        for (size_t i = 0; i < stored.values.size() && i < size_t(kComputeThreadGroupAxes); ++i)
            size[i] = stored.values[i];
    }
    else
    {
        (void)transfer;
        (void)size;
    }
}

struct ComputeStoredKernel : ComputeStoredElement<ComputeStoredKernel, ComputeShaderKernel>
{
    static const char* GetTypeString() { return "ComputeShaderKernel"; }
    static constexpr size_t kTransferMinimumBytes = 32;
    template<class TransferFunction>
    static void TransferFields(TransferFunction& transfer, ComputeShaderKernel& kernel)
    {
        TransferPropertyNameField(transfer, kernel.m_NameID, "name");
        TransferComputeRecordList<ComputeStoredResource>(transfer, kernel.m_ConstantBuffers, "cbs");
        TransferComputeRecordList<ComputeStoredResource>(transfer, kernel.m_Textures, "textures");
        TransferComputeRecordList<ComputeStoredSampler>(transfer, kernel.m_BuiltinSamplers, "builtinSamplers");
        TransferComputeRecordList<ComputeStoredResource>(transfer, kernel.m_InBuffers, "inBuffers");
        TransferComputeRecordList<ComputeStoredResource>(transfer, kernel.m_OutBuffers, "outBuffers");
        transfer.Transfer(kernel.m_Code, "code", kComputeCodeMetaFlags);
        TransferComputeThreadGroupSize(transfer, kernel.m_ThreadGroupSize);
    }
};

struct ComputeStoredVariant : ComputeStoredElement<ComputeStoredVariant, ComputeShaderVariant>
{
    static const char* GetTypeString() { return "ComputeShaderVariant"; }
    static constexpr size_t kTransferMinimumBytes = 17;
    template<class TransferFunction>
    static void TransferFields(TransferFunction& transfer, ComputeShaderVariant& variant)
    {
        transfer.Transfer(variant.m_TargetRenderer, "targetRenderer");
        transfer.Transfer(variant.m_TargetLevel, "targetLevel");
        TransferComputeRecordList<ComputeStoredKernel>(transfer, variant.m_Kernels, "kernels");
        TransferComputeRecordList<ComputeStoredConstantBuffer>(transfer, variant.m_ConstantBuffers.m_Buffers,
            "constantBuffers");
        transfer.Transfer(variant.m_ResourcesResolved, "resourcesResolved");
        transfer.Align();
    }
};
} // namespace

template<class TransferFunction>
void ComputeShader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The records hold no object references: the remap kind visits the name part only.
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
        TransferComputeRecordList<ComputeStoredVariant>(transfer, m_Variants, "variants");
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(ComputeShader)
