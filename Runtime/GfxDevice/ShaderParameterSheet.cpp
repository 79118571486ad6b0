/*
 * Stores shader parameters by name and type in three arrays: name IDs, packed offset-and-count
 * words, and one block of value bytes. The first two run in parallel and are grouped by type, with
 * m_SectionEnds marking where each group stops; values stay in the order they were added. A sheet
 * either owns its arrays and can grow, or is a read-only view of a serialized image. Adding and
 * setting leave the hashes alone, so ComputeHash must run after the last change and before
 * SerializeTo, which writes the stored hashes.
 */
#include "Runtime/GfxDevice/ShaderParameterSheet.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
// Bytes per element, indexed by ShaderParamType, so the entries must stay in the order of that
// enum.
constexpr uint32_t kSheetElementSizes[kShaderParamTypeCount] = {4, 16, 64, sizeof(ShaderTextureValue), sizeof(ComputeBufferID)};

// 64-bit FNV-1a, continued across calls so that the full hash extends the layout hash.
constexpr uint64_t kSheetHashBasis = 0xCBF29CE484222325ull;
constexpr uint64_t kSheetHashPrime = 0x100000001B3ull;

uint64_t ContinueSheetHash(uint64_t hash, const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
    {
        hash ^= bytes[i];
        hash *= kSheetHashPrime;
    }
    return hash;
}

void StoreSheetU16(uint8_t* at, uint16_t value) { std::memcpy(at, &value, sizeof(value)); }
void StoreSheetU32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, sizeof(value)); }
uint16_t LoadSheetU16(const uint8_t* at)
{
    uint16_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}
uint32_t LoadSheetU32(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}
} // namespace

static_assert(sizeof(ShaderTextureValue) == 8, "a texture value is one 8-byte word");

ShaderTextureValue LoadShaderTextureValue(const uint8_t* at)
{
    // The texture in the low half, the dimension in the high half: the value's own byte layout.
    uint64_t word;
    // At an aligned address the ID and dimension are read in one atomic access, so a reader
    // running beside a store never gets the ID of one texture with the dimension of another. An
    // image guarantees only multiples of 4, hence the second path.
    if ((reinterpret_cast<uintptr_t>(at) & 7u) == 0)
        word = __atomic_load_n(reinterpret_cast<const uint64_t*>(at), __ATOMIC_RELAXED);
    else
        std::memcpy(&word, at, sizeof(word)); // a viewed image: read-only, nobody writes it
    return ShaderTextureValue {TextureID(uint32_t(word)), int32_t(uint32_t(word >> 32))};
}

void StoreShaderTextureValue(uint8_t* at, const ShaderTextureValue& value)
{
    // Texture 5 with dimension 2 becomes 0x0000000200000005.
    const uint64_t word = uint64_t(uint32_t(value.textureID)) | (uint64_t(uint32_t(value.dimension)) << 32);
    if ((reinterpret_cast<uintptr_t>(at) & 7u) == 0)
        __atomic_store_n(reinterpret_cast<uint64_t*>(at), word, __ATOMIC_RELAXED);
    else
        std::memcpy(at, &word, sizeof(word));
}

uint32_t GetShaderParamElementSize(ShaderParamType type)
{
    return type >= 0 && type < kShaderParamTypeCount ? kSheetElementSizes[type] : 0;
}

ShaderParameterSheet::ShaderParameterSheet(MemLabelIdentifier label) : m_Label(label) {}

ShaderParameterSheet::~ShaderParameterSheet()
{
    FreeArrays();
}

// Leaves an empty sheet that owns its arrays again. For a view only the pointers are dropped, as
// the memory belongs to the image.
void ShaderParameterSheet::FreeArrays()
{
    if (m_OwnsArrays)
    {
        if (m_Names != nullptr)
            FreeMemory(m_Names, m_Label);
        if (m_Packed != nullptr)
            FreeMemory(m_Packed, m_Label);
        if (m_Values != nullptr)
            FreeMemory(m_Values, m_Label);
    }
    m_Names = nullptr;
    m_Packed = nullptr;
    m_Values = nullptr;
    m_Count = m_NameCapacity = m_ValueSize = m_ValueCapacity = 0;
    std::memset(m_SectionEnds, 0, sizeof(m_SectionEnds));
    m_OwnsArrays = true;
    m_Hash = m_LayoutHash = 0;
}

void ShaderParameterSheet::Clear()
{
    if (!m_OwnsArrays)
    {
        FreeArrays();
        return;
    }
    m_Count = 0;
    m_ValueSize = 0;
    std::memset(m_SectionEnds, 0, sizeof(m_SectionEnds));
    m_Hash = m_LayoutHash = 0;
}

