/*
 * Fills in the patched values of a recorded command block by one of two routes. EvaluatePatches
 * writes them straight to their stream positions, while EvaluatePatchSections packs them into
 * consecutive sections that ApplyPatchSections later scatters into the block's own bytes. Both
 * evaluators go through EvaluateRecord, and the packing and scattering sides walk the same records
 * in the same order, stepping by GetRecordShare, which keeps them in agreement. Stream code
 * reaches a block through a table of functions on untyped pointers, installed during static
 * initialisation.
 */
#include "Runtime/GfxDevice/threaded/Commands/RecordedCommandBlock.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Core/Threads/BlockingRingBuffer.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/Textures/TextureDefaults.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
// Indexed by ShaderParamType and by patch list number alike, so the first three lists must keep
// the same order as the float, vector and matrix types.
constexpr uint32_t kPatchElementSizes[3] = {4, 16, 64};
constexpr uint32_t kPatchTextureEntrySize = 12;
constexpr uint32_t kPatchBufferEntrySize = 4;

bool IsBuiltinName(int32_t nameID)
{
    // A name is built-in when either of its top two bits is set. The uninitialised id is ruled out
    // first, so its own bits can't be mistaken for a tag.
    return nameID != kNonInitializedPropertyId && (uint32_t(nameID) >> 30) != 0;
}

// The value source of one record: the built-in block for a tagged name, the sheet's property of
// that name and kind otherwise. The name is looked up in the sheet handed to this call rather
// than trusting the recorded offset: the sheet may have gained or lost properties since.
struct PatchSource
{
    // Points into the sheet or the built-in block without owning anything, so it is valid only
    // while that source stays unchanged. Null goes with zero available elements, which makes the
    // caller write defaults.
    const uint8_t* data = nullptr;
    int32_t available = 0;
};

PatchSource FindPatchValue(const GpuProgramPatchRecord& record, ShaderParamType type, const ShaderParameterSheet* properties,
    const BuiltinShaderParamValues* builtins)
{
    PatchSource source;
    if (IsBuiltinName(record.nameID))
    {
        if (builtins == nullptr)
            return source;
        const BuiltinPropertyKind kind = GetBuiltinPropertyKind(record.nameID);
        const int32_t index = GetBuiltinPropertyIndex(record.nameID);
        // Built-in vectors serve both float and vector records. A kind that doesn't fit the
        // requested type, or an index past the table, leaves the source empty instead of reading
        // foreign data.
        if (kind == kBuiltinPropertyVector && type != kShaderParamMatrix && index < kBuiltinVectorParamCount)
        {
            source.data = reinterpret_cast<const uint8_t*>(&builtins->m_Vectors[index]);
            // A float reads the x of its vector: one element, whatever the declared count.
            source.available = type == kShaderParamVector ? int32_t(GetBuiltinVectorParamArraySize(index)) : 1;
        }
        else if (kind == kBuiltinPropertyMatrix && type == kShaderParamMatrix && index < kBuiltinMatrixParamCount)
        {
            source.data = reinterpret_cast<const uint8_t*>(&builtins->m_Matrices[index]);
            source.available = int32_t(GetBuiltinMatrixParamArraySize(index));
        }
        return source;
    }
    // Reached by untagged names and by the uninitialised id, which has no property to look up.
    if (properties == nullptr || record.nameID == kNonInitializedPropertyId)
        return source;
    const int32_t index = properties->Find(type, record.nameID);
    if (index < 0)
        return source;
    source.data = properties->GetValueData(index);
    source.available = properties->GetArraySize(index);
    return source;
}

// Writes the record's declared elements at `out`: what the source holds, then the default
// (zero floats and vectors, identity matrices).
void EvaluateValueRecord(const GpuProgramPatchRecord& record, ShaderParamType type, const ShaderParameterSheet* properties,
    const BuiltinShaderParamValues* builtins, uint8_t* out)
{
    const uint32_t elementSize = kPatchElementSizes[type];
    const PatchSource source = FindPatchValue(record, type, properties, builtins);
    // Limits the copy to what both sides have. A float record declaring 4 elements with 2
    // available copies 8 bytes and leaves 2 elements to the default; a negative count is treated
    // as 0.
    const uint32_t copied = uint32_t(std::clamp<int32_t>(source.available, 0, record.declaredCount));
    if (copied != 0)
    {
        // A float taken from a built-in vector is its x.
        const uint32_t sourceStride = IsBuiltinName(record.nameID) && type == kShaderParamFloat ? 16 : elementSize;
        // Elements are packed at the destination even when the source is read with a wider stride.
        for (uint32_t i = 0; i < copied; ++i)
            std::memcpy(out + i * elementSize, source.data + i * sourceStride, elementSize);
    }
    uint8_t* rest = out + copied * elementSize;
    const uint32_t missing = record.declaredCount - copied;
    // Writing the remainder matters because the destination may be uninitialised storage or may
    // still hold the values of an earlier replay.
    std::memset(rest, 0, size_t(missing) * elementSize);
    if (type == kShaderParamMatrix)
        for (uint32_t i = 0; i < missing; ++i)
            for (int diagonal = 0; diagonal < 4; ++diagonal)
            {
                // Diagonal elements of a 4x4 float matrix lie five floats apart, at bytes 0, 20,
                // 40 and 60.
                const float one = 1.0f;
                std::memcpy(rest + i * 64 + diagonal * 20, &one, 4);
            }
}

