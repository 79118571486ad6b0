#pragma once
// A property sheet: named shader values (floats, vectors, matrices, textures, buffers) as the
// device layer reads them when it writes a program's value stream. The names of each kind form
// one contiguous section of the name list, in the order floats, vectors, matrices, textures,
// buffers; each property has one packed word (byte offset of its values in bits 0-19, element
// count in bits 20-29) and its values live in one byte block. The materials subsystem builds on
// this record; the device layer and the threaded device read it by field.
//
// A sheet can also view a flat byte image (the form SerializeTo writes) without copying: its
// arrays are then not owned and the sheet is read-only.
//
// One thread writes a sheet; readers on other threads take a reference (AddRef / Release) and
// read it only while nobody writes it.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h" // TextureID, ComputeBufferID
#include "Runtime/Memory/MemoryLabels.h"

class Matrix4x4f;
struct Vector4f;

/// The sections of a sheet, in name-list order.
enum ShaderParamType : int32_t
{
    kShaderParamFloat = 0,
    kShaderParamVector = 1,
    kShaderParamMatrix = 2,
    kShaderParamTexture = 3,
    kShaderParamBuffer = 4,
    kShaderParamTypeCount = 5,
};

/// The largest element count of one property; larger arrays are capped with a warning.
constexpr int32_t kMaxShaderParamArraySize = 1023;
/// Packed word fields.
constexpr uint32_t kShaderParamOffsetMask = 0xFFFFFu;
constexpr uint32_t kShaderParamCountShift = 20;
constexpr uint32_t kShaderParamCountMask = 0x3FFu;
/// The value bytes a sheet can hold: what bits 0-19 of the packed word address.
constexpr uint32_t kMaxShaderParamValueBytes = kShaderParamOffsetMask + 1;

/// A texture value: the texture (0 when none) and its dimension code.
struct ShaderTextureValue
{
    TextureID textureID = 0;
    int32_t dimension = 0;
};

/// Reads and writes one texture value at `at` as a single 8-byte access where `at` is 8-byte
/// aligned (every owned sheet's texture values are), so that a device thread may overwrite a
/// texture value in place while another thread reads it without either seeing half a value.
ShaderTextureValue LoadShaderTextureValue(const uint8_t* at);
void StoreShaderTextureValue(uint8_t* at, const ShaderTextureValue& value);

/// The byte size of one element of a section.
uint32_t GetShaderParamElementSize(ShaderParamType type);

constexpr uint32_t PackShaderParamWord(uint32_t offset, uint32_t count)
{
    return (offset & kShaderParamOffsetMask) | ((count & kShaderParamCountMask) << kShaderParamCountShift);
}
constexpr uint32_t GetShaderParamOffset(uint32_t packed) { return packed & kShaderParamOffsetMask; }
constexpr uint32_t GetShaderParamCount(uint32_t packed) { return (packed >> kShaderParamCountShift) & kShaderParamCountMask; }

class ShaderParameterSheet
{
public:
    /// Byte layout of the flat image: a 24-byte head (five 16-bit section ends, then zero up to
    /// byte 16; the property count in the upper 32 bits of the third 8-byte word, the value byte
    /// count in its lower 32), the names, the packed words, the values, two closing 32-bit words
    /// (the low halves of the layout and full hashes).
    static constexpr size_t kImageHeadSize = 24;
    static constexpr size_t kImageTailSize = 8;

    explicit ShaderParameterSheet(MemLabelIdentifier label = kMemMaterial);
    ~ShaderParameterSheet();
    ShaderParameterSheet(const ShaderParameterSheet&) = delete;
    ShaderParameterSheet& operator=(const ShaderParameterSheet&) = delete;

