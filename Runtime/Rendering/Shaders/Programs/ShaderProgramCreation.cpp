/*
 * Filters stored sub-program records against the running device and builds a ShaderProgram from
 * each one that passes. CreateShaderProgramSet sends a stage's records one by one through
 * CreateShaderProgram, which checks tier, requirements and program type. A record that names a
 * blob entry is swapped for the record read out of that entry, which goes through the same
 * function again; if the entry is missing or unreadable, the outer record's own tables are used.
 * Both routes end in CreateShaderProgramFromRecord, which fills the variant's channels and
 * parameters. A null variant means "leave this one out", and the set builder skips it.
 */
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramCreation.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Shaders/Programs/SerializedSubProgram.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgram.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramBlob.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramOwner.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramSet.h"
#include "Runtime/Rendering/Shaders/Programs/SubProgramBlobReader.h"

namespace
{
// Tiers 0 to 2 name one hardware tier; above that a record serves them all.
constexpr int32_t kHighestSingleShaderTier = 2;
// Bind targets 12 to 27 are texture coordinates 0 to 15.
constexpr int32_t kFirstTexCoordBindTarget = 12;
constexpr int32_t kLastTexCoordBindTarget = 27;
// A constant buffer of this name prefix holds per-instance data.
constexpr char kInstancingBufferPrefix[] = "QueltInstancing";
// The array's size counts the terminating zero, so one is taken off. With the zero included,
// strncmp would match just the exact name and no longer one that goes on after the prefix.
constexpr size_t kInstancingBufferPrefixLength = sizeof(kInstancingBufferPrefix) - 1;
// The largest multiple of 16 a 32-bit size may hold.
constexpr int64_t kMaxConstantBufferSize = 0x7FFFFFF0;

// `format` must take exactly one string argument, because the owner's name is the only value
// passed to it.
void ReportShaderProgramWarning(const char* format, const ShaderProgramOwner& owner)
{
    const core::string message = FormatString(format, owner.name);
    ReportLogEntry(message.c_str(), 0, "", 0, kLogModeWarning, owner.instanceID);
}

// Without an executing device the answer is false, so the missing-blob warning is still reported
// then.
bool IsOnNullResourceDevice()
{
    const GfxDevice* device = GetExecutingGfxDevice();
    return device != nullptr && device->GetRenderer() == kGfxRendererNull;
}

// The size the device is told: rounded up to 16 bytes. A size from the file that is negative or
// would pass 32 bits on rounding is kept within them.
int32_t RoundConstantBufferSize(int32_t size)
{
    // The sum is made in 64 bits so that adding 15 cannot overflow. A size of 20 gives 35, masked
    // to 32; 0x7FFFFFFF gives 0x80000000, which the clamp brings down to 0x7FFFFFF0; -20 gives
    // -16, which becomes 0.
    const int64_t rounded = (int64_t(size) + 15) & ~int64_t(15);
    return int32_t(std::clamp<int64_t>(rounded, 0, kMaxConstantBufferSize));
}

bool IsInstancingBufferName(int32_t nameID)
{
    const char* name = GetPropertyName(nameID);
    return std::strncmp(name, kInstancingBufferPrefix, kInstancingBufferPrefixLength) == 0;
}

// Adds the value parameters of `values` that are (or, with `matrices` false, are not) matrices.
void AddValueParamsOfKind(GpuProgramParameters& params, const dynamic_array<ValueParameter>& values, bool matrices,
    int32_t constantBuffer, PropertyNameSet* usedNames)
{
    // One call handles one kind, so a caller with a mixed list runs it twice. Within a kind the
    // stored order is kept.
    for (const ValueParameter& value : values)
    {
        if (value.IsMatrix() != matrices)
            continue;
        const char* name = GetPropertyName(value.m_NameID);
        // A matrix takes its row count from the record and a fixed 4 columns; a vector takes its
        // stored column count. The other stored dimension is not passed on in either case.
        if (matrices)
            params.AddMatrixParam(name, value.m_Index, value.m_ArraySize, value.m_Type, value.m_RowCount, 4, constantBuffer, usedNames);
        else
            params.AddVectorParam(name, value.m_Index, value.m_ArraySize, value.m_Type, value.m_ColCount, constantBuffer, usedNames);
    }
}

// Buffer i of the record becomes buffer i of the parameters, and that same i is what its values
// are added under. Skipping or reordering buffers here would tie values to the wrong one.
void AddConstantBuffers(GpuProgramParameters& params, const SerializedSubProgram& record, PropertyNameSet* usedNames)
{
    const size_t count = record.m_ConstantBuffers.size();
    params.m_ConstantBuffers.resize_initialized(count);
    // The loop below writes by index up to `count`, so it must not be entered when the array could
    // not grow that far.
    if (params.m_ConstantBuffers.size() != count)
        return; // out of memory, reported by the allocator
    GfxDevice* device = GetGfxDevice();
    for (size_t i = 0; i < count; ++i)
    {
        const ConstantBuffer& stored = record.m_ConstantBuffers[i];
        ConstantBuffer& buffer = params.m_ConstantBuffers[i];
        buffer.m_NameID = stored.m_NameID;
        // -1 stays when no binding carries this buffer's name. The search below does not stop at a
        // match, so among several bindings of one name the last gives the index.
        buffer.m_BindIndex = -1;
        buffer.m_Size = RoundConstantBufferSize(stored.m_Size);
        // Names are interned, so equal ids are equal texts.
        for (const BufferParameter& binding : record.m_ConstantBufferBindings)
            if (binding.m_NameID == stored.m_NameID)
                buffer.m_BindIndex = binding.m_Index;
        buffer.m_Kind = IsInstancingBufferName(stored.m_NameID) ? kConstantBufferInstancing : kConstantBufferOrdinary;
        // The data pointer is null: the device gets the name and the rounded size here, but no
        // contents. A thread without a device skips this and still fills in the parameters.
        if (device != nullptr)
            device->UpdateConstantBuffer(buffer.m_NameID, uint32_t(buffer.m_Size), nullptr);
        // Vectors go in before matrices, the same order AddVectorAndMatrixParams uses for the
        // loose values.
        AddValueParamsOfKind(params, stored.m_ValueParams, false, int32_t(i), usedNames);
        AddValueParamsOfKind(params, stored.m_ValueParams, true, int32_t(i), usedNames);
    }
}

// The record's tables as the variant's parameters; false (with the warning, once per shader)
// when the device cannot bind that many textures or random-write targets.
bool AddRecordParameters(ShaderProgram& variant, const SerializedSubProgram& record, PropertyNameSet* usedNames,
    const ShaderProgramOwner& owner)
{
    // The tables are written straight into the variant, so a false return leaves it partly filled
    // and the caller has to throw it away.
    GpuProgramParameters& params = variant.GetParams();
    AddVectorAndMatrixParams(params, record.m_MatrixParams, record.m_VectorParams, -1, usedNames);
    AddConstantBuffers(params, record, usedNames);

    const GpuCapabilities& caps = GetGpuCapabilities();
    for (const TextureParameter& texture : record.m_TextureParams)
        params.AddTextureParam(GetPropertyName(texture.m_NameID), texture.m_Index, texture.m_SamplerIndex, texture.m_Dimension,
            usedNames);
    // A negative limit would turn into a huge number when converted to size_t and let everything
    // pass, so it is raised to 0 first. Reaching the limit is allowed: with 16 supported, 16
    // textures pass and 17 refuse the variant.
    if (params.m_TextureParams.size() > size_t(std::max(caps.maxTextureParameters, 0)))
    {
        LogOnce(FormatString("Shader '%s' uses %d texture parameters, more than the %d supported by the current graphics device.",
                    owner.name, int(params.m_TextureParams.size()), int(caps.maxTextureParameters)),
            kLogModeWarning, owner.instanceID);
        return false;
    }
    for (const UAVParameter& target : record.m_UAVParams)
        params.AddUAVParam(GetPropertyName(target.m_NameID), target.m_Index, target.m_OriginalIndex, usedNames);
    // Same rule as for textures. By now the values, constant buffers and textures are already in
    // the parameters, which is why refusal means dropping the whole variant.
    if (params.m_UAVParams.size() > size_t(std::max(caps.maxRandomWriteTargets, 0)))
    {
        LogOnce(FormatString("Shader '%s' uses %d random write textures, more than the %d supported by the current graphics device.",
                    owner.name, int(params.m_UAVParams.size()), int(caps.maxRandomWriteTargets)),
            kLogModeWarning, owner.instanceID);
        return false;
    }
    // Samplers are copied as a list; they carry no property name here, so nothing of them goes
    // into `usedNames`.
    params.m_SamplerParams = record.m_Samplers;
    for (const BufferParameter& buffer : record.m_BufferParams)
        params.AddBufferParam(GetPropertyName(buffer.m_NameID), buffer.m_Index, usedNames, -1, -1);
    // Comes after the last table is added; the two refusals above leave without reaching it.
    params.MakeReady();
    return true;
}

ShaderProgram* CreateShaderProgramFromRecord(const SerializedSubProgram& record, PropertyNameSet* usedNames,
    const ShaderProgramOwner& owner)
{
    // Tested before anything is allocated, so this refusal has nothing to clean up. Here type 0 is
    // tested like any other, unlike in CreateShaderProgram.
    if (IsGpuProgramTypeUnsupported(record.m_GpuProgramType) != 0)
        return nullptr;
    ShaderProgram* variant = new ShaderProgram(owner.name, record.m_GpuProgramType, record.m_Code.data(), record.m_Code.size(),
        usedNames, record.m_KeywordBits);
    for (const ShaderBindChannel& channel : record.m_Channels.m_Channels)
    {
        // Pairs with a source out of range or a target that is not a texture coordinate set no
        // remap. Target 14, for example, becomes texture coordinate 14 - 12 = 2. The channel mask
        // below comes from the source map and is not affected by pairs passed over here.
        if (channel.source >= 0 && channel.source < kShaderProgramChannelCount && channel.target >= kFirstTexCoordBindTarget &&
            channel.target <= kLastTexCoordBindTarget)
            variant->SetChannelRemap(channel.source, channel.target - kFirstTexCoordBindTarget);
    }
    // An empty source map is replaced by bit 0 alone, so the mask handed to the variant is never
    // zero.
    variant->SetChannelMask(record.m_Channels.m_SourceMap != 0 ? record.m_Channels.m_SourceMap : 1u);
    if (!AddRecordParameters(*variant, record, usedNames, owner))
    {
        delete variant; // no device program yet: nothing for the device to release
        return nullptr;
    }
    return variant;
}
} // namespace

