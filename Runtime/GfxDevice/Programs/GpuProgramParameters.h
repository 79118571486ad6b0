#pragma once
// What one compiled program stage reads and where each thing lives: loose and constant-buffer
// values, textures, buffers, random-write targets, samplers, images and atomic counters, and the
// six per-object matrices the device writes itself. The shader loader and the devices fill the
// tables once while a program is created, MakeReady sorts them and sizes the value stream, and
// afterwards they are read-only (any thread, no lock). The value stream itself is written and
// read by GpuProgramValueStream.
#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h" // kBuiltinInstanceMatrixParamCount
#include "Runtime/Memory/Containers/DynamicArray.h"

/// Value types of a parameter.
enum ShaderParamDataType : int32_t
{
    kShaderParamDataFloat = 0,
    kShaderParamDataInt = 1,
    kShaderParamDataBool = 2,
    kShaderParamDataUInt = 5,
};

enum ShaderParamType : int32_t;

/// The largest element count of one value parameter: a stream entry counts elements in 16 bits.
constexpr int32_t kMaxValueParamArraySize = 0xFFFF;
/// Entries a value table may hold: positions run 0..0xFFFE, since 0xFFFF ends a stream block.
constexpr size_t kMaxValueParamTableSize = 0xFFFF;

/// ValueParameter flags.
constexpr uint8_t kValueParamMatrix = 1u << 0;
/// The matrix is declared as an array of four-component vectors ("hlslcc_mtx" prefix).
constexpr uint8_t kValueParamMatrixAsVectors = 1u << 1;

struct ValueParameter
{
    int32_t m_NameID = -1;
    /// Device position: byte offset in the constant buffer, register or uniform location.
    int32_t m_Index = 0;
    /// 0 means not an array; every size computation treats it as 1. At most 65535.
    int32_t m_ArraySize = 0;
    int32_t m_Type = kShaderParamDataFloat;
    uint8_t m_RowCount = 1;
    uint8_t m_ColCount = 1;
    uint8_t m_Flags = 0;
    /// The name's index in a stored shader pass's name table; -1 none. The shader loader's alone:
    /// devices neither read nor set it.
    int32_t m_NameIndex = -1;

    int32_t GetElementCount() const { return m_ArraySize == 0 ? 1 : m_ArraySize; }
    bool IsMatrix() const { return (m_Flags & kValueParamMatrix) != 0; }
};

struct TextureParameter
{
    int32_t m_NameID = -1;
    int32_t m_Index = 0;
    /// -1 when the texture has no sampler.
    int32_t m_SamplerIndex = -1;
    /// Texture dimension code; 1 accepts any.
    int32_t m_Dimension = 0;
    /// The name's index in a stored shader pass's name table; -1 none. The shader loader's alone:
    /// devices neither read nor set it.
    int32_t m_NameIndex = -1;
};

/// With this bit in its index, a buffer is bound as a texture buffer on the unit in the low 31 bits.
constexpr uint32_t kBufferParamTextureBufferBit = 0x80000000u;

struct BufferParameter
{
    int32_t m_NameID = -1;
    int32_t m_Index = 0;
    int32_t m_CounterIndex = -1;
    int32_t m_CounterOffset = -1;
    /// The name's index in a stored shader pass's name table; -1 none. The shader loader's alone:
    /// devices neither read nor set it.
    int32_t m_NameIndex = -1;
};

struct UAVParameter
{
    int32_t m_NameID = -1;
    int32_t m_Index = 0;
    int32_t m_OriginalIndex = 0;
    /// The name's index in a stored shader pass's name table; -1 none. The shader loader's alone:
    /// devices neither read nor set it.
    int32_t m_NameIndex = -1;
};

struct SamplerParameter
{
    uint32_t m_BindPoint = 0;
    uint32_t m_SamplerState = 0;
};

/// Bit 30 of an image unit marks a buffer image.
constexpr int32_t kImageBindingBufferBit = 1 << 30;

struct ImageBinding
{
    int32_t m_NameID = -1;
    int32_t m_ImageUnit = 0;
};

