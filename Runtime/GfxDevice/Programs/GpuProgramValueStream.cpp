/*
 * Turns a program's parameter tables and property sheets into a flat byte stream, and walks such a
 * stream to bind textures and samplers. Both writers emit the same order: the global value block,
 * one block per constant buffer, textures, buffers, samplers. PrepareValues looks in a single
 * sheet and leaves out what it lacks, while WriteValues writes an entry for everything, so that
 * each value has a fixed place that a patch record can name. Each writer reserves the program's
 * precomputed upper bound, writes through a raw cursor and trims the rest.
 */
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/ShaderState/ShaderValueLookup.h"

namespace
{
// Writes through a raw cursor into space the caller reserved, so that a stream costs one grow.
struct StreamCursor
{
    uint8_t* begin;
    uint8_t* at;

    // The write methods check no bounds: the reserved size has to cover everything written. They
    // copy bytes, so the cursor itself needs no alignment.
    void U16(uint16_t value)
    {
        std::memcpy(at, &value, 2);
        at += 2;
    }
    void U32(uint32_t value)
    {
        std::memcpy(at, &value, 4);
        at += 4;
    }
    void Bytes(const void* data, size_t size)
    {
        std::memcpy(at, data, size);
        at += size;
    }
    void Zeros(size_t size)
    {
        std::memset(at, 0, size);
        at += size;
    }
    // The end entry has the four bytes of an ordinary entry header, so a block without values is
    // exactly 4 bytes long.
    void EndValueBlock()
    {
        U16(uint16_t(kValueStreamEndPosition));
        U16(0);
    }
    // Counts from the start of this stream, not from the start of the output array, which may
    // already hold earlier streams.
    size_t Offset() const { return size_t(at - begin); }
};

// One section (floats, vectors or matrices) of a sorted value table, entries [first, last), each
// looked for among the sheet's names of the same section. The sheet is read through its arrays and
// the cursor kept in a register: this runs for every parameter of every pass a frame draws.
template<uint32_t kElementSize>
uint8_t* PrepareValueSection(const ValueParameter* table, int32_t first, int32_t last, const ShaderParameterSheet& sheet,
    ShaderParamType type, uint8_t* at)
{
    const int32_t* names = sheet.GetNames();
    const uint32_t* packed = sheet.GetPackedWords();
    const uint8_t* values = sheet.GetValueBytes();
    const int32_t begin = sheet.GetSectionBegin(type);
    const int32_t end = sheet.GetSectionEnd(type);
    for (int32_t i = first; i < last; ++i)
    {
        const int32_t nameID = table[i].m_NameID;
        // The first property of the name, as ShaderParameterSheet::Find answers.
        int32_t index = begin;
        while (index < end && names[index] != nameID)
            ++index;
        // A parameter the sheet lacks leaves no entry at all. That is why each header carries its
        // table position: the entries of a block may skip numbers.
        if (index >= end)
            continue;
        const uint32_t word = packed[index];
        const int32_t declared = table[i].GetElementCount();
        const int32_t available = int32_t(GetShaderParamCount(word));
        // The smaller count wins, so neither the sheet's data nor the declared array is overrun.
        // With 4 vectors declared and 2 in the sheet, the header says 2 and the entry takes 4 + 2
        // * 16 = 36 bytes.
        const int32_t count = available < declared ? available : declared;
        const uint16_t header[2] = {uint16_t(i), uint16_t(count)};
        std::memcpy(at, header, 4);
        const uint8_t* source = values + GetShaderParamOffset(word);
        // Most values are one element: a copy of a size known here, inline.
        if (count == 1)
            std::memcpy(at + 4, source, kElementSize);
        else
            std::memcpy(at + 4, source, size_t(count) * kElementSize);
        at += 4 + size_t(count) * kElementSize;
    }
    return at;
}

void PrepareValueBlock(const dynamic_array<ValueParameter>& table, int32_t scalarCount, int32_t vectorCount,
    const ShaderParameterSheet& sheet, StreamCursor& cursor)
{
    // The sections as GetValueEntrySection divides the table: scalars, vectors, then matrices.
    const int32_t size = int32_t(table.size());
    // With 2 scalars, 3 vectors and a table of 6, the sections are [0, 2), [2, 5) and [5, 6). The
    // clamps keep them inside the table and in order even if the counts don't match its size.
    const int32_t vectorsAt = std::clamp(scalarCount, 0, size);
    const int32_t matricesAt = std::clamp(scalarCount + vectorCount, vectorsAt, size);
    uint8_t* at = cursor.at;
    at = PrepareValueSection<4>(table.data(), 0, vectorsAt, sheet, kShaderParamFloat, at);
    at = PrepareValueSection<16>(table.data(), vectorsAt, matricesAt, sheet, kShaderParamVector, at);
    at = PrepareValueSection<64>(table.data(), matricesAt, size, sheet, kShaderParamMatrix, at);
    cursor.at = at;
    cursor.EndValueBlock();
}

// Writes every entry of the table at its full declared size, whether or not a value was found, and
// notes in the patch lists which ones did not come from the local sheet.
void WriteValueBlock(const dynamic_array<ValueParameter>& table, int32_t scalarCount, int32_t vectorCount,
    const ShaderParameterSheet* local, const ShaderParameterSheet* global, const BuiltinShaderParamValues* builtins,
    uint64_t baseOffset, GpuProgramPatchLists* patches, StreamCursor& cursor)
{
    for (size_t i = 0; i < table.size(); ++i)
    {
        const ShaderParamType type = GetValueEntrySection(int32_t(i), scalarCount, vectorCount);
        const uint32_t elementSize = GetShaderParamElementSize(type);
        const int32_t declared = table[i].GetElementCount();
        const ShaderValueLookup found = LookupShaderValue(table[i].m_NameID, type, local, global, builtins);
        const int32_t copied = std::min(found.availableCount, declared);
        cursor.U16(uint16_t(i));
        // The header holds the declared count, not the copied one, so the layout of the block
        // depends on the table alone.
        cursor.U16(uint16_t(declared));
        if (patches != nullptr && (found.source == kShaderValueFromGlobal || found.source == kShaderValueFromBuiltin ||
                                      found.source == kShaderValueNotFound))
        {
            GpuProgramPatchRecord record;
            // The header is already written, so the position is that of the entry's first value
            // byte: baseOffset + 4 for the first entry of a stream.
            record.streamPosition = baseOffset + cursor.Offset();
            record.nameID = table[i].m_NameID;
            record.sourceOffset = found.sourceOffset;
            record.availableCount = uint16_t(found.availableCount);
            record.declaredCount = uint16_t(declared);
            patches->records[type].push_back(record);
            patches->declaredTotals[type] += uint32_t(declared);
        }
        // A float taken from a built-in vector is its x: copy one element's worth of its own size.
        if (copied > 0)
            cursor.Bytes(found.data, size_t(copied) * elementSize);
        // Pads the elements without a value. With 4 vectors declared and 2 available, 32 bytes are
        // copied and 32 zeroed; a count at or below zero zeroes all 64.
        cursor.Zeros(size_t(declared - std::max(copied, 0)) * elementSize);
    }
    cursor.EndValueBlock();
}

// Appends: what the array already holds stays in front. The cursor points into the array's
// storage, so the array must not be resized again until FinishStream.
StreamCursor ReserveStream(dynamic_array<uint8_t>& out, uint32_t bound)
{
    const size_t start = out.size();
    out.resize_uninitialized(start + bound);
    return StreamCursor {out.data() + start, out.data() + start};
}

void FinishStream(dynamic_array<uint8_t>& out, const StreamCursor& cursor)
{
    // Cuts off the unused part of the reservation, since the bound is usually larger than what was
    // written.
    out.resize_uninitialized(size_t(cursor.at - out.data()));
}
} // namespace

