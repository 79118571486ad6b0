/*
 * Collects the parameters of a shader program and works out how many bytes a stream of its values
 * takes. The Add methods append entries in the order they arrive, to the program's own tables or
 * to a constant buffer's. MakeReady then sorts each value table, counts its scalars, vectors and
 * matrices and sets the two stream sizes, so it has to run after the last Add. From then on an
 * entry's position and those counts give its element size. The set of property names has its own
 * spin lock; the tables have none.
 */
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"

#include <algorithm>
#include <new>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
// Zero in the lock word means free, and the unlocking store puts zero back.
constexpr uint64_t kNameSetLocked = 0xFFFFFFF1u;

int32_t InternParameterName(const char* name)
{
    int32_t id = kNonInitializedPropertyId;
    InternPropertyName(id, name);
    return id;
}

// Sorted tables hold scalars, then vectors, then matrices.
bool ValueParamSortsBefore(const ValueParameter& a, const ValueParameter& b)
{
    // Rows decide first, so a 1×4 vector comes before a 4×4 matrix. Columns then put a 1×1 scalar
    // before the 1×4 vector, and the matrix flag settles entries of equal shape.
    if (a.m_RowCount != b.m_RowCount)
        return a.m_RowCount < b.m_RowCount;
    if (a.m_ColCount != b.m_ColCount)
        return a.m_ColCount < b.m_ColCount;
    return (a.m_Flags & kValueParamMatrix) < (b.m_Flags & kValueParamMatrix);
}

void SortAndCountValueParams(dynamic_array<ValueParameter>& params, int32_t& scalars, int32_t& vectors, int32_t& matrices)
{
    // std::sort may reorder equal entries, so a position taken before this call no longer names
    // the same parameter.
    std::sort(params.begin(), params.end(), ValueParamSortsBefore);
    const int32_t size = int32_t(params.size());
    // Each loop measures one run and relies on the sort above. Two scalars, one 4-vector and one
    // 4×4 matrix give the counts 2, 1 and 1.
    int32_t i = 0;
    while (i < size && params[i].m_ColCount == 1)
        ++i;
    scalars = i;
    while (i < size && !params[i].IsMatrix())
        ++i;
    vectors = i - scalars;
    matrices = size - i;
}

// In 64 bits: with element counts up to 65535 a table's block passes 4 GiB after about a
// thousand entries.
uint64_t ComputeValueBlockSizeWide(const dynamic_array<ValueParameter>& params, int32_t scalarCount, int32_t vectorCount)
{
    // An empty table still takes 4 bytes. Each entry adds 4 more besides its elements, so a single
    // entry of 3 elements of E bytes makes 8 + 3E.
    uint64_t size = 4;
    // The element size comes from the position alone, so the table must be sorted and the counts
    // must belong to it.
    for (size_t i = 0; i < params.size(); ++i)
        size += uint64_t(GetValueEntryElementSize(int32_t(i), scalarCount, vectorCount)) * uint64_t(params[i].GetElementCount()) + 4u;
    return size;
}

// Every byte one stream of either writer may need: the values size, and the per-instance blocks
// that only PrepareValues fills.
uint64_t ComputeStreamBytes(const GpuProgramParameters& params)
{
    // This sum has the same terms as the 32-bit one for m_PreparedValuesSize in MakeReady. A
    // change to one needs the same change to the other, or the limit check no longer covers the
    // real size.
    uint64_t size = ComputeValueBlockSizeWide(params.m_ValueParams, params.m_ScalarCount, params.m_VectorCount);
    for (const ConstantBuffer& buffer : params.m_ConstantBuffers)
    {
        const uint64_t block = ComputeValueBlockSizeWide(buffer.m_ValueParams, buffer.m_ScalarCount, buffer.m_VectorCount);
        // For a block of 100 bytes this adds 100 for an ordinary buffer, 104 for an instancing one
        // and 4 for any other kind.
        size += buffer.m_Kind == kConstantBufferOrdinary ? block : (buffer.m_Kind == kConstantBufferInstancing ? block + 4u : 4u);
    }
    size += 12u * uint64_t(params.m_TextureParams.size()) + 4u;
    size += 20u * uint64_t(params.m_BufferParams.size()) + 4u;
    size += 8u * uint64_t(params.m_SamplerParams.size()) + 4u;
    return size;
}
} // namespace