/// ConstantBuffer kinds.
enum ConstantBufferKind : int32_t
{
    kConstantBufferOrdinary = 0,
    /// "QueltInstancing": the instancing code supplies its values.
    kConstantBufferInstancing = 1,
    /// A stereo or draw-call buffer the device fills itself.
    kConstantBufferDeviceFilled = 2,
};

struct ConstantBuffer
{
    explicit ConstantBuffer(MemLabelIdentifier label = kMemDynamicArray) : m_ValueParams(label) {}

    int32_t m_NameID = -1;
    dynamic_array<ValueParameter> m_ValueParams;
    int32_t m_Size = 0;
    /// -1 when no binding was declared.
    int32_t m_BindIndex = -1;
    int32_t m_Kind = kConstantBufferOrdinary;
    int32_t m_ScalarCount = 0;
    int32_t m_VectorCount = 0;
    int32_t m_MatrixCount = 0;
    /// Carried along unchanged.
    int32_t m_Extra = 0;
    /// The name's index in a stored shader pass's name table; -1 none. The shader loader's alone:
    /// devices neither read nor set it.
    int32_t m_NameIndex = -1;

    /// The key the per-object matrix slots name a buffer by.
    uint32_t GetKey() const { return (uint32_t(m_Size) << 16) | uint32_t(m_NameID); }
};

template<>
struct IsByteRelocatable<ConstantBuffer> : std::true_type
{
};

/// One shader expression of a Vulkan program: the property name whose text is the encoded
/// source, and a word with the expression slot in bits 0-15 and the stages that read its result
/// in bits 26-30 (vertex, fragment, hull, domain, geometry).
struct ShaderExpressionParameter
{
    int32_t m_NameID = -1;
    uint32_t m_Word = 0;
};

/// Where the program reads one per-object matrix; index -1 when it does not.
struct BuiltinInstanceMatrixBinding
{
    int32_t m_Index = -1;
    uint16_t m_RowCount = 0;
    uint16_t m_ColCount = 0;
    /// Key of the constant buffer holding it; 0 for a loose matrix.
    uint32_t m_BufferKey = 0;
    /// Declared as an array of vectors.
    bool m_IsVectorArray = false;
};

/// An earlier position of a per-object matrix the program declares more than once.
struct BuiltinInstanceMatrixPosition
{
    int32_t m_Index = -1;
    uint32_t m_BufferKey = 0;
};

constexpr int kBuiltinInstanceMatrixExtraCount = 4;

/// Names several programs' building records, sorted ascending without duplicates. Programs built
/// on different threads may share one set: appending takes the spin lock.
class PropertyNameSet
{
public:
    PropertyNameSet() : m_Names(kMemShader) {}
    /// Adds `nameID` unless it is built-in (top bits set) or present. Any thread.
    void Add(int32_t nameID);
    /// The names; read only while nobody adds.
    const dynamic_array<int32_t>& GetNames() const { return m_Names; }
    /// Whether `nameID` is in the set, looked up under the spin lock. Any thread.
    bool Contains(int32_t nameID) const;

private:
    mutable std::atomic<uint64_t> m_Lock {0};
    dynamic_array<int32_t> m_Names;
};

/// Stage descriptions of a program's parameters: one per stage entry of a pass.
constexpr int kGpuProgramStageDescriptionCount = 6;
/// Constant-buffer bindings one stage description holds.
constexpr int kGpuProgramStageBindingCount = 4;
/// Built-in constant buffers a program may have.
constexpr int kGpuProgramBuiltinBufferCount = 8;

/// The constant buffers one shader stage reads, each named by its buffer's identity (the
/// buffer's name id, ConstantBuffer::m_NameID).
struct GpuProgramStageConstantBuffers
{
    /// Identity of the stage's own constant buffer; -1: none.
    int32_t constantBuffer = -1;
    /// Up to four (binding, buffer identity) pairs; a negative binding ends the list early.
    int32_t bindings[kGpuProgramStageBindingCount] = {-1, -1, -1, -1};
    int32_t buffers[kGpuProgramStageBindingCount] = {-1, -1, -1, -1};
};

class GpuProgramParameters
{
public:
    GpuProgramParameters();