void EvaluateTextureRecord(const GpuProgramPatchRecord& record, const ShaderParameterSheet* properties,
    const BuiltinShaderParamValues* builtins, uint8_t* out)
{
    // Without a value the slot binds the default texture of dimension 0.
    ShaderTextureValue value;
    if (IsBuiltinName(record.nameID))
    {
        const int32_t index = GetBuiltinPropertyIndex(record.nameID);
        if (builtins != nullptr && GetBuiltinPropertyKind(record.nameID) == kBuiltinPropertyTexture && index < kBuiltinTexParamCount)
        {
            const BuiltinTexParam& entry = builtins->GetTexParam(index);
            value = ShaderTextureValue {entry.m_TextureID, entry.m_Dimension};
        }
    }
    else if (properties != nullptr)
    {
        if (const ShaderTextureValue* at = properties->FindTexture(record.nameID))
            value = LoadShaderTextureValue(reinterpret_cast<const uint8_t*>(at));
    }
    GfxTextureBinding binding;
    // Runs for missing values too, so the slot and sampler indices of the record are written in
    // either case.
    GetProgramTextureSlot(binding, record.index, record.samplerIndex, value);
    std::memcpy(out, &binding, kPatchTextureEntrySize);
}

void EvaluateBufferRecord(const GpuProgramPatchRecord& record, const ShaderParameterSheet* properties, uint8_t* out)
{
    // Handle 0 is what gets written when there is no sheet or the sheet lacks the buffer.
    ComputeBufferID buffer = 0;
    if (properties != nullptr)
    {
        const int32_t index = properties->Find(kShaderParamBuffer, record.nameID);
        if (index >= 0)
            std::memcpy(&buffer, properties->GetValueData(index), 4);
    }
    std::memcpy(out, &buffer, kPatchBufferEntrySize);
}

// Bytes one record takes in its section and at its stream position. A vector record declaring 3
// elements takes 48; textures and buffers have a fixed size whatever the declared count.
uint32_t GetRecordShare(int32_t list, const GpuProgramPatchRecord& record)
{
    if (list < kPatchTextures)
        return record.declaredCount * kPatchElementSizes[list];
    return list == kPatchTextures ? kPatchTextureEntrySize : kPatchBufferEntrySize;
}

// Must equal the sum of GetRecordShare over the list's records: storage is sized from these totals
// but filled record by record.
uint32_t GetSectionSize(const GpuProgramPatchLists& patches, int32_t list)
{
    if (list < kPatchTextures)
        return patches.declaredTotals[list] * kPatchElementSizes[list];
    return list == kPatchTextures ? patches.textureCount * kPatchTextureEntrySize : patches.bufferCount * kPatchBufferEntrySize;
}

void EvaluateRecord(int32_t list, const GpuProgramPatchRecord& record, const ShaderParameterSheet* properties,
    const BuiltinShaderParamValues* builtins, uint8_t* out)
{
    if (list < kPatchTextures)
        EvaluateValueRecord(record, ShaderParamType(list), properties, builtins, out);
    else if (list == kPatchTextures)
        EvaluateTextureRecord(record, properties, builtins, out);
    else
        EvaluateBufferRecord(record, properties, out);
}
} // namespace

