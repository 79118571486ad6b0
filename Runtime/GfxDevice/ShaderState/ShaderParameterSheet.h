#pragma once
// A property sheet: named shader values (floats, vectors, matrices, textures, buffers) as the
// device layer reads them when it writes a program's value stream. The names of each kind form
// one contiguous section of the name list, in the order floats, vectors, matrices, textures,
// buffers; each property has one location word (byte offset of its values in bits 0-19, element
// count in bits 20-29, the colour flag in bit 30, the derived-from-a-texture flag in bit 31) and
// its values live in one byte block. The materials subsystem builds on this record; the device
// layer and the threaded device read it by field.
//
// Colour values (properties with the colour flag) are stored in linear space when the project
// renders in linear colour space: the setters convert from gamma on the way in, GetFloatAt and
// GetVectorAt back on the way out; alpha is never converted.
//
// A sheet can also view its flat image (WriteFlat) without copying (AttachFlat): its arrays are
// then not owned, and the first change copies them into owned storage.
//
// One thread writes a sheet; readers on other threads take a reference (AddRef / Release) and
// read it only while nobody writes it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h" // TextureID, ComputeBufferID
#include "Runtime/Memory/MemoryLabels.h"

class Matrix4x4f;
struct Vector2f;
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
/// Location word flags.
constexpr uint32_t kShaderParamColorFlag = 0x40000000u;
constexpr uint32_t kShaderParamDerivedFlag = 0x80000000u;
/// Setter flags: the value is a colour; the caller knows the name is absent (append unlooked).
constexpr uint32_t kShaderPropertyFlagColor = 1u;
constexpr uint32_t kShaderPropertyFlagAppend = 2u;
/// The seed of the sheet hashes (XXH32).
constexpr uint32_t kShaderParameterSheetHashSeed = 0x8F37154Bu;

/// The colour conversions of colour properties, in 32-bit floats; they convert only while the
/// active colour space is linear (GetActiveColorSpace() == 1) and return `value` otherwise.
float ShaderColorGammaToLinear(float value);
float ShaderColorLinearToGamma(float value);

/// A texture value: the texture (0 when none) and its dimension code.
struct ShaderTextureValue
{
    TextureID textureID = 0;
    int32_t dimension = 0;
};

/// Dimension codes a sheet checks and assigns itself (the textures subsystem defines them all).
constexpr int32_t kSheetTextureDimensionAny = 1;
constexpr int32_t kSheetTextureDimension2D = 2;

/// A texture property's element: eight 32-bit words. Words 0 and 1 are the texture value devices
/// read (see LoadShaderTextureValue); the links index the property's name_ST, name_TexelSize and
/// name_HDR vectors relative to the start of the vector section, which stays valid while earlier
/// sections grow because properties are only ever appended to the end of their section.
struct SheetTextureEntry
{
    TextureID textureID = 0;
    /// Dimension code of the assigned texture; 0 with none.
    int32_t dimension = 0;
    /// Dimension code the shader declared; 1 ("any") accepts every texture.
    int32_t declaredDimension = 1;
    int32_t vrUsage = 0;
    /// Interned name of the shader's default texture for the property ("white", ...); -1 for none.
    int32_t defaultTextureName = -1;
    int32_t scaleOffsetLink = -1;
    int32_t texelSizeLink = -1;
    int32_t hdrLink = -1;
};
static_assert(sizeof(SheetTextureEntry) == 32, "a texture entry is eight words");

/// The names a texture operation works on: the texture property and its three derived vectors.
/// A derived id of -1 is built from the texture name's text plus "_ST", "_TexelSize" or "_HDR"
/// when needed (and not written back here).
struct TexturePropertyNames
{
    int32_t name = -1;
    int32_t scaleOffsetName = -1;
    int32_t texelSizeName = -1;
    int32_t hdrName = -1;

    TexturePropertyNames() = default;
    explicit TexturePropertyNames(int32_t textureName) : name(textureName) {}
    TexturePropertyNames(int32_t textureName, int32_t scaleOffset, int32_t texelSize, int32_t hdr)
        : name(textureName), scaleOffsetName(scaleOffset), texelSizeName(texelSize), hdrName(hdr)
    {
    }
};