// Serves records that keep vectors and matrices in two lists, where AddValueParamsOfKind splits
// one mixed list. Note the argument order: matrices come first in the signature, yet vectors are
// added first.
void AddVectorAndMatrixParams(GpuProgramParameters& params, const dynamic_array<ValueParameter>& matrices,
    const dynamic_array<ValueParameter>& vectors, int32_t constantBuffer, PropertyNameSet* usedNames)
{
    for (const ValueParameter& vector : vectors)
        params.AddVectorParam(GetPropertyName(vector.m_NameID), vector.m_Index, vector.m_ArraySize, vector.m_Type, vector.m_ColCount,
            constantBuffer, usedNames);
    for (const ValueParameter& matrix : matrices)
        params.AddMatrixParam(GetPropertyName(matrix.m_NameID), matrix.m_Index, matrix.m_ArraySize, matrix.m_Type, matrix.m_RowCount,
            4, constantBuffer, usedNames);
}

// Two outcomes must be kept apart: a record the device cannot use gives null, while a blob entry
// that cannot be found or read falls back to the record's own tables.
ShaderProgram* CreateShaderProgram(const SerializedSubProgram& record, PropertyNameSet* usedNames, const ShaderProgramOwner& owner)
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    // With active tier 1, a record of tier 1 goes on, tiers 0 and 2 are dropped, and tier 3 goes
    // on whatever the active tier is.
    if (record.m_ShaderHardwareTier <= kHighestSingleShaderTier && record.m_ShaderHardwareTier != caps.activeTier)
        return nullptr;
    // Each required bit must be present in the device's caps. Requirements 0b101 against caps
    // 0b001 leave 0b100, so the record is dropped.
    if ((uint32_t(record.m_ShaderRequirements) & ~caps.shaderCaps) != 0)
        return nullptr;
    if (record.m_BlobIndex == kNoShaderBlobIndex)
        return CreateShaderProgramFromRecord(record, usedNames, owner);

    // Type 0 is let through here because the entry's own type is tested further down.
    if (record.m_GpuProgramType != 0 && IsGpuProgramTypeUnsupported(record.m_GpuProgramType) != 0)
        return nullptr;
    const uint8_t* entry = nullptr;
    uint32_t entrySize = 0;
    // The null test must stay in front, since the lookup dereferences the blob.
    if (owner.blob == nullptr || !GetShaderBlobEntry(*owner.blob, record.m_BlobIndex, entry, entrySize))
    {
        if (!IsOnNullResourceDevice())
            ReportShaderProgramWarning("Failed to find expected binary shader data in '%s'.", owner);
        return CreateShaderProgramFromRecord(record, usedNames, owner);
    }
    // The type is peeked from the entry's header, so an unsupported program is dropped before its
    // tables are parsed. A bad header also gives 0; that passes this test and is then refused by
    // ReadSubProgramFromBlob, which leads to the warning below.
    const uint32_t entryType = GetSubProgramBlobType(entry, entry + entrySize);
    if (entryType != 0 && IsGpuProgramTypeUnsupported(int32_t(entryType)) != 0)
        return nullptr;
    const std::unique_ptr<SerializedSubProgram> read = ReadSubProgramFromBlob(entry, entry + entrySize);
    if (read == nullptr)
    {
        ReportShaderProgramWarning("Failed to load GpuProgram from binary shader data in '%s'.", owner);
        return CreateShaderProgramFromRecord(record, usedNames, owner);
    }
    // The reader fills in type, keywords, code, channels and parameters, but not tier,
    // requirements or blob index. Those keep the defaults of SerializedSubProgram when the checks
    // run again on this record.
    return CreateShaderProgram(*read, usedNames, owner);
}

ShaderProgramSet* CreateShaderProgramSet(const dynamic_array<SerializedSubProgram>& records, int32_t programKind,
    int32_t gpuProgramID, PropertyNameSet* usedNames, const ShaderProgramOwner& owner)
{
    // The record count is an upper bound for the room to reserve; records that are left out simply
    // leave some of it unused.
    ShaderProgramSet* set = ShaderProgramSet::Create(kMemShader, records.size(), programKind);
    set->SetGpuProgramID(gpuProgramID);
    bool first = true;
    for (const SerializedSubProgram& record : records)
    {
        ShaderProgram* variant = CreateShaderProgram(record, usedNames, owner);
        // `first` is left alone here, so when records 0 and 1 are dropped, record 2 is the one
        // whose device program is made at once.
        if (variant == nullptr)
            continue;
        // The first variant of every stage is the one most draws use: it is made now, the others
        // on first use.
        if (first)
            variant->EnsureGpuProgram();
        first = false;
        // The set takes ownership and may destroy the variant right away, so it must not be
        // touched after this call. Because the first variant already has its device program,
        // AddVariant can test that one; if it is unusable, the next variant still waits for its
        // first use.
        set->AddVariant(variant);
    }
    return set;
}