void ShaderParameterSheet::Reserve(uint32_t nameCapacity)
{
    if (!m_OwnsArrays || nameCapacity <= m_NameCapacity)
        return;
    void* names = ReallocateMemory(m_Names, nameCapacity * sizeof(int32_t), alignof(int32_t), m_Label);
    if (names == nullptr)
        return;
    m_Names = static_cast<int32_t*>(names);
    void* packed = ReallocateMemory(m_Packed, nameCapacity * sizeof(uint32_t), alignof(uint32_t), m_Label);
    if (packed == nullptr)
        return; // the names grew alone: the capacity stays the smaller one
    m_Packed = static_cast<uint32_t*>(packed);
    m_NameCapacity = nameCapacity;
}

void ShaderParameterSheet::ReserveValueBytes(uint32_t byteCapacity)
{
    if (!m_OwnsArrays || byteCapacity <= m_ValueCapacity)
        return;
    void* values = ReallocateMemory(m_Values, byteCapacity, 16, m_Label);
    if (values == nullptr)
        return;
    m_Values = static_cast<uint8_t*>(values);
    m_ValueCapacity = byteCapacity;
}

// Searches only the section of the given type, so the same name may exist once under each type.
// Adding a property can shift the index found here.
int32_t ShaderParameterSheet::Find(ShaderParamType type, int32_t nameID) const
{
    if (type < 0 || type >= kShaderParamTypeCount)
        return -1;
    for (int32_t i = GetSectionBegin(type), end = GetSectionEnd(type); i < end; ++i)
        if (m_Names[i] == nameID)
            return i;
    return -1;
}

const ShaderTextureValue* ShaderParameterSheet::FindTexture(int32_t nameID) const
{
    const int32_t index = Find(kShaderParamTexture, nameID);
    return index < 0 ? nullptr : reinterpret_cast<const ShaderTextureValue*>(GetValueData(index));
}

// Answers where the caller must write the value, or null when nothing was added: for a view, a bad
// type, a zero count, a name already present under that type, too many bytes or a failed
// allocation. The value bytes are not initialized, and the pointer lasts until the value block is
// next reallocated.
uint8_t* ShaderParameterSheet::AddProperty(int32_t nameID, ShaderParamType type, uint32_t count)
{
    if (!m_OwnsArrays || type < 0 || type >= kShaderParamTypeCount || count == 0 || Find(type, nameID) >= 0)
        return nullptr;
    const uint32_t bytes = kSheetElementSizes[type] * count;
    // Offsets keep 16-byte alignment for vectors and matrices.
    const uint32_t offset = (m_ValueSize + 15u) & ~15u;
    if (offset + bytes > kMaxShaderParamValueBytes)
    {
        ReportError("ShaderParameterSheet: the sheet's values exceed 1 MiB; the property is not added.");
        return nullptr;
    }
    if (m_Count == m_NameCapacity)
        Reserve(m_NameCapacity == 0 ? 8 : m_NameCapacity * 2);
    if (offset + bytes > m_ValueCapacity)
    {
        uint32_t capacity = m_ValueCapacity == 0 ? 256 : m_ValueCapacity;
        while (capacity < offset + bytes)
            capacity *= 2;
        ReserveValueBytes(capacity);
    }
    // Neither reserve call returns a result, so the capacities show whether both allocations
    // worked.
    if (m_Count == m_NameCapacity || offset + bytes > m_ValueCapacity)
        return nullptr;

    // The property goes to the end of its section; the later sections move up by one.
    const uint32_t at = uint32_t(m_SectionEnds[type]);
    // Only names and packed words move; the value bytes stay, as each packed word carries its own
    // offset. With section ends 2, 3, 3, 3, 3, a property added to the first section lands at
    // index 2, the old entry there moves to 3, and the ends become 3, 4, 4, 4, 4.
    std::memmove(m_Names + at + 1, m_Names + at, (m_Count - at) * sizeof(int32_t));
    std::memmove(m_Packed + at + 1, m_Packed + at, (m_Count - at) * sizeof(uint32_t));
    m_Names[at] = nameID;
    m_Packed[at] = PackShaderParamWord(offset, count);
    for (int32_t section = type; section < kShaderParamTypeCount; ++section)
        ++m_SectionEnds[section];
    ++m_Count;
    // The alignment gap is zeroed because ComputeHash reads every byte up to m_ValueSize; leftover
    // bytes there would give equal sheets different hashes.
    if (offset > m_ValueSize)
        std::memset(m_Values + m_ValueSize, 0, offset - m_ValueSize);
    m_ValueSize = offset + bytes;
    return m_Values + offset;
}