namespace
{
void LockPropertyNameSet(std::atomic<uint64_t>& lock)
{
    uint64_t expected = 0;
    while (!lock.compare_exchange_weak(expected, kNameSetLocked, std::memory_order_acquire))
    {
        // A failed exchange writes the value it found into expected. Without the reset the next
        // try would compare with the locked value and succeed while another thread holds the lock.
        expected = 0;
        __builtin_ia32_pause();
    }
}
}

void PropertyNameSet::Add(int32_t nameID)
{
    // Built-in properties are not stored, so Contains still answers false after one was added. The
    // test runs before the lock is taken, which keeps the locked part short.
    if (nameID != kNonInitializedPropertyId && GetBuiltinPropertyKind(nameID) != kBuiltinPropertyNone)
        return;
    LockPropertyNameSet(m_Lock);
    // Finds the first name that is not smaller: either the name itself, which is then not stored
    // twice, or the place where it belongs.
    int32_t* at = std::lower_bound(m_Names.begin(), m_Names.end(), nameID);
    if (at == m_Names.end() || *at != nameID)
    {
        // Kept as a number because push_back may move the storage and leave the iterator dangling.
        const size_t position = size_t(at - m_Names.begin());
        // The name is appended and then rotated into place: adding 5 to {3, 9} gives {3, 9, 5},
        // then {3, 5, 9}. If the append fails, the set stays as it was and the lock is still
        // released below.
        if (m_Names.push_back(nameID))
            std::rotate(m_Names.begin() + position, m_Names.end() - 1, m_Names.end());
    }
    m_Lock.store(0, std::memory_order_release);
}

bool PropertyNameSet::Contains(int32_t nameID) const
{
    // Reading needs the lock too, because Add may be moving the names at that moment.
    LockPropertyNameSet(m_Lock);
    const bool found = std::binary_search(m_Names.begin(), m_Names.end(), nameID);
    m_Lock.store(0, std::memory_order_release);
    return found;
}

GpuProgramParameters::GpuProgramParameters() = default;

void GpuProgramParameters::AddValueParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rows,
    int32_t columns, int32_t constantBuffer, uint8_t flags, PropertyNameSet* names)
{
    if (constantBuffer >= int32_t(m_ConstantBuffers.size()))
        return; // a builder's mistake: no such buffer
    // A negative constantBuffer selects the program's own table. The reference stays valid down to
    // the push_back, as nothing in between adds a constant buffer.
    dynamic_array<ValueParameter>& table = constantBuffer < 0 ? m_ValueParams : m_ConstantBuffers[constantBuffer].m_ValueParams;

    int32_t builtin = -1;
    if ((flags & kValueParamMatrix) != 0 && FindBuiltinInstanceMatrixParam(name, &builtin) && builtin >= 0 &&
        builtin < kBuiltinInstanceMatrixParamCount)
    {
        BuiltinInstanceMatrixBinding& slot = m_BuiltinMatrices[builtin];
        // The matrix was bound before. Its older position moves to the first free extra and the
        // slot takes the new one: positions 0 and then 64 leave 64 in the slot and 0 in the
        // extras. With no free extra the older position is not kept.
        if (slot.m_Index != -1)
        {
            for (BuiltinInstanceMatrixPosition& extra : m_BuiltinMatrixExtras[builtin])
                if (extra.m_Index == -1)
                {
                    extra.m_Index = slot.m_Index;
                    extra.m_BufferKey = slot.m_BufferKey;
                    break;
                }
        }
        slot.m_Index = index;
        slot.m_RowCount = uint16_t(rows);
        slot.m_ColCount = uint16_t(columns);
        slot.m_IsVectorArray = (flags & kValueParamMatrixAsVectors) != 0;
        if (constantBuffer >= 0)
            slot.m_BufferKey = m_ConstantBuffers[constantBuffer].GetKey();
        // The object-to-world and world-to-object matrices are written by the device alone.
        if (builtin <= 1)
            return;
    }

    // Built-in matrices other than the first two also get here, so they have both a slot and a
    // table entry. The first two have returned with neither an entry nor a recorded name.
    ValueParameter param;
    param.m_NameID = InternParameterName(name);
    param.m_Index = index;
    // Program data is untrusted: a stream entry counts its elements in 16 bits.
    param.m_ArraySize = std::clamp<int32_t>(arraySize, 0, kMaxValueParamArraySize);
    param.m_Type = type;
    param.m_RowCount = uint8_t(rows);
    param.m_ColCount = uint8_t(columns);
    param.m_Flags = flags;
    table.push_back(param);
    if (names != nullptr)
        names->Add(param.m_NameID);
}