RecordedCommandBlock* RecordedCommandBlock::Create(MemLabelIdentifier label, const uint8_t* bytes, uint32_t size,
    const RecordingContext& context)
{
    void* memory = AllocateMemory(sizeof(RecordedCommandBlock), 16, label, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    // The new block starts with one reference, which belongs to the caller and is given up through
    // Release.
    return ::new (memory) RecordedCommandBlock(label, bytes, size, context);
}

RecordedCommandBlock::RecordedCommandBlock(MemLabelIdentifier label, const uint8_t* bytes, uint32_t size, const RecordingContext& context)
    : m_MemLabel(label), m_Bytes(kMemDynamicArray), m_Patches(context.m_Patches), m_ShadersSet(context.m_ShadersSet), m_StencilRefBits(context.m_StencilRefBits)
{
    m_Bytes.resize_uninitialized(size);
    // With no bytes the source pointer is not touched, so it may be null for an empty recording.
    if (size != 0)
        std::memcpy(m_Bytes.data(), bytes, size);
    std::memcpy(m_StageActive, context.m_StageActive, sizeof(m_StageActive));
}

void RecordedCommandBlock::Release()
{
    // fetch_sub returns the count before the decrement, so only the caller that sees 1 destroys
    // the block. The acquire-release order makes the other threads' earlier work on the block
    // visible to it.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Copied out first because the member is gone once the destructor has run, yet FreeMemory
    // still needs the label.
    const MemLabelIdentifier label = m_MemLabel;
    this->~RecordedCommandBlock();
    FreeMemory(this, label);
}

void RecordedCommandBlock::GetPatchSectionSizes(uint32_t outBytes[kPatchListCount]) const
{
    for (int32_t list = 0; list < kPatchListCount; ++list)
        outBytes[list] = GetSectionSize(m_Patches, list);
}

void RecordedCommandBlock::EvaluatePatches(const ShaderParameterSheet* properties, const BuiltinShaderParamValues* builtins,
    uint8_t* destination) const
{
    const uint64_t size = m_Bytes.size();
    for (int32_t list = 0; list < kPatchListCount; ++list)
        for (const GpuProgramPatchRecord& record : m_Patches.records[list])
        {
            const uint32_t share = GetRecordShare(list, record);
            // The position is compared first so that the subtraction can't wrap. For a block of
            // 100 bytes, a 16-byte share at position 96 has only 4 bytes left and is skipped.
            if (record.streamPosition > size || size - record.streamPosition < share)
                continue; // a record outside the block is never written
            EvaluateRecord(list, record, properties, builtins, destination + record.streamPosition);
        }
}

void RecordedCommandBlock::EvaluatePatchSections(const ShaderParameterSheet* properties, const BuiltinShaderParamValues* builtins,
    dynamic_array<uint8_t>& storage, GfxPatchSections& sections) const
{
    static_assert(GfxPatchSections::kSectionCount == kPatchListCount, "the stream carries every patch list");
    sections = GfxPatchSections();
    // Running offsets of the sections. Three floats, two vectors and one texture give sizes 12,
    // 32, 0, 12, 0, starts 0, 12, 44, 44, 56 and a total of 56.
    size_t starts[kPatchListCount] = {};
    size_t total = 0;
    for (int32_t list = 0; list < kPatchListCount; ++list)
    {
        starts[list] = total;
        sections.bytes[list] = GetSectionSize(m_Patches, list);
        total += sections.bytes[list];
    }
    // The storage gets its full size before pointers into it are taken, since a later resize could
    // move it. The caller must likewise leave it alone while the sections are in use. Nothing to
    // write and a failed resize both end with reset sections.
    if (total == 0 || !storage.resize_uninitialized(total))
    {
        sections = GfxPatchSections();
        return;
    }
    for (int32_t list = 0; list < kPatchListCount; ++list)
    {
        if (sections.bytes[list] == 0)
            continue;
        uint8_t* out = storage.data() + starts[list];
        sections.data[list] = out;
        for (const GpuProgramPatchRecord& record : m_Patches.records[list])
        {
            // No position check is needed here, as values are packed by share and not placed at
            // stream positions. Records that ApplyPatchSections will skip are still evaluated, to
            // keep their place.
            EvaluateRecord(list, record, properties, builtins, out);
            out += GetRecordShare(list, record);
        }
    }
}

// Each non-null section must hold at least the size GetPatchSectionSizes reports for its list,
// because the read pointer is advanced by the records alone.
void RecordedCommandBlock::ApplyPatchSections(const void* const sections[kPatchListCount])
{
    const uint64_t size = m_Bytes.size();
    for (int32_t list = 0; list < kPatchListCount; ++list)
    {
        const uint8_t* in = static_cast<const uint8_t*>(sections[list]);
        if (in == nullptr)
            continue;
        for (const GpuProgramPatchRecord& record : m_Patches.records[list])
        {
            const uint32_t share = GetRecordShare(list, record);
            if (record.streamPosition <= size && size - record.streamPosition >= share)
                std::memcpy(m_Bytes.data() + record.streamPosition, in, share);
            in += share;
        }
    }
}

// The stream reaches blocks only through these operations: the format code sits below the
// recorded blocks and knows them as addresses.
namespace
{
// The untyped pointers in these functions must have been made from a RecordedCommandBlock pointer,
// since static_cast recovers the type without checking it.
void GetBlockPatchSectionSizes(const void* block, uint32_t outBytes[GfxPatchSections::kSectionCount])
{
    static_cast<const RecordedCommandBlock*>(block)->GetPatchSectionSizes(outBytes);
}

void ApplyBlockPatches(void* block, const GfxPatchSections& sections)
{
    static_cast<RecordedCommandBlock*>(block)->ApplyPatchSections(sections.data);
}

void GetBlockBytes(void* block, const void** outBytes, uint32_t* outSize)
{
    const RecordedCommandBlock* recorded = static_cast<const RecordedCommandBlock*>(block);
    *outBytes = recorded->GetBytes();
    *outSize = recorded->GetSize();
}

void ReleaseBlock(void* block)
{
    static_cast<RecordedCommandBlock*>(block)->Release();
}

// Constant-initialised with static lifetime, so the table is ready before the installer's
// constructor runs and its address stays valid.
constexpr GfxRecordedBlockOps kRecordedBlockOps {GetBlockPatchSectionSizes, ApplyBlockPatches, GetBlockBytes, ReleaseBlock};

struct RecordedBlockOpsInstaller
{
    RecordedBlockOpsInstaller() { SetGfxRecordedBlockOps(&kRecordedBlockOps); }
};
RecordedBlockOpsInstaller g_RecordedBlockOpsInstaller;
} // namespace