namespace ValueStreamDetail
{
// Finds the table a block belongs to, a negative index meaning the global one, and answers 0 for a
// buffer or position that does not exist.
uint32_t GetValueEntryElementSize(const GpuProgramParameters& params, int32_t constantBuffer, uint32_t position)
{
    if (constantBuffer < 0)
        return position < params.m_ValueParams.size() ? ::GetValueEntryElementSize(int32_t(position), params.m_ScalarCount, params.m_VectorCount) : 0;
    if (size_t(constantBuffer) >= params.m_ConstantBuffers.size())
        return 0;
    const ConstantBuffer& buffer = params.m_ConstantBuffers[constantBuffer];
    return position < buffer.m_ValueParams.size() ? ::GetValueEntryElementSize(int32_t(position), buffer.m_ScalarCount, buffer.m_VectorCount) : 0;
}
} // namespace ValueStreamDetail

// WriteValues only adds to the lists and totals, so they need clearing before they are used for an
// unrelated set of streams.
void GpuProgramPatchLists::Clear()
{
    for (dynamic_array<GpuProgramPatchRecord>& list : records)
        list.clear();
    declaredTotals[0] = declaredTotals[1] = declaredTotals[2] = 0;
    textureCount = 0;
    bufferCount = 0;
}

void PrepareValues(const GpuProgramParameters& params, const ShaderParameterSheet& sheet, dynamic_array<uint8_t>& out)
{
    // This writer also fills the instancing buffers, so it needs the larger of the two precomputed
    // sizes.
    StreamCursor cursor = ReserveStream(out, params.m_PreparedValuesSize);
    PrepareValueBlock(params.m_ValueParams, params.m_ScalarCount, params.m_VectorCount, sheet, cursor);
    for (const ConstantBuffer& buffer : params.m_ConstantBuffers)
    {
        // Blocks carry no buffer index and are matched to the buffers by order, so a skipped
        // buffer still needs its end entry.
        if (buffer.m_Kind == kConstantBufferDeviceFilled)
            cursor.EndValueBlock();
        else
            PrepareValueBlock(buffer.m_ValueParams, buffer.m_ScalarCount, buffer.m_VectorCount, sheet, cursor);
    }

    // The number of textures is known only after the loop, which may skip some. The place is
    // remembered and filled in afterwards; the pointer stays valid because nothing resizes the
    // array in between.
    uint8_t* countAt = cursor.at;
    cursor.U32(0);
    uint32_t textureCount = 0;
    for (const TextureParameter& param : params.m_TextureParams)
    {
        const ShaderTextureValue* at = sheet.FindTexture(param.m_NameID);
        if (at == nullptr)
            continue;
        const ShaderTextureValue value = LoadShaderTextureValue(reinterpret_cast<const uint8_t*>(at));
        // Drops a texture without an id or with the wrong dimension; a declared dimension of 1
        // matches whatever the sheet holds.
        if (value.textureID == 0 || (param.m_Dimension != 1 && param.m_Dimension != value.dimension))
            continue;
        cursor.U32(uint32_t(param.m_Index));
        cursor.U32(uint32_t(param.m_SamplerIndex));
        cursor.U32(value.textureID);
        ++textureCount;
    }
    std::memcpy(countAt, &textureCount, 4);

    for (size_t i = 0; i < params.m_BufferParams.size(); ++i)
    {
        const int32_t index = sheet.Find(kShaderParamBuffer, params.m_BufferParams[i].m_NameID);
        if (index < 0)
            continue;
        // Names the buffer by its place in the parameter table, not by its device index, so
        // entries can be left out here too.
        cursor.U32(uint32_t(i));
        cursor.Bytes(sheet.GetValueData(index), 4);
    }
    cursor.U32(uint32_t(kValueStreamBufferEnd));
    // A sampler count of zero, which keeps the layout the same as that of WriteValues.
    cursor.U32(0);
    FinishStream(out, cursor);
}