void GpuProgramParameters::AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t columns,
    int32_t constantBuffer, PropertyNameSet* names)
{
    // One row and no matrix flag. Scalars can come this way too: with columns = 1 the entry is
    // counted among the scalars.
    AddValueParam(name, index, arraySize, type, 1, columns, constantBuffer, 0, names);
}

void GpuProgramParameters::AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rows,
    int32_t columns, int32_t constantBuffer, PropertyNameSet* names)
{
    AddValueParam(name, index, arraySize, type, rows, columns, constantBuffer, kValueParamMatrix, names);
}

void GpuProgramParameters::AddMatrixParamWithFlags(const char* name, int32_t index, int32_t arraySize, int32_t type,
    int32_t rows, int32_t columns, int32_t constantBuffer, uint8_t flags, PropertyNameSet* names)
{
    // The matrix flag is added here, so a caller need pass only the extra flags, such as
    // kValueParamMatrixAsVectors.
    AddValueParam(name, index, arraySize, type, rows, columns, constantBuffer, uint8_t(flags | kValueParamMatrix), names);
}

void GpuProgramParameters::AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, int32_t dimension,
    PropertyNameSet* names)
{
    TextureParameter param;
    param.m_NameID = InternParameterName(name);
    param.m_Index = index;
    param.m_SamplerIndex = samplerIndex;
    param.m_Dimension = dimension;
    // Textures stay in the order they were added; MakeReady sorts value tables only.
    m_TextureParams.push_back(param);
    if (names != nullptr)
        names->Add(param.m_NameID);
}

void GpuProgramParameters::AddBufferParam(const char* name, int32_t index, PropertyNameSet* names, int32_t counterIndex,
    int32_t counterOffset)
{
    BufferParameter param;
    param.m_NameID = InternParameterName(name);
    param.m_Index = index;
    param.m_CounterIndex = counterIndex;
    param.m_CounterOffset = counterOffset;
    m_BufferParams.push_back(param);
    if (names != nullptr)
        names->Add(param.m_NameID);
}

void GpuProgramParameters::AddUAVParam(const char* name, int32_t index, int32_t originalIndex, PropertyNameSet* names)
{
    UAVParameter param;
    param.m_NameID = InternParameterName(name);
    param.m_Index = index;
    param.m_OriginalIndex = originalIndex;
    // These entries add nothing to the stream sizes, which are made up of values, textures,
    // buffers and samplers.
    m_UAVParams.push_back(param);
    if (names != nullptr)
        names->Add(param.m_NameID);
}

ShaderParamType GetValueEntrySection(int32_t position, int32_t scalarCount, int32_t vectorCount)
{
    // With 2 scalars and 1 vector, positions 0 and 1 are floats, 2 is a vector and anything from 3
    // on is a matrix. The table's end is not checked here.
    return position < scalarCount ? kShaderParamFloat : (position < scalarCount + vectorCount ? kShaderParamVector : kShaderParamMatrix);
}

uint32_t GetValueEntryElementSize(int32_t position, int32_t scalarCount, int32_t vectorCount)
{
    return GetShaderParamElementSize(GetValueEntrySection(position, scalarCount, vectorCount));
}

uint32_t ComputeValueBlockSize(const dynamic_array<ValueParameter>& params, int32_t scalarCount, int32_t vectorCount)
{
    const uint64_t size = ComputeValueBlockSizeWide(params, scalarCount, vectorCount);
    // Stops at the largest 32-bit value instead of wrapping: a block of 4 GiB + 16 bytes answers
    // 4294967295, not 16.
    return size > UINT32_MAX ? UINT32_MAX : uint32_t(size);
}

