/*
 * Appends parameter records to a sub-program's tables, turning each parameter name into a property
 * id on the way. Vectors and matrices pass through one shared builder, while the other kinds fill
 * their record in place. The only state that steers an append is whether a constant buffer exists:
 * from the first one on, vectors and matrices go to the newest buffer, so loose ones have to be
 * added before it.
 */
#include "Runtime/Rendering/Shaders/Programs/SerializedSubProgram.h"

#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
// The id starts as the uninitialised marker and InternPropertyName replaces it through its first
// argument.
int32_t InternSubProgramParamName(const char* name)
{
    int32_t id = kNonInitializedPropertyId;
    InternPropertyName(id, name);
    return id;
}

ValueParameter MakeSubProgramValueParam(const char* name, int32_t index, int32_t arraySize, int32_t type, uint8_t rows,
    uint8_t columns, uint8_t flags)
{
    ValueParameter param;
    param.m_NameID = InternSubProgramParamName(name);
    // No table index exists yet: BuildPassNameIndices assigns one before a pass is written, and
    // ResolvePassNameIndices leaves the name alone while this is -1.
    param.m_NameIndex = -1;
    param.m_Index = index;
    param.m_ArraySize = arraySize;
    param.m_Type = type;
    param.m_RowCount = rows;
    param.m_ColCount = columns;
    param.m_Flags = flags;
    return param;
}
} // namespace

SerializedSubProgram::SerializedSubProgram()
    : m_Code(kMemDynamicArray), m_KeywordIndices(kMemShader)
{
    // The sizes most programs stay within, so that a blob entry's appends do not regrow.
    m_VectorParams.reserve(8);
    m_MatrixParams.reserve(4);
    m_TextureParams.reserve(4);
}

void SerializedSubProgram::AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t dim)
{
    // A vector is stored as one row without the matrix flag, so dim 3 gives 1 row and 3 columns.
    const ValueParameter param = MakeSubProgramValueParam(name, index, arraySize, type, 1, uint8_t(dim), 0);
    // Appending vector A, constant buffer B and then vector C puts A in m_VectorParams and C in
    // B's m_ValueParams.
    if (m_ConstantBuffers.empty())
        m_VectorParams.push_back(param);
    else
        m_ConstantBuffers.back().m_ValueParams.push_back(param);
}

void SerializedSubProgram::AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rowCount)
{
    const ValueParameter param =
        MakeSubProgramValueParam(name, index, arraySize, type, uint8_t(rowCount), kSerializedMatrixColumns, kValueParamMatrix);
    if (m_ConstantBuffers.empty())
        m_MatrixParams.push_back(param);
    else
        m_ConstantBuffers.back().m_ValueParams.push_back(param);
}

void SerializedSubProgram::AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, int32_t dim)
{
    TextureParameter param;
    param.m_NameID = InternSubProgramParamName(name);
    param.m_Index = index;
    param.m_SamplerIndex = samplerIndex;
    param.m_Dimension = dim;
    m_TextureParams.push_back(param);
}

void SerializedSubProgram::AddUAVParam(const char* name, int32_t index, int32_t originalIndex)
{
    UAVParameter param;
    param.m_NameID = InternSubProgramParamName(name);
    param.m_Index = index;
    param.m_OriginalIndex = originalIndex;
    m_UAVParams.push_back(param);
}

void SerializedSubProgram::AddBufferParam(const char* name, int32_t index)
{
    BufferParameter param;
    param.m_NameID = InternSubProgramParamName(name);
    param.m_Index = index;
    m_BufferParams.push_back(param);
}

void SerializedSubProgram::AddConstantBufferBinding(const char* name, int32_t index)
{
    // The record type is the one AddBufferParam uses, but the list is separate. The binding refers
    // to its buffer by name id alone, so it may be added before or after that buffer.
    BufferParameter param;
    param.m_NameID = InternSubProgramParamName(name);
    param.m_Index = index;
    m_ConstantBufferBindings.push_back(param);
}

void SerializedSubProgram::AddConstantBuffer(const char* name, int32_t size)
{
    ConstantBuffer* buffer = m_ConstantBuffers.emplace_back();
    if (buffer == nullptr)
        return;
    buffer->m_NameID = InternSubProgramParamName(name);
    buffer->m_Size = size;
}

void SerializedSubProgram::AddSamplerParam(uint32_t sampler, int32_t bindPoint)
{
    SamplerParameter param;
    param.m_SamplerState = sampler;
    param.m_BindPoint = uint32_t(bindPoint);
    m_Samplers.push_back(param);
}