void WriteValues(const GpuProgramParameters& params, const ShaderParameterSheet* local, const ShaderParameterSheet* global,
    dynamic_array<uint8_t>& out, uint64_t baseOffset, GpuProgramPatchLists* patches, bool* missingTexture,
    const BuiltinShaderParamValues* builtins)
{
    // Without built-in values from the caller, the current device's are used; if there is no
    // device either, the lookups get null.
    if (builtins == nullptr)
        if (GfxDevice* device = GetGfxDevice())
            builtins = &device->GetBuiltinParamValues();
    if (missingTexture != nullptr)
        *missingTexture = false;

    StreamCursor cursor = ReserveStream(out, params.m_ValuesSize);
    WriteValueBlock(params.m_ValueParams, params.m_ScalarCount, params.m_VectorCount, local, global, builtins, baseOffset,
        patches, cursor);
    for (const ConstantBuffer& buffer : params.m_ConstantBuffers)
    {
        // Instancing buffers are left empty here as well as device-filled ones, unlike in
        // PrepareValues. The lone end entry keeps the later blocks in step with their buffers.
        if (buffer.m_Kind != kConstantBufferOrdinary)
            cursor.EndValueBlock();
        else
            WriteValueBlock(buffer.m_ValueParams, buffer.m_ScalarCount, buffer.m_VectorCount, local, global, builtins,
                baseOffset, patches, cursor);
    }

    // The count can go first because the loop writes an entry for each parameter, found or not.
    cursor.U32(uint32_t(params.m_TextureParams.size()));
    for (const TextureParameter& param : params.m_TextureParams)
    {
        const ShaderTextureLookup found = LookupShaderTexture(param.m_NameID, param.m_Dimension, local, global, builtins);
        if (patches != nullptr)
        {
            if (found.source == kShaderValueFromGlobal || found.source == kShaderValueFromBuiltin)
            {
                GpuProgramPatchRecord record;
                // For a texture the record points at the start of the three-word entry, before the
                // index, whereas value and buffer records point at the data itself.
                record.streamPosition = baseOffset + cursor.Offset();
                // A built-in texture is named by its tagged id, which is the parameter's name id.
                record.nameID = param.m_NameID;
                record.sourceOffset = found.sourceOffset;
                record.index = param.m_Index;
                record.samplerIndex = int16_t(param.m_SamplerIndex);
                record.availableCount = 1;
                record.declaredCount = 1;
                patches->records[kPatchTextures].push_back(record);
                ++patches->textureCount;
            }
            else if (found.source == kShaderValueNotFound && missingTexture != nullptr)
                *missingTexture = true;
        }
        cursor.U32(uint32_t(param.m_Index));
        cursor.U32(uint32_t(param.m_SamplerIndex));
        cursor.U32(found.value.textureID);
    }

    for (size_t i = 0; i < params.m_BufferParams.size(); ++i)
    {
        const ShaderBufferLookup found = LookupShaderBuffer(params.m_BufferParams[i].m_NameID, local, global);
        cursor.U32(uint32_t(i));
        if (patches != nullptr && (found.source == kShaderValueFromGlobal || found.source == kShaderValueFromBuiltin ||
                                      found.source == kShaderValueNotFound))
        {
            GpuProgramPatchRecord record;
            // The table position is already written, so this is the place of the buffer word that
            // follows it.
            record.streamPosition = baseOffset + cursor.Offset();
            record.nameID = params.m_BufferParams[i].m_NameID;
            record.sourceOffset = found.sourceOffset;
            record.availableCount = 1;
            record.declaredCount = 1;
            patches->records[kPatchBuffers].push_back(record);
            ++patches->bufferCount;
        }
        cursor.U32(found.buffer);
    }
    cursor.U32(uint32_t(kValueStreamBufferEnd));

    cursor.U32(uint32_t(params.m_SamplerParams.size()));
    for (const SamplerParameter& sampler : params.m_SamplerParams)
    {
        cursor.U32(sampler.m_BindPoint);
        cursor.U32(sampler.m_SamplerState);
    }
    FinishStream(out, cursor);
}