void GpuProgramParameters::MakeReady()
{
    // Sorting and counting come first, since the size computations below use the counts. All
    // results are worked out afresh, so MakeReady can run again after more entries were added.
    SortAndCountValueParams(m_ValueParams, m_ScalarCount, m_VectorCount, m_MatrixCount);
    for (ConstantBuffer& buffer : m_ConstantBuffers)
        SortAndCountValueParams(buffer.m_ValueParams, buffer.m_ScalarCount, buffer.m_VectorCount, buffer.m_MatrixCount);
    // A stream entry names its parameter by a 16-bit position, and 0xFFFF ends a block: a table of
    // 65,535 entries or more would end its block early and the reader would take the rest of the
    // values for the blocks after it.
    bool tooManyEntries = m_ValueParams.size() >= kMaxValueParamTableSize;
    for (const ConstantBuffer& buffer : m_ConstantBuffers)
        tooManyEntries = tooManyEntries || buffer.m_ValueParams.size() >= kMaxValueParamTableSize;
    if (tooManyEntries)
        ReportError("GpuProgramParameters: a table of the program has 65535 values or more, more than a stream can address; its values are dropped.");
    if (tooManyEntries || ComputeStreamBytes(*this) > UINT32_MAX)
    {
        // A stream this large cannot be addressed: the program keeps no values rather than
        // writing past its stream.
        if (!tooManyEntries)
            ReportError("GpuProgramParameters: the program's values need more than 4 GiB per stream; its values are dropped.");
        // The value tables are emptied together, even if just one was too large. Textures, buffers
        // and samplers stay. The counts go to zero with the tables because element sizes are
        // derived from them.
        m_ValueParams.clear();
        m_ScalarCount = m_VectorCount = m_MatrixCount = 0;
        for (ConstantBuffer& buffer : m_ConstantBuffers)
        {
            buffer.m_ValueParams.clear();
            buffer.m_ScalarCount = buffer.m_VectorCount = buffer.m_MatrixCount = 0;
        }
    }
    // If the 64-bit check above passed, this 32-bit sum cannot wrap, because that check covered
    // every term added from here on.
    uint32_t size = ComputeValueBlockSize(m_ValueParams, m_ScalarCount, m_VectorCount);
    for (const ConstantBuffer& buffer : m_ConstantBuffers)
        size += buffer.m_Kind != kConstantBufferOrdinary ? 4u : ComputeValueBlockSize(buffer.m_ValueParams, buffer.m_ScalarCount, buffer.m_VectorCount);
    size += 12u * uint32_t(m_TextureParams.size()) + 4u;
    size += 20u * uint32_t(m_BufferParams.size()) + 4u;
    size += 8u * uint32_t(m_SamplerParams.size()) + 4u;
    m_ValuesSize = size;
    // Instancing blocks count only towards the prepared size. With no other entries, one
    // instancing buffer with a block of 100 bytes gives m_ValuesSize = 5 × 4 = 20 and
    // m_PreparedValuesSize = 120.
    for (const ConstantBuffer& buffer : m_ConstantBuffers)
        if (buffer.m_Kind == kConstantBufferInstancing)
            size += ComputeValueBlockSize(buffer.m_ValueParams, buffer.m_ScalarCount, buffer.m_VectorCount);
    m_PreparedValuesSize = size;
}

GpuProgramCreationRecord::~GpuProgramCreationRecord()
{
    // The record owns the tables until someone takes them over, who must then set this pointer to
    // null or they are freed here. Deleting null does nothing.
    delete m_CreatedParameters;
}

GpuProgramParameters* CreateGpuProgramParameters(GpuProgramCreationRecord& record)
{
    // General new: whoever ends up owning the tables (a sub-program) frees them with delete.
    GpuProgramParameters* params = new GpuProgramParameters();
    // A second creation on the same record frees the first tables, so a pointer kept from the
    // earlier call is then dead.
    delete record.m_CreatedParameters;
    record.m_CreatedParameters = params;
    return params;
}
