// Applying a GLSL program's parameters: the value-stream walk of GpuProgramGLES::ApplyGpuProgram
// and the three senders it hands each record to.
#include "Runtime/GfxDevice/opengles/Programs/GLSLParameterApply.h"

#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueCache.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/opengles/Buffers/ConstantBufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Programs/GpuProgramGLES.h"

namespace
{
constexpr size_t kUniformScratchStackWords = 64;

// Words of scratch, zeroed (block arrays leave their slots' padding as it is here): on the stack
// for small values, temporary memory for larger ones. Only the words asked for are zeroed: every
// uniform of every draw passes through here, mostly with 1-16 words.
class GLSLUniformScratch
{
public:
    explicit GLSLUniformScratch(size_t words) : m_Heap(kMemTempAlloc)
    {
        if (words > kUniformScratchStackWords)
        {
            m_Heap.resize_initialized(words, 0);
            m_Words = m_Heap.size() == words ? m_Heap.data() : nullptr;
        }
        else
            std::memset(m_Stack, 0, words * sizeof(uint32_t));
    }
    uint32_t* Words() { return m_Words; }

private:
    uint32_t m_Stack[kUniformScratchStackWords];
    dynamic_array<uint32_t> m_Heap;
    uint32_t* m_Words = m_Stack;
};

uint32_t LoadUniformWord(const uint8_t* data, size_t index)
{
    uint32_t word;
    std::memcpy(&word, data + index * 4, 4);
    return word;
}

float LoadUniformFloat(const uint8_t* data, size_t index)
{
    float value;
    std::memcpy(&value, data + index * 4, 4);
    return value;
}

uint32_t TruncatedUniformWord(const uint8_t* data, size_t index)
{
    return uint32_t(TruncateUniformValue(LoadUniformFloat(data, index)));
}

// True when the words equal what the cache holds for the entry (which then needs no call); else
// the cache takes them, as far as the entry's own words go. Values longer than the cache compares
// are never compared but still taken: they change what GL holds, and a shorter value compared
// later must see that.
bool MatchesUniformCache(UniformApplyContext& context, const ValueParameter& entry, size_t position, const uint32_t* words, size_t count)
{
    if (context.cache == nullptr)
        return false;
    const dynamic_array<uint32_t>& offsets = context.cache->GetOffsets();
    dynamic_array<float>& values = context.cache->GetValues();
    const size_t index = context.firstOffsetIndex + position;
    if (index >= offsets.size())
        return false;
    const size_t slotWords = size_t(entry.GetElementCount()) * entry.m_RowCount * entry.m_ColCount;
    const size_t first = offsets[index];
    if (first > values.size() || slotWords > values.size() - first)
        return false;
    float* cached = values.data() + first;
    const size_t held = count < slotWords ? count : slotWords;
    if (count <= kMaxCachedUniformWords && count <= slotWords && std::memcmp(cached, words, count * 4) == 0)
        return true;
    std::memcpy(cached, words, held * 4);
    return false;
}

void WriteUniformBlock(UniformApplyContext& context, const ValueParameter& entry, const void* data, size_t bytes)
{
    if (context.buffers != nullptr)
        context.buffers->SetData(context.uniformBuffer, uint32_t(entry.m_Index), data, uint32_t(bytes));
}

// The walk of one value list's section of the stream.
const uint8_t* ApplyUniformValueSection(UniformApplyContext& context, const GpuProgramParameters& params, int32_t constantBuffer,
    const dynamic_array<ValueParameter>& entries, int32_t scalarCount, int32_t vectorCount, const uint8_t* position,
    const uint8_t* end)
{
    return ReadValueBlock(position, end, params, constantBuffer, [&](int32_t index, int32_t count, const uint8_t* data) {
        if (index < 0 || size_t(index) >= entries.size())
            return;
        const ValueParameter& entry = entries[size_t(index)];
        // The stream sized the record by the entry's sorted section; a sender reading another
        // size would run past it.
        const uint32_t streamSize = GetValueEntryElementSize(index, scalarCount, vectorCount);
        const uint32_t senderSize = entry.IsMatrix() ? 64u : (entry.m_ColCount == 1 ? 4u : 16u);
        if (streamSize != senderSize)
            return;
        if (entry.IsMatrix())
            SetMatrixUniforms(context, entry, data, count);
        else if (entry.m_ColCount == 1)
            SetScalarUniforms(context, entry, size_t(index), data, count);
        else
            SetVectorUniforms(context, entry, size_t(index), data, count);
    });
}

// A count and `recordSize`-byte records; the position after them or null past `end`.
const uint8_t* SkipCountedStreamRecords(const uint8_t* position, const uint8_t* end, size_t recordSize)
{
    if (position == nullptr || end - position < 4)
        return nullptr;
    uint32_t count;
    std::memcpy(&count, position, 4);
    position += 4;
    if (size_t(end - position) / recordSize < count)
        return nullptr;
    return position + size_t(count) * recordSize;
}
} // namespace