    // Sharing: a new sheet holds one reference.
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; true when it was the last (the caller then destroys the sheet).
    bool Release() { return m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // Building (owned arrays only; a view refuses every change).
    void Reserve(uint32_t nameCapacity);
    void ReserveValueBytes(uint32_t byteCapacity);
    /// Adds a float (0), vector (1) or matrix (2) array of `count` elements with unset values and
    /// returns its values; null for count 0, an existing name, a full sheet or a view. Counts
    /// of 1024 or more are capped at 1023 with a warning.
    void* AddUninitializedArray(int32_t nameID, ShaderParamType type, int32_t count);
    /// The same with the values copied from `values`.
    bool AddArrayProperty(int32_t nameID, ShaderParamType type, const void* values, int32_t count);
    /// Set one value, adding the property when absent (one element).
    void SetFloat(int32_t nameID, float value);
    void SetVector(int32_t nameID, const Vector4f& value);
    void SetMatrix(int32_t nameID, const Matrix4x4f& value);
    void SetTextureProperty(int32_t nameID, TextureID textureID, int32_t dimension);
    void SetBuffer(int32_t nameID, ComputeBufferID buffer);
    /// Empties the sheet (a view becomes an empty owning sheet).
    void Clear();
    /// Replaces this sheet's properties by a copy of `other`'s (owned arrays).
    void CopyFrom(const ShaderParameterSheet& other);

    // Reading.
    int32_t GetCount() const { return int32_t(m_Count); }
    int32_t GetSectionBegin(ShaderParamType type) const { return type == 0 ? 0 : m_SectionEnds[type - 1]; }
    int32_t GetSectionEnd(ShaderParamType type) const { return m_SectionEnds[type]; }
    /// The property index of `nameID` in its section, or -1.
    int32_t Find(ShaderParamType type, int32_t nameID) const;
    int32_t GetNameID(int32_t index) const { return m_Names[index]; }
    uint32_t GetPackedWord(int32_t index) const { return m_Packed[index]; }
    int32_t GetArraySize(int32_t index) const { return int32_t(GetShaderParamCount(m_Packed[index])); }
    const uint8_t* GetValueData(int32_t index) const { return m_Values + GetShaderParamOffset(m_Packed[index]); }
    uint8_t* GetWritableValueData(int32_t index) { return m_Values + GetShaderParamOffset(m_Packed[index]); }
    const ShaderTextureValue* FindTexture(int32_t nameID) const;
    const uint8_t* GetValueBytes() const { return m_Values; }
    uint32_t GetValueByteSize() const { return m_ValueSize; }
    const int32_t* GetNames() const { return m_Names; }
    const uint32_t* GetPackedWords() const { return m_Packed; }
    bool OwnsArrays() const { return m_OwnsArrays; }
    MemLabelIdentifier GetLabel() const { return m_Label; }

    /// Recomputes both hashes: the layout hash over names and packed words, the full hash
    /// continuing over the value bytes. 0 and 0 for an empty sheet.
    void ComputeHash();
    uint64_t GetHash() const { return m_Hash; }
    uint64_t GetLayoutHash() const { return m_LayoutHash; }

    // The flat image.
    size_t GetSerializedSize() const;
    /// Writes the image (GetSerializedSize bytes) at `destination`.
    void SerializeTo(uint8_t* destination) const;
    /// Views an image of `size` bytes without copying (it must outlive the sheet's use); false,
    /// leaving the sheet empty, when the image is malformed.
    bool InitFromImage(const uint8_t* image, size_t size);

private:
    uint8_t* AddProperty(int32_t nameID, ShaderParamType type, uint32_t count);
    uint8_t* FindOrAddSingle(int32_t nameID, ShaderParamType type);
    void FreeArrays();

    std::atomic<int32_t> m_RefCount {1};
    MemLabelIdentifier m_Label;
    /// End index of each section; a section begins where the previous one ends.
    int32_t m_SectionEnds[kShaderParamTypeCount] = {};
    int32_t* m_Names = nullptr;
    uint32_t* m_Packed = nullptr;
    uint8_t* m_Values = nullptr;
    uint32_t m_Count = 0;
    uint32_t m_NameCapacity = 0;
    uint32_t m_ValueSize = 0;
    uint32_t m_ValueCapacity = 0;
    bool m_OwnsArrays = true;
    uint64_t m_Hash = 0;
    uint64_t m_LayoutHash = 0;
};