const uint8_t* SkipValueBlock(const uint8_t* position, const uint8_t* end, const GpuProgramParameters& params, int32_t constantBuffer)
{
    // Reads the block with a visitor that does nothing, so skipping follows the same entry sizes
    // as reading.
    return ReadValueBlock(position, end, params, constantBuffer, [](int32_t, int32_t, const uint8_t*) {});
}

// Binds the whole block in one call and returns the position after it. A null position gives null
// again, so block calls can be chained and the result tested once at the end.
const uint8_t* ApplyTextureBlock(const uint8_t* position, const uint8_t* end, GfxDevice& device, int32_t shaderStage)
{
    if (position == nullptr || end - position < 4)
        return nullptr;
    const uint32_t count = ValueStreamDetail::LoadU32(position);
    position += 4;
    // Compares by dividing the bytes left, so the count is not multiplied before it is known to
    // fit.
    if (size_t(end - position) / sizeof(GfxTextureBinding) < count)
        return nullptr;
    if (count != 0)
    {
        // Entries are 4-byte aligned in the stream, as GfxTextureBinding is.
        device.SetTextures(shaderStage, int32_t(count), reinterpret_cast<const GfxTextureBinding*>(position));
    }
    return position + size_t(count) * sizeof(GfxTextureBinding);
}

const uint8_t* ApplySamplerBlock(const uint8_t* position, const uint8_t* end, GfxDevice& device, int32_t shaderStage)
{
    if (position == nullptr || end - position < 4)
        return nullptr;
    const uint32_t count = ValueStreamDetail::LoadU32(position);
    position += 4;
    if (size_t(end - position) / sizeof(GfxSamplerBinding) < count)
        return nullptr;
    // An empty block makes no device call, so the samplers set earlier are not touched from here.
    if (count != 0)
        device.SetSamplers(shaderStage, int32_t(count), reinterpret_cast<const GfxSamplerBinding*>(position));
    return position + size_t(count) * sizeof(GfxSamplerBinding);
}