int32_t TruncateUniformValue(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}

void SetScalarUniforms(UniformApplyContext& context, const ValueParameter& entry, size_t position, const uint8_t* data, int32_t count)
{
    // A record of no elements carries no data to read.
    if (count <= 0)
        return;
    const bool isFloat = entry.m_Type == kShaderParamDataFloat;
    if (context.uniformBuffer < 0)
    {
        GLSLUniformScratch incoming {size_t(count)};
        if (incoming.Words() == nullptr)
            return;
        std::memcpy(incoming.Words(), data, size_t(count) * 4);
        // The cache keeps the incoming float words, whatever GL is sent.
        if (MatchesUniformCache(context, entry, position, incoming.Words(), size_t(count)))
            return;
        GLApiWrapper& gl = *context.gl;
        if (isFloat)
        {
            gl.glUniform1fv(entry.m_Index, count, reinterpret_cast<const GLfloat*>(incoming.Words()));
            return;
        }
        for (int32_t i = 0; i < count; ++i)
            incoming.Words()[i] = TruncatedUniformWord(data, size_t(i));
        if (entry.m_Type == kShaderParamDataUInt)
            gl.glUniform1uiv(entry.m_Index, count, incoming.Words());
        else
            gl.glUniform1iv(entry.m_Index, count, reinterpret_cast<const GLint*>(incoming.Words()));
        return;
    }
    if (count == 1)
    {
        const uint32_t word = isFloat ? LoadUniformWord(data, 0) : TruncatedUniformWord(data, 0);
        WriteUniformBlock(context, entry, &word, 4);
        return;
    }
    // Block arrays keep each element in its own 16-byte slot.
    GLSLUniformScratch slots {size_t(count) * 4};
    if (slots.Words() == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        slots.Words()[size_t(i) * 4] = isFloat ? LoadUniformWord(data, size_t(i)) : TruncatedUniformWord(data, size_t(i));
    WriteUniformBlock(context, entry, slots.Words(), size_t(count) * 16);
}

void SetVectorUniforms(UniformApplyContext& context, const ValueParameter& entry, size_t position, const uint8_t* data, int32_t count)
{
    const int32_t columns = entry.m_ColCount;
    if (count <= 0 || columns < 2 || columns > 4)
        return;
    const bool isFloat = entry.m_Type == kShaderParamDataFloat;
    if (context.uniformBuffer < 0)
    {
        GLApiWrapper& gl = *context.gl;
        const size_t words = size_t(count) * size_t(columns);
        GLSLUniformScratch packed {words};
        if (packed.Words() == nullptr)
            return;
        for (int32_t i = 0; i < count; ++i)
            for (int32_t c = 0; c < columns; ++c)
            {
                const size_t from = size_t(i) * 4 + size_t(c);
                packed.Words()[size_t(i) * size_t(columns) + size_t(c)] = isFloat ? LoadUniformWord(data, from) : TruncatedUniformWord(data, from);
            }
        if (MatchesUniformCache(context, entry, position, packed.Words(), words))
            return;
        const GLfloat* floats = reinterpret_cast<const GLfloat*>(packed.Words());
        const GLint* ints = reinterpret_cast<const GLint*>(packed.Words());
        const GLuint* uints = packed.Words();
        const bool isUnsigned = entry.m_Type == kShaderParamDataUInt;
        switch (columns)
        {
        case 2:
            isFloat ? gl.glUniform2fv(entry.m_Index, count, floats)
                    : (isUnsigned ? gl.glUniform2uiv(entry.m_Index, count, uints) : gl.glUniform2iv(entry.m_Index, count, ints));
            break;
        case 3:
            isFloat ? gl.glUniform3fv(entry.m_Index, count, floats)
                    : (isUnsigned ? gl.glUniform3uiv(entry.m_Index, count, uints) : gl.glUniform3iv(entry.m_Index, count, ints));
            break;
        default:
            isFloat ? gl.glUniform4fv(entry.m_Index, count, floats)
                    : (isUnsigned ? gl.glUniform4uiv(entry.m_Index, count, uints) : gl.glUniform4iv(entry.m_Index, count, ints));
            break;
        }
        return;
    }
    if (isFloat)
    {
        // One vector writes only its own components; arrays keep the stream's 16-byte slots.
        WriteUniformBlock(context, entry, data, count == 1 ? size_t(columns) * 4 : size_t(count) * 16);
        return;
    }
    const size_t elements = size_t(count);
    GLSLUniformScratch slots {elements * 4};
    if (slots.Words() == nullptr)
        return;
    for (size_t i = 0; i < elements; ++i)
        for (int32_t c = 0; c < columns; ++c)
            slots.Words()[i * 4 + size_t(c)] = TruncatedUniformWord(data, i * 4 + size_t(c));
    WriteUniformBlock(context, entry, slots.Words(), count == 1 ? size_t(columns) * 4 : size_t(count) * 16);
}

void SetMatrixUniforms(UniformApplyContext& context, const ValueParameter& entry, const uint8_t* data, int32_t count)
{
    if (count <= 0)
        return;
    const bool asVectors = (entry.m_Flags & kValueParamMatrixAsVectors) != 0;
    if (entry.m_RowCount == 4 && entry.m_ColCount == 4)
    {
        if (context.uniformBuffer >= 0)
            WriteUniformBlock(context, entry, data, size_t(count) * 64);
        else if (asVectors)
            context.gl->glUniform4fv(entry.m_Index, count * 4, reinterpret_cast<const GLfloat*>(data));
        else
            context.gl->glUniformMatrix4fv(entry.m_Index, count, GL_FALSE, reinterpret_cast<const GLfloat*>(data));
        return;
    }
    if (entry.m_RowCount == 3 && entry.m_ColCount == 3)
    {
        static const size_t kUpperLeft[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
        GLSLUniformScratch reduced {size_t(count) * 9};
        if (reduced.Words() == nullptr)
            return;
        for (int32_t m = 0; m < count; ++m)
            for (size_t e = 0; e < 9; ++e)
                reduced.Words()[size_t(m) * 9 + e] = LoadUniformWord(data, size_t(m) * 16 + kUpperLeft[e]);
        const GLfloat* floats = reinterpret_cast<const GLfloat*>(reduced.Words());
        if (context.uniformBuffer >= 0)
            WriteUniformBlock(context, entry, floats, size_t(count) * 36);
        else if (asVectors)
            context.gl->glUniform3fv(entry.m_Index, count * 3, floats);
        else
            context.gl->glUniformMatrix3fv(entry.m_Index, count, GL_FALSE, floats);
    }
}

void GpuProgramGLES::ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* values, size_t size)
{
    GLApiWrapper* gl = gGL;
    if (!IsValidGLName(m_GLProgram) || gl == nullptr)
        return;
    DeviceStateGLES* state = GetDeviceStateGLES(*gl);
    const bool tessellation = m_HasTessControl || m_HasTessEval;
    if (state != nullptr)
        state->BindProgram(m_GLProgram, tessellation, m_TessOutputVertices, m_ClipDistanceMask);
    else
        gl->UseProgram(m_GLProgram, tessellation);
    ConstantBufferManagerGLES* buffers = state != nullptr ? &state->m_ConstantBuffers : nullptr;
    if (buffers != nullptr)
        buffers->ResetBindPoints();
    if (values == nullptr)
        return;

    const uint8_t* position = values;
    const uint8_t* end = values + size;
    UniformApplyContext context;
    context.gl = gl;
    context.cache = &m_ValueCache;
    context.buffers = buffers;
    position = ApplyUniformValueSection(context, params, -1, params.m_ValueParams, params.m_ScalarCount, params.m_VectorCount,
        position, end);

    // Uniform-block values have no cache words: the uniform buffer cache compares them.
    context.cache = nullptr;
    for (size_t i = 0; i < params.m_ConstantBuffers.size() && position != nullptr; ++i)
    {
        const ConstantBuffer& buffer = params.m_ConstantBuffers[i];
        context.uniformBuffer = buffers != nullptr
            ? buffers->FindAndSetBindPoint(buffer.m_NameID, buffer.m_BindIndex, uint32_t(buffer.m_Size))
            : -1;
        // A block the cache does not hold has no buffer to write to: its offsets are no uniform
        // locations, so its section is passed over.
        if (context.uniformBuffer < 0)
            position = SkipValueBlock(position, end, params, int32_t(i));
        else
            position = ApplyUniformValueSection(context, params, int32_t(i), buffer.m_ValueParams, buffer.m_ScalarCount,
                buffer.m_VectorCount, position, end);
    }
    if (position == nullptr)
        return;

    GfxDevice* device = GetExecutingGfxDevice();
    position = device != nullptr ? ApplyTextureBlock(position, end, *device, 1)
                                 : SkipCountedStreamRecords(position, end, sizeof(GfxTextureBinding));
    // Compute buffers the program reads: bound where its buffer table says, with their counters.
    DeviceStateGLES* deviceState = GetDeviceStateGLES(*gl);
    position = ReadBufferBlock(position, end, [&](int32_t entry, uint32_t buffer) {
        if (deviceState == nullptr || deviceState->m_Device == nullptr || entry < 0 || size_t(entry) >= params.m_BufferParams.size())
            return;
        const BufferParameter& param = params.m_BufferParams[size_t(entry)];
        deviceState->m_Device->BindComputeBuffer(buffer, param.m_Index, param.m_CounterIndex, param.m_CounterOffset, true, false);
    });
    // The last section goes to an operation no device of this player implements.
    SkipCountedStreamRecords(position, end, sizeof(GfxSamplerBinding));
}