    // Building. A negative constant-buffer position appends to the global table.
    void AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t columns,
        int32_t constantBuffer, PropertyNameSet* names);
    void AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rows, int32_t columns,
        int32_t constantBuffer, PropertyNameSet* names);
    void AddMatrixParamWithFlags(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rows,
        int32_t columns, int32_t constantBuffer, uint8_t flags, PropertyNameSet* names);
    void AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, int32_t dimension, PropertyNameSet* names);
    void AddBufferParam(const char* name, int32_t index, PropertyNameSet* names, int32_t counterIndex = -1,
        int32_t counterOffset = -1);
    void AddUAVParam(const char* name, int32_t index, int32_t originalIndex, PropertyNameSet* names);
    /// Sorts the value tables, counts their kinds and sizes the value stream. Once, after the
    /// last append. Tables whose stream would pass 4 GiB are dropped with an error.
    void MakeReady();

    // Tables.
    int32_t m_ScalarCount = 0;
    int32_t m_VectorCount = 0;
    int32_t m_MatrixCount = 0;
    /// Upper bound of one value stream, in bytes.
    uint32_t m_ValuesSize = 0;
    /// Room for one stream of PrepareValues: the values size plus the per-instance buffers' blocks,
    /// which only that writer fills (MakeReady).
    uint32_t m_PreparedValuesSize = 0;
    dynamic_array<ValueParameter> m_ValueParams;
    dynamic_array<TextureParameter> m_TextureParams;
    dynamic_array<UAVParameter> m_UAVParams;
    dynamic_array<BufferParameter> m_BufferParams;
    dynamic_array<SamplerParameter> m_SamplerParams;
    dynamic_array<ConstantBuffer> m_ConstantBuffers;
    dynamic_array<ImageBinding> m_ImageBindings;
    dynamic_array<int32_t> m_AtomicCounterBindings;
    dynamic_array<ShaderExpressionParameter> m_ExpressionParams;
    GpuProgramStageConstantBuffers m_StageConstantBuffers[kGpuProgramStageDescriptionCount];
    /// Index of each built-in constant buffer; -1 when the program lacks it.
    int32_t m_BuiltinConstantBuffers[kGpuProgramBuiltinBufferCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    BuiltinInstanceMatrixBinding m_BuiltinMatrices[kBuiltinInstanceMatrixParamCount];
    BuiltinInstanceMatrixPosition m_BuiltinMatrixExtras[kBuiltinInstanceMatrixParamCount][kBuiltinInstanceMatrixExtraCount];

private:
    void AddValueParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rows, int32_t columns,
        int32_t constantBuffer, uint8_t flags, PropertyNameSet* names);
};

/// The sheet section an entry at `position` of a sorted table reads: floats, then vectors, then
/// matrices.
ShaderParamType GetValueEntrySection(int32_t position, int32_t scalarCount, int32_t vectorCount);
/// The stream size of one element of the entry at `position` of a sorted table: 4 for the
/// scalars, 16 for the vectors, 64 for the matrices.
uint32_t GetValueEntryElementSize(int32_t position, int32_t scalarCount, int32_t vectorCount);
/// Block size of a sorted value table with its counts: the end entry plus, per entry, its 4-byte
/// header and its elements; UINT32_MAX when larger.
uint32_t ComputeValueBlockSize(const dynamic_array<ValueParameter>& params, int32_t scalarCount, int32_t vectorCount);

/// What a program's creation is handed and leaves behind. Lives on the creating thread for one
/// creation; destroying it frees the created tables.
struct GpuProgramCreationRecord
{
    GpuProgramCreationRecord() = default;
    ~GpuProgramCreationRecord();
    GpuProgramCreationRecord(const GpuProgramCreationRecord&) = delete;
    GpuProgramCreationRecord& operator=(const GpuProgramCreationRecord&) = delete;

    /// Tables a device made for the program (owned), or null.
    GpuProgramParameters* m_CreatedParameters = nullptr;
    int32_t m_Output = -1;
    PropertyNameSet* m_Names = nullptr;
    const char* m_ShaderName = "";
    uint64_t m_SourceValues[4] = {};
    /// The tables read from the serialized program.
    GpuProgramParameters m_Parameters;
    uint64_t m_Extra = 0;
};

/// Makes empty tables, stores them as the record's created tables and returns them.
GpuProgramParameters* CreateGpuProgramParameters(GpuProgramCreationRecord& record);
