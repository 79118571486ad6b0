#pragma once
// One compiled program of one shader stage for one keyword combination, as a stored shader holds
// it: the tier and program type it was built for, its code's entry in the platform program blob,
// its vertex channel bindings and keywords, and the tables that say where every value, texture,
// buffer, constant buffer, random-write target and sampler it reads is bound. The tables are the
// device's own parameter records (GpuProgramParameters.h), so that a program made from the
// sub-program takes them as they are. Stored sub-programs come from the transfers (the binary
// reads put every list but the constant buffers in a block shared with the sub-programs read with
// it, m_TableBlock); one described by a program blob entry is filled with the append operations
// below, one entry per parameter in the order the entry lists them. Plain value record: one writer at a time, any thread.
#include <cstdint>

#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderState/ShaderKeywordBits.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Shaders/Programs/ParserBindChannels.h"
#include "Runtime/Rendering/Shaders/Programs/SubProgramTableBlock.h"

/// m_ShaderHardwareTier of a sub-program that serves every tier.
constexpr int32_t kShaderHardwareTierAny = 3;
/// m_BlobIndex of a sub-program without a program blob entry.
constexpr uint32_t kNoShaderBlobIndex = 0xFFFFFFFFu;
/// Matrices of the stored tables always have four columns.
constexpr uint8_t kSerializedMatrixColumns = 4;

class SerializedSubProgram
{
public:
    SerializedSubProgram();

    // Appending. Names are interned as property names (the text is kept once, in the name table);
    // each new record has m_NameIndex -1. Values are kept as given: the device checks them when a
    // program is made.
    /// To the last constant buffer when there is one, else to the sub-program's own vectors.
    void AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t dim);
    /// To the last constant buffer when there is one, else to the sub-program's own matrices.
    void AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rowCount);
    void AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, int32_t dim);
    void AddUAVParam(const char* name, int32_t index, int32_t originalIndex);
    void AddBufferParam(const char* name, int32_t index);
    void AddConstantBufferBinding(const char* name, int32_t index);
    /// A constant buffer with no parameters yet; later vectors and matrices go into it.
    void AddConstantBuffer(const char* name, int32_t size);
    void AddSamplerParam(uint32_t sampler, int32_t bindPoint);

    int32_t m_ShaderHardwareTier = kShaderHardwareTierAny;
    int32_t m_GpuProgramType = 0;
    /// Device features the variant needs, as a bit mask.
    int32_t m_ShaderRequirements = 0;
    /// Where the lists below live once read from storage (each views its run); empty otherwise.
    SubProgramTableBlock m_TableBlock;
    /// The program's code; only a sub-program read from a blob entry has any. Not stored.
    dynamic_array<uint8_t> m_Code;
    uint32_t m_BlobIndex = kNoShaderBlobIndex;
    ParserBindChannels m_Channels;
    /// The keywords as indices into the pass's name table.
    dynamic_array<uint16_t> m_KeywordIndices;
    /// The same keywords as registry indices; rebuilt from m_KeywordIndices, not stored.
    ShaderKeywordBits m_KeywordBits;

    /// Loose vectors (m_RowCount 1, m_ColCount the dimension) and matrices (matrix flag, four
    /// columns); the constant buffers keep both kinds in one list, told apart by the flag.
    dynamic_array<ValueParameter> m_VectorParams;
    dynamic_array<ValueParameter> m_MatrixParams;
    dynamic_array<TextureParameter> m_TextureParams;
    dynamic_array<UAVParameter> m_UAVParams;
    dynamic_array<BufferParameter> m_BufferParams;
    dynamic_array<ConstantBuffer> m_ConstantBuffers;
    /// The bind point of each constant buffer, matched by name.
    dynamic_array<BufferParameter> m_ConstantBufferBindings;
    dynamic_array<SamplerParameter> m_Samplers;
};

template<>
struct IsByteRelocatable<ParserBindChannels> : std::true_type
{
};

template<>
struct IsByteRelocatable<SerializedSubProgram> : std::true_type
{
};