// Only types up to kShaderParamMatrix may be arrays. The caller must write every stored element
// before the sheet is hashed or serialized.
void* ShaderParameterSheet::AddUninitializedArray(int32_t nameID, ShaderParamType type, int32_t count)
{
    if (type > kShaderParamMatrix || count <= 0)
        return nullptr;
    if (count > kMaxShaderParamArraySize)
    {
        char message[512];
        std::snprintf(message, sizeof(message), "Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).",
            GetPropertyName(nameID), count, kMaxShaderParamArraySize);
        ReportWarning(message);
        count = kMaxShaderParamArraySize;
    }
    return AddProperty(nameID, type, uint32_t(count));
}

bool ShaderParameterSheet::AddArrayProperty(int32_t nameID, ShaderParamType type, const void* values, int32_t count)
{
    void* destination = AddUninitializedArray(nameID, type, count);
    if (destination == nullptr)
        return false;
    // The count may have been capped, so the stored one is read back; copying the requested count
    // would run past the reserved bytes.
    const int32_t stored = int32_t(GetShaderParamCount(m_Packed[Find(type, nameID)]));
    std::memcpy(destination, values, size_t(stored) * kSheetElementSizes[type]);
    return true;
}

// An existing property is overwritten in place, and only its first element if it is an array. A
// view gives null, so the setters leave it unchanged without a report.
uint8_t* ShaderParameterSheet::FindOrAddSingle(int32_t nameID, ShaderParamType type)
{
    const int32_t index = Find(type, nameID);
    if (index >= 0)
        return m_OwnsArrays ? GetWritableValueData(index) : nullptr;
    return AddProperty(nameID, type, 1);
}

void ShaderParameterSheet::SetFloat(int32_t nameID, float value)
{
    if (uint8_t* at = FindOrAddSingle(nameID, kShaderParamFloat))
        std::memcpy(at, &value, sizeof(value));
}

void ShaderParameterSheet::SetVector(int32_t nameID, const Vector4f& value)
{
    if (uint8_t* at = FindOrAddSingle(nameID, kShaderParamVector))
        std::memcpy(at, &value, 16);
}

void ShaderParameterSheet::SetMatrix(int32_t nameID, const Matrix4x4f& value)
{
    if (uint8_t* at = FindOrAddSingle(nameID, kShaderParamMatrix))
        std::memcpy(at, &value, 64);
}

void ShaderParameterSheet::SetTextureProperty(int32_t nameID, TextureID textureID, int32_t dimension)
{
    if (uint8_t* at = FindOrAddSingle(nameID, kShaderParamTexture))
        StoreShaderTextureValue(at, ShaderTextureValue {textureID, dimension});
}

void ShaderParameterSheet::SetBuffer(int32_t nameID, ComputeBufferID buffer)
{
    if (uint8_t* at = FindOrAddSingle(nameID, kShaderParamBuffer))
        std::memcpy(at, &buffer, sizeof(buffer));
}

// Copying from a view gives an owned sheet. If either allocation fails the sheet stays empty. The
// hashes are copied as they stand, not recomputed.
void ShaderParameterSheet::CopyFrom(const ShaderParameterSheet& other)
{
    if (&other == this)
        return;
    if (!m_OwnsArrays)
        FreeArrays();
    Clear();
    Reserve(other.m_Count);
    ReserveValueBytes(other.m_ValueSize);
    if (m_NameCapacity < other.m_Count || m_ValueCapacity < other.m_ValueSize)
        return;
    if (other.m_Count != 0)
    {
        std::memcpy(m_Names, other.m_Names, other.m_Count * sizeof(int32_t));
        std::memcpy(m_Packed, other.m_Packed, other.m_Count * sizeof(uint32_t));
    }
    if (other.m_ValueSize != 0)
        std::memcpy(m_Values, other.m_Values, other.m_ValueSize);
    std::memcpy(m_SectionEnds, other.m_SectionEnds, sizeof(m_SectionEnds));
    m_Count = other.m_Count;
    m_ValueSize = other.m_ValueSize;
    m_Hash = other.m_Hash;
    m_LayoutHash = other.m_LayoutHash;
}