/// A prepared binding: what a texture property takes from a texture (eleven words).
struct SheetTextureDescription
{
    TextureID textureID = 0;
    int32_t dimension = 0;
    int32_t vrUsage = 0;
    /// 1/width, 1/height, width, height.
    float texelSize[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    /// The decode vector of GetHDRDecodeValues.
    float hdrDecode[4] = {1.0f, 1.0f, 0.0f, 0.0f};
};

/// A shader property's default texture: its name (interned into the entry) and declared dimension.
struct SheetDefaultTexture
{
    const char* name = nullptr;
    int32_t dimension = 1;
};

/// Returned for an entry the sheet could not add (its values would pass the 20-bit offset).
constexpr uint32_t kNoSheetTextureEntry = 0xFFFFFFFFu;

/// The name of a dimension code in messages ("NONE", "any", "2D", "3D", "cubemap", "texarray",
/// "cubearray"); "unknown" for any other code.
const char* GetTextureDimensionName(int32_t dimension);
/// The check of a texture given to a property declared `declared`: reports "Error assigning ...:
/// Dimensions must match" when the texture's dimension differs and the property does not take any
/// ("any", 1); nothing for no texture (id 0 of dimension 0). The caller keeps the assignment.
void CheckAssignedTextureDimension(TextureID textureID, int32_t dimension, int32_t declared, const char* propertyName);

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

namespace SheetNameSearch
{
/// One bit per name of the four at `from` that equals the wanted one.
[[gnu::always_inline]] inline uint32_t BlockMask(const int32_t* names, int32_t from, __m128i wanted)
{
    const __m128i equal = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(names + from)), wanted);
    return uint32_t(_mm_movemask_ps(_mm_castsi128_ps(equal)));
}

/// One bit per name of the eight at `at`, in order: the compare lanes narrowed to bytes, so that
/// a single movemask gives the whole window's mask and no block's bits need shifting into place.
[[gnu::always_inline]] inline uint32_t WindowMask8(const int32_t* at, __m128i wanted)
{
    const __m128i low = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), wanted);
    const __m128i high = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 4)), wanted);
    return uint32_t(_mm_movemask_epi8(_mm_packs_epi16(_mm_packs_epi32(low, high), _mm_setzero_si128())));
}

/// The same for the sixteen names at `at`.
[[gnu::always_inline]] inline uint32_t WindowMask16(const int32_t* at, __m128i wanted)
{
    const auto block = [at, wanted](int32_t from) {
        return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + from)), wanted);
    };
    const __m128i first = _mm_packs_epi32(block(0), block(4));
    const __m128i second = _mm_packs_epi32(block(8), block(12));
    return uint32_t(_mm_movemask_epi8(_mm_packs_epi16(first, second)));
}
} // namespace SheetNameSearch

// The first index in [begin, end) holding `nameID`, or -1. A section is a few dozen names at most
// and is scanned on every parameter of every pass applied, so names are compared four at a time
// and the compare bits gathered into one mask, whose lowest set bit is then the first match. A
// section of up to 64 names is scanned to its end instead of leaving at the match: the work is
// then the same for every name of a sheet and its branches predicted, where an exit at a varying
// position was a mispredicted branch per lookup. Loads stay inside [0, end) of the names array,
// which holds every section. A section of up to 4, 8 or 16 names, empty and short ones included,
// with at least that many names before its end is read as one window of that width ending at its
// end, the wider ones' bits gathered by narrowing the compare lanes to bytes for one movemask.
// Any other block that would
// pass the end starts at end - 4 instead, overlapping the ones before it; its bits land on
// positions they cover too, where they stand for the same names. Inline wherever a sheet is
// searched.
[[gnu::always_inline]] inline int32_t FindSheetName(const int32_t* names, int32_t begin, int32_t end, int32_t nameID)
{
    using SheetNameSearch::BlockMask;
    using SheetNameSearch::WindowMask16;
    using SheetNameSearch::WindowMask8;
    const int32_t count = end - begin;
    // A window ending where the section ends; the bits of the earlier sections' names in it are
    // cleared, since another section may hold the same name. The window of 16 comes first: in a
    // sheet of a material's size it holds every section, and taking it at once saves the taken
    // branches past the smaller windows, which cost more than its extra loads. Compared unsigned,
    // so that bounds out of order fall through to the scan, which finds nothing.
    if (uint32_t(count) <= 16 && end >= 16)
    {
        const uint32_t mask = WindowMask16(names + end - 16, _mm_set1_epi32(nameID)) & (0xFFFF0000u >> count);
        return mask == 0 ? -1 : end - 16 + int32_t(__builtin_ctz(mask));
    }
    if (uint32_t(count) <= 4 && end >= 4)
    {
        const uint32_t mask = BlockMask(names, end - 4, _mm_set1_epi32(nameID)) & (0xF0u >> count);
        return mask == 0 ? -1 : end - 4 + int32_t(__builtin_ctz(mask));
    }
    if (uint32_t(count) <= 8 && end >= 8)
    {
        const uint32_t mask = WindowMask8(names + end - 8, _mm_set1_epi32(nameID)) & (0xFF00u >> count);
        return mask == 0 ? -1 : end - 8 + int32_t(__builtin_ctz(mask));
    }
    // Only sheets of fewer names than the window are left below 17.
    if (count < 4)
    {
        for (int32_t i = begin; i < end; ++i)
            if (names[i] == nameID)
                return i;
        return -1;
    }
    const __m128i wanted = _mm_set1_epi32(nameID);
    const int32_t* at = names + begin;
    const int32_t last = count - 4;
    // Most sections of a material's sheet: the blocks at 0 and `last` cover them.
    if (count <= 8)
    {
        const uint32_t mask = BlockMask(at, 0, wanted) | (BlockMask(at, last, wanted) << last);
        return mask == 0 ? -1 : begin + int32_t(__builtin_ctz(mask));
    }
    // Blocks at 0, 4, count - 8 and `last`: the first two cover 0 to 7, the others from count - 8,
    // which is at most 8, to the end.
    if (count <= 16)
    {
        const uint32_t mask = BlockMask(at, 0, wanted) | (BlockMask(at, 4, wanted) << 4) |
            (BlockMask(at, count - 8, wanted) << (count - 8)) | (BlockMask(at, last, wanted) << last);
        return mask == 0 ? -1 : begin + int32_t(__builtin_ctz(mask));
    }
    if (count <= 64)
    {
        uint64_t found = 0;
        for (int32_t block = 0; block < count; block += 4)
        {
            const int32_t from = block < last ? block : last;
            found |= uint64_t(BlockMask(at, from, wanted)) << from;
        }
        return found == 0 ? -1 : begin + int32_t(__builtin_ctzll(found));
    }
    // Longer sections (rare) go on block by block and leave at the match.
    for (int32_t block = 0; block < count; block += 4)
    {
        const int32_t from = block < last ? block : last;
        if (const uint32_t mask = BlockMask(at, from, wanted))
            return begin + from + int32_t(__builtin_ctz(mask));
    }
    return -1;
}

/// A property queued for CommitPendingProperties.
struct ShaderPendingProperty
{
    int32_t section;
    int32_t nameID;
    uint32_t word;
};

class ShaderParameterSheet
{
public:
    /// Byte layout of the flat image: the six section bounds (32-bit), the names, the location
    /// words, the values, the hash and the layout hash: values + 8 * count + 32 bytes.
    static constexpr size_t kFlatHeadSize = 24;
    static constexpr size_t kFlatTailSize = 8;

    explicit ShaderParameterSheet(MemLabelIdentifier label = kMemMaterial);
    /// A copy of `source` under `label` with one reference: each array at exactly its size.
    ShaderParameterSheet(MemLabelIdentifier label, const ShaderParameterSheet& source);
    ~ShaderParameterSheet();
    ShaderParameterSheet(const ShaderParameterSheet&) = delete;
    ShaderParameterSheet& operator=(const ShaderParameterSheet&) = delete;