// The layout hash covers names, offsets and counts, and the full hash carries on from it over the
// values, so setting a new value on an existing property alters only m_Hash.
void ShaderParameterSheet::ComputeHash()
{
    if (m_Count == 0)
    {
        m_Hash = m_LayoutHash = 0;
        return;
    }
    uint64_t hash = ContinueSheetHash(kSheetHashBasis, m_Names, m_Count * sizeof(int32_t));
    hash = ContinueSheetHash(hash, m_Packed, m_Count * sizeof(uint32_t));
    m_LayoutHash = hash;
    m_Hash = ContinueSheetHash(hash, m_Values, m_ValueSize);
}

size_t ShaderParameterSheet::GetSerializedSize() const
{
    return kImageHeadSize + size_t(m_Count) * 8 + m_ValueSize + kImageTailSize;
}

void ShaderParameterSheet::SerializeTo(uint8_t* destination) const
{
    std::memset(destination, 0, kImageHeadSize);
    for (int32_t section = 0; section < kShaderParamTypeCount; ++section)
        StoreSheetU16(destination + 2 * section, uint16_t(m_SectionEnds[section]));
    StoreSheetU32(destination + 16, m_ValueSize);
    StoreSheetU32(destination + 20, m_Count);
    uint8_t* at = destination + kImageHeadSize;
    if (m_Count != 0)
    {
        std::memcpy(at, m_Names, m_Count * sizeof(int32_t));
        std::memcpy(at + m_Count * 4, m_Packed, m_Count * sizeof(uint32_t));
    }
    at += size_t(m_Count) * 8;
    if (m_ValueSize != 0)
        std::memcpy(at, m_Values, m_ValueSize);
    at += m_ValueSize;
    // Only the low 32 bits of each hash are kept; InitFromImage does not read them and computes
    // both afresh.
    StoreSheetU32(at, uint32_t(m_LayoutHash));
    StoreSheetU32(at + 4, uint32_t(m_Hash));
}

// Makes the sheet a view into the image, which must therefore outlive it and stay unchanged.
// Nothing is taken over until every check has passed, so a refused image leaves the sheet empty.
bool ShaderParameterSheet::InitFromImage(const uint8_t* image, size_t size)
{
    FreeArrays();
    if (image == nullptr || size < kImageHeadSize + kImageTailSize)
        return false;
    const uint32_t count = LoadSheetU32(image + 20);
    const uint32_t valueSize = LoadSheetU32(image + 16);
    // The count is tested by division first, so the subtraction after it cannot wrap. With 100
    // bytes between head and tail, a count of 12 leaves 4 value bytes and 13 is refused; a
    // remainder that differs from valueSize is refused too.
    if (count > (size - kImageHeadSize - kImageTailSize) / 8 ||
        size - kImageHeadSize - kImageTailSize - size_t(count) * 8 != valueSize || valueSize > kMaxShaderParamValueBytes)
        return false;
    int32_t ends[kShaderParamTypeCount];
    int32_t previous = 0;
    for (int32_t section = 0; section < kShaderParamTypeCount; ++section)
    {
        ends[section] = LoadSheetU16(image + 2 * section);
        if (ends[section] < previous || uint32_t(ends[section]) > count)
            return false;
        previous = ends[section];
    }
    if (uint32_t(ends[kShaderParamTypeCount - 1]) != count)
        return false;
    // Every property's values must lie inside the value bytes at a multiple of 4 (readers load
    // them as words); names and packed words may be unaligned in the image, so they are checked
    // through byte loads.
    const uint8_t* names = image + kImageHeadSize;
    const uint8_t* packed = names + size_t(count) * 4;
    int32_t section = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Steps over empty sections; it stays in range because the last end equals count, which is
        // above i.
        while (uint32_t(ends[section]) <= i)
            ++section;
        const uint32_t word = LoadSheetU32(packed + i * 4);
        const uint64_t last = uint64_t(GetShaderParamOffset(word)) + uint64_t(GetShaderParamCount(word)) * kSheetElementSizes[section];
        if (last > valueSize || (GetShaderParamOffset(word) & 3u) != 0)
            return false;
    }
    // The packed words start a multiple of 4 bytes after the names, so this test covers both
    // arrays.
    if ((reinterpret_cast<uintptr_t>(names) & 3u) != 0)
        return false; // the reading code indexes the arrays directly
    std::memcpy(m_SectionEnds, ends, sizeof(ends));
    m_Names = const_cast<int32_t*>(reinterpret_cast<const int32_t*>(names));
    m_Packed = const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(packed));
    m_Values = const_cast<uint8_t*>(packed + size_t(count) * 4);
    m_Count = m_NameCapacity = count;
    m_ValueSize = m_ValueCapacity = valueSize;
    m_OwnsArrays = false;
    ComputeHash();
    return true;
}