    // Sharing: a new sheet holds one reference.
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; true when it was the last (the caller then destroys the sheet).
    bool Release() { return m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // Building. A change to a sheet that views an image first copies its arrays.
    void Reserve(uint32_t nameCapacity);
    void ReserveValueBytes(uint32_t byteCapacity);
    /// Appends a property of `count` elements at the end of its section without looking the
    /// name up, its values unset; its index, or -1 (with an error) when the count is 0 or above
    /// 1023 or its values would pass the 20-bit offset, which the location word cannot hold.
    int32_t AddNewProperty(int32_t nameID, ShaderParamType type, uint32_t count);
    /// The index of `nameID` in its section, or a new property of `count` elements; with
    /// kShaderPropertyFlagAppend the name is not looked up.
    int32_t FindOrAddProperty(int32_t nameID, ShaderParamType type, uint32_t count, uint32_t flags);
    /// Adds a float (0), vector (1) or matrix (2) array of `count` elements with unset values and
    /// returns its values; null for count 0, an existing name or a refused property. Counts
    /// above 1023 are capped at 1023 with a warning.
    void* AddUninitializedArray(int32_t nameID, ShaderParamType type, int32_t count);
    /// Writes `count` elements from `values` (zeroes for null) into the array `nameID` of
    /// `type`, creating it when absent: counts above 1023 are capped with a warning, and an
    /// existing array keeps its size (a longer write is capped to it, with a warning). The index,
    /// or -1 for count 0 or a refused property.
    int32_t AddArrayProperty(int32_t nameID, ShaderParamType type, const void* values, uint64_t count);
    /// Creates the array with unset elements when the name is absent; nothing for count 0 or an
    /// existing property.
    void ReserveArrayProperty(int32_t nameID, ShaderParamType type, uint64_t count);
    /// Set one value, adding the property when absent (one element). With the colour flag, or
    /// on a property that has it, colours are stored linear in linear colour space.
    void SetFloat(int32_t nameID, float value, uint32_t flags = 0);
    void SetVector(int32_t nameID, const Vector4f& value, uint32_t flags = 0);
    void SetMatrix(int32_t nameID, const Matrix4x4f& value);
    /// Sets component `component` (0 to 3) of a vector property to `value`, starting from the
    /// stored vector or, for a new property, from `defaultValue` (its x, y, z taken as gamma with
    /// the colour flag). Colour components but alpha are stored linear in linear colour space.
    void SetVectorComponent(int32_t nameID, int32_t component, const Vector4f& defaultValue, uint32_t flags, float value);
    /// Sets the vector of `source`'s property `sourceIndex` under its name (flags 0) and takes over
    /// its colour and derived flags.
    void CopyVectorPropertyFrom(const ShaderParameterSheet& source, int32_t sourceIndex);

    // Texture properties. Entries are addressed by their byte offset in the values, which stays
    // valid when adding a vector reallocates them. Operations keyed by TexturePropertyNames find
    // the entry or add it with its three derived vectors (GetOrAddTextureProperty). Assigning a
    // texture of another dimension than the declared one reports an error and assigns it anyway.
    // A texture object's values come from the rendering layer (DescribeTextureForSheet), which
    // holds the object-taking setters.

    /// The index within the vector section of `derivedName` (built from `textureName` and
    /// `suffix` when -1), appended unset when absent; the vector gets the derived flag. -1 when the
    /// vector cannot be added.
    int32_t LinkDerivedVector(int32_t textureName, int32_t derivedName, const char* suffix);
    /// Appends a texture property without looking it up, with the default entry and its name_ST
    /// (1, 1, 0, 0), name_TexelSize (1, 1, 1, 1) and name_HDR (kind 0) vectors, in that order.
    uint32_t AddTextureProperty(const TexturePropertyNames& names);
    uint32_t GetOrAddTextureProperty(const TexturePropertyNames& names);
    /// The byte offset of texture property `nameID`, or kNoSheetTextureEntry.
    uint32_t FindTextureEntry(int32_t nameID) const;
    /// The entry of texture property `nameID`; when absent, a default entry without derived vectors
    /// is appended (property blocks and handle-only callers).
    uint32_t FindOrAppendTextureEntry(int32_t nameID);
    /// A copy of the entry at `entryOffset` (words 0 and 1 read as one).
    SheetTextureEntry GetTextureEntryAt(uint32_t entryOffset) const;
    /// Assigns a texture object's values (null: no texture) to the entry at `entryOffset`: handle,
    /// dimension (checked against the declared one) and XR usage, then name_TexelSize and
    /// name_HDR. Unlike a description, a texture without a device handle keeps its dimension.
    void ApplyTexture(uint32_t entryOffset, const TexturePropertyNames& names, const SheetTextureDescription* texture);
    /// Assigns a prepared binding; null or handle 0 binds no texture.
    void ApplyTextureDescription(uint32_t entryOffset, const TexturePropertyNames& names, const SheetTextureDescription* description);
    void SetTextureFromDescription(const TexturePropertyNames& names, const SheetTextureDescription* description);
    /// A 2D render surface by handle: dimension 2, texel size (texelX, texelY, width, height), the
    /// kind-0 HDR vector; handle 0 binds no texture.
    void SetTexture2DFromID(const TexturePropertyNames& names, TextureID textureID, int32_t width, int32_t height, float texelX, float texelY);
    /// Handle, dimension (checked) and XR usage only; no derived vector is touched.
    void SetTextureProperty(int32_t nameID, TextureID textureID, int32_t dimension, int32_t vrUsage = 0);
    /// Overwrites all eight words, links included: restores an entry saved from this sheet.
    void SetTextureEntry(int32_t nameID, const SheetTextureEntry& entry);

    /// Tiling: a scale within 1e-6 of (1, 1) is stored as exactly (1, 1), an offset within 1e-6 of
    /// (0, 0) as exactly (0, 0), each pair as a whole.
    void SetTextureScaleOffsetAt(uint32_t entryOffset, const TexturePropertyNames& names, float scaleX, float scaleY, float offsetX, float offsetY);
    void SetTextureScaleOffset(const TexturePropertyNames& names, const Vector2f& scale, const Vector2f& offset);
    /// Replaces one component (0 to 3) of name_ST, starting from (1, 1, 0, 0) when unlinked.
    void SetTextureScaleOffsetComponent(const TexturePropertyNames& names, int32_t component, float value);
    /// Write the named derived vector unchanged (no snapping).
    void SetTextureScaleOffsetVector(uint32_t entryOffset, const TexturePropertyNames& names, const Vector4f& value);
    void SetTextureTexelSizeVector(uint32_t entryOffset, const TexturePropertyNames& names, const Vector4f& value);
    void SetTextureHDRVector(uint32_t entryOffset, const TexturePropertyNames& names, const Vector4f& value);
    /// A shader's declared texture property for its default sheet: appended unlooked, with the
    /// default texture's name and dimension (none: the default entry) and the three default vectors.
    uint32_t SetTextureDerivedProperties(const TexturePropertyNames& names, const SheetDefaultTexture* defaultTexture);
    /// Copies words 0 to 4 of `source`'s entry and each vector it links (value and flags); this
    /// entry's links are reset and resolved by name. Nothing when `source` lacks the property.
    void CopyTexturePropertyFrom(const TexturePropertyNames& names, const ShaderParameterSheet& source);
    /// Every texture property holding `textureID` is set to no texture (0), keeping its dimension:
    /// a destroyed texture leaves no id behind. Id 0 changes nothing.
    void ClearTextureID(TextureID textureID);
    void SetBuffer(int32_t nameID, ComputeBufferID buffer);
    /// Empties the sheet; `keepStorage` keeps the owned arrays for refilling, otherwise they are
    /// freed. A viewed image is never freed.
    void Clear(bool keepStorage = true);
    /// Replaces this sheet's properties by a copy of `other`'s (owned arrays), keeping its label
    /// and reference count.
    void CopyFrom(const ShaderParameterSheet& other);

    /// Queues a float, vector or matrix property (sections 0 to 2 only) whose name is absent:
    /// its values are appended now, its name goes in with CommitPendingProperties. The values.
    void* QueuePendingProperty(int32_t nameID, ShaderParamType type, uint32_t count);
    /// Moves every queued property to the end of its section, in queue order.
    void CommitPendingProperties();
    bool HasPendingProperty(ShaderParamType type, int32_t nameID) const;
    int32_t GetPendingCount() const { return int32_t(m_PendingCount); }

    /// Blends the floats and vectors of `start` towards `end` (absent there: towards 0) by `t`
    /// into this sheet; colours blend in their stored space and go in through the setters.
    void Lerp(const ShaderParameterSheet& start, const ShaderParameterSheet& end, float t);

    // Reading.
    int32_t GetCount() const { return int32_t(m_Count); }
    int32_t GetSectionBegin(ShaderParamType type) const { return type == 0 ? 0 : m_SectionEnds[type - 1]; }
    int32_t GetSectionEnd(ShaderParamType type) const { return m_SectionEnds[type]; }
    /// The property index of `nameID` in its section, or -1.
    [[gnu::always_inline]] int32_t Find(ShaderParamType type, int32_t nameID) const
    {
        if (type < 0 || type >= kShaderParamTypeCount)
            return -1;
        // The floats begin at 0, so their search folds the begin away.
        if (type == 0)
            return FindSheetName(m_Names, 0, m_SectionEnds[0], nameID);
        // A later section's window and bits are kept with the bounds, so the search of a
        // material-sized sheet is the window's compare alone: no bounds arithmetic, no branch or
        // shift by the section's length.
        const SectionWindow window = m_SectionWindows[type];
        if (__builtin_expect(window.m_Start >= 0, 1))
        {
            const uint32_t mask = SheetNameSearch::WindowMask16(m_Names + window.m_Start, _mm_set1_epi32(nameID)) & window.m_Mask;
            return mask == 0 ? -1 : window.m_Start + int32_t(__builtin_ctz(mask));
        }
        // Both bounds in one load: the search is bound by its loads, one a name block.
        uint64_t bounds;
        std::memcpy(&bounds, &m_SectionEnds[type - 1], sizeof(bounds));
        return FindSheetName(m_Names, int32_t(uint32_t(bounds)), int32_t(uint32_t(bounds >> 32)), nameID);
    }
    /// True when any section holds `nameID`.
    bool HasProperty(int32_t nameID) const;
    int32_t GetNameID(int32_t index) const { return m_Names[index]; }
    uint32_t GetPackedWord(int32_t index) const { return m_Packed[index]; }
    int32_t GetArraySize(int32_t index) const { return int32_t(GetShaderParamCount(m_Packed[index])); }
    const uint8_t* GetValueData(int32_t index) const { return m_Values + GetShaderParamOffset(m_Packed[index]); }
    uint8_t* GetWritableValueData(int32_t index) { return m_Values + GetShaderParamOffset(m_Packed[index]); }
    /// The stored float or vector, colours converted back to gamma in linear colour space.
    float GetFloatAt(int32_t index) const;
    Vector4f GetVectorAt(int32_t index) const;
    const ShaderTextureValue* FindTexture(int32_t nameID) const;
    const uint8_t* GetValueBytes() const { return m_Values; }
    uint32_t GetValueByteSize() const { return m_ValueSize; }
    uint32_t GetValueByteCapacity() const { return m_ValueCapacity; }
    uint32_t GetNameCapacity() const { return m_NameCapacity; }
    const int32_t* GetNames() const { return m_Names; }
    const uint32_t* GetPackedWords() const { return m_Packed; }
    bool OwnsArrays() const { return m_OwnsArrays; }
    MemLabelIdentifier GetLabel() const { return m_Label; }

    /// Recomputes both hashes (XXH32, seed kShaderParameterSheetHashSeed): the layout hash over
    /// the names and then the location words, the hash continuing over the value bytes. 0 and 0
    /// for an empty sheet. Not kept up to date by the setters; the layout part is only hashed
    /// again after a name or location word changed, with the same result.
    void ComputeHash();
    uint32_t GetHash() const { return m_Hash; }
    uint32_t GetLayoutHash() const { return m_LayoutHash; }
    /// Takes the hashes of `hashed` (whose hashes are current: ComputeHash after its last change)
    /// when this owned, non-empty sheet holds the same names, location words and value bytes:
    /// what ComputeHash would give, found by comparing the bytes instead of hashing them. False,
    /// nothing changed, when anything differs.
    bool TakeHashesOfEqualSheet(const ShaderParameterSheet& hashed);

    // The flat image.
    size_t GetFlatSize() const;
    /// Writes the image (GetFlatSize bytes) at `destination`.
    void WriteFlat(uint8_t* destination) const;
    /// Views an image of `size` bytes without copying (it must outlive the sheet's use, or the
    /// sheet be cleared first); false, leaving the sheet empty, when the image is malformed.
    bool AttachFlat(const uint8_t* image, size_t size);

private:
    uint8_t* FindOrAddSingle(int32_t nameID, ShaderParamType type, uint32_t flags, int32_t* index = nullptr);
    /// Appends `bytes` value bytes aligned for `type`; their offset, or false when refused.
    bool AppendValueBytes(ShaderParamType type, uint32_t bytes, uint32_t& offset);
    bool GrowNames(uint32_t size);
    enum DerivedVector : int32_t { kDerivedScaleOffset = 0, kDerivedTexelSize = 1, kDerivedHDR = 2 };
    /// Links derived vector `which` of the entry (by name when unlinked or out of range) and
    /// writes `value` raw; false when it cannot be added.
    bool WriteDerivedVector(uint32_t entryOffset, const TexturePropertyNames& names, DerivedVector which, const float value[4]);
    /// The vector's property index of a link, or -1 when the link does not address the section.
    int32_t GetLinkedVectorIndex(int32_t link) const;
    void StoreTextureEntryAt(uint32_t entryOffset, const SheetTextureEntry& entry);
    /// True when `entryOffset` addresses a whole entry, the arrays made owned for writing.
    bool PrepareTextureEntryWrite(uint32_t entryOffset);
    /// Stores handle and dimension and reports a dimension that does not match the declared one.
    void AssignTextureValue(uint32_t entryOffset, int32_t nameID, TextureID textureID, int32_t dimension);
    uint8_t* TextureEntryBytes(uint32_t entryOffset) { return m_Values + entryOffset; }
    /// Adds flag bits to a location word: a layout change.
    void SetPackedFlags(int32_t index, uint32_t flags)
    {
        m_Packed[index] |= flags;
        m_LayoutHashCurrent = false;
    }
    /// Every setter's first step: inline, as the arrays are owned but for a viewed image.
    bool MakeOwned() { return m_OwnsArrays || CopyViewedArrays(); }
    bool CopyViewedArrays();
    void FreeArrays();

    std::atomic<int32_t> m_RefCount {1};
    MemLabelIdentifier m_Label;
    /// End index of each section; a section begins where the previous one ends. Every change
    /// is followed by RefreshSectionWindows.
    int32_t m_SectionEnds[kShaderParamTypeCount] = {};
    /// For a section of at most 16 names, the 16 names Find reads: those ending at the section's
    /// end, or the first 16 when fewer end with it and 16 can be read (GetReadableNameCount).
    /// Where they start and one bit for each that is the section's (the other sections' names
    /// among them may repeat its names). m_Start -1: no window, the section is scanned.
    struct SectionWindow
    {
        int32_t m_Start = -1;
        uint32_t m_Mask = 0;
    };
    SectionWindow m_SectionWindows[kShaderParamTypeCount];
    static constexpr uint32_t kSectionWindow = 16;
    /// The names a window may read: an owned array's allocation, a viewed image's names.
    int32_t GetReadableNameCount() const;
    void RefreshSectionWindows();
    int32_t* m_Names = nullptr;
    uint32_t* m_Packed = nullptr;
    uint8_t* m_Values = nullptr;
    uint32_t m_Count = 0;
    uint32_t m_NameCapacity = 0;
    uint32_t m_ValueSize = 0;
    uint32_t m_ValueCapacity = 0;
    bool m_OwnsArrays = true;
    /// True while m_LayoutHash is the hash of the owned names and location words.
    bool m_LayoutHashCurrent = false;
    uint32_t m_Hash = 0;
    uint32_t m_LayoutHash = 0;
    ShaderPendingProperty* m_Pending = nullptr;
    uint32_t m_PendingCount = 0;
    uint32_t m_PendingCapacity = 0;
};
