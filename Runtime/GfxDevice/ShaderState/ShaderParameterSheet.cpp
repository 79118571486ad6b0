/*
 * Implements a table of shader properties as one name array, one array of location words and one
 * value block. Names and words are grouped into five consecutive sections by type, and
 * m_SectionEnds tells where each stops. A setter finds or appends the property, makes the arrays
 * owned if they view a flat image, then writes value bytes at the offset packed in the location
 * word. Adding a property shifts the indices of later sections and may move the value block, so
 * code here holds on to value offsets rather than indices or pointers. Properties can also be
 * queued and merged in one commit. Hashes cover names, words and values, and are marked stale when
 * properties are added.
 */
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstring>

#include <xxhash.h>

#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Formats/HDRDecodeValues.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
// Bytes of one element, indexed by ShaderParamType in section order: float, vector, matrix,
// texture entry, buffer. An array takes this times its count, so three vectors take 48 bytes.
// AttachFlat checks images against the same table, so changing a size changes which stored images
// it accepts.
constexpr uint32_t kSheetElementSizes[kShaderParamTypeCount] = {4, 16, 64, sizeof(SheetTextureEntry), sizeof(ComputeBufferID)};

// Value offsets keep vectors and matrices 16-byte aligned and texture entries 8-byte aligned (an
// entry's texture value, its first two words, is read and written as one 8-byte word).
constexpr uint32_t kSheetValueAlignments[kShaderParamTypeCount] = {4, 16, 16, 8, 4};

// Goes through memcpy because WriteFlat may be given a destination of any alignment, where a
// direct 32-bit store would not be allowed.
void StoreSheetU32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, sizeof(value)); }
uint32_t LoadSheetU32(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

// Colour space code 1 is the one in which colour-flagged values are converted; under any other
// code they are stored as given.
bool IsLinearColorSpace()
{
    return GetActiveColorSpace() == 1;
}

void ReportArrayCap(int32_t nameID, uint64_t count)
{
    const core::string message = FormatString("Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).",
        GetPropertyName(nameID), int(count), kMaxShaderParamArraySize);
    ReportWarning(message.c_str());
}
} // namespace

// The space is asked at each call, so a stored colour value reflects the space that was active
// when it was set, not the one active when it is read.
float ShaderColorGammaToLinear(float value)
{
    return IsLinearColorSpace() ? GammaToLinearSpace(value) : value;
}

// The inverse of ShaderColorGammaToLinear, used by the getters, and by Lerp before it hands a
// blended value back to a setter.
float ShaderColorLinearToGamma(float value)
{
    return IsLinearColorSpace() ? LinearToGammaSpace(value) : value;
}

// Loads and stores move the ID and the dimension as one 64-bit word; another size would cut a
// field off or run into declaredDimension.
static_assert(sizeof(ShaderTextureValue) == 8, "a texture value is one 8-byte word");
// Lets the address of an entry serve as the address of its texture value, which FindTexture and
// the one-word stores depend on.
static_assert(offsetof(SheetTextureEntry, textureID) == 0 && offsetof(SheetTextureEntry, dimension) == 4,
    "an entry begins with its texture value");

// The aligned path is one atomic load, so a reader gets an ID and a dimension that were stored
// together even while another thread overwrites them. Relaxed order promises nothing about other
// memory, such as the rest of the entry.
ShaderTextureValue LoadShaderTextureValue(const uint8_t* at)
{
    // The texture in the low half, the dimension in the high half: the value's own byte layout.
    uint64_t word;
    if ((reinterpret_cast<uintptr_t>(at) & 7u) == 0)
        word = __atomic_load_n(reinterpret_cast<const uint64_t*>(at), __ATOMIC_RELAXED);
    else
        std::memcpy(&word, at, sizeof(word)); // a viewed image: read-only, nobody writes it
    return ShaderTextureValue {TextureID(uint32_t(word)), int32_t(uint32_t(word >> 32))};
}

// Packs the pair the way LoadShaderTextureValue unpacks it: ID 7 with dimension 2 becomes
// 0x0000000200000007. The ID passes through uint32_t so that it cannot spill into the dimension's
// half.
void StoreShaderTextureValue(uint8_t* at, const ShaderTextureValue& value)
{
    const uint64_t word = uint64_t(uint32_t(value.textureID)) | (uint64_t(uint32_t(value.dimension)) << 32);
    if ((reinterpret_cast<uintptr_t>(at) & 7u) == 0)
        __atomic_store_n(reinterpret_cast<uint64_t*>(at), word, __ATOMIC_RELAXED);
    else
        std::memcpy(at, &word, sizeof(word));
}

// Answers 0 for a type outside the table instead of reading past it.
uint32_t GetShaderParamElementSize(ShaderParamType type)
{
    return type >= 0 && type < kShaderParamTypeCount ? kSheetElementSizes[type] : 0;
}

ShaderParameterSheet::ShaderParameterSheet(MemLabelIdentifier label) : m_Label(label) {}

// The copy allocates under its own label, whatever label the source uses.
ShaderParameterSheet::ShaderParameterSheet(MemLabelIdentifier label, const ShaderParameterSheet& source) : m_Label(label)
{
    CopyFrom(source);
}

// The pending queue is freed here because FreeArrays leaves it alone: Clear and AttachFlat also go
// through FreeArrays and keep the queue's storage for reuse.
ShaderParameterSheet::~ShaderParameterSheet()
{
    FreeArrays();
    if (m_Pending != nullptr)
        FreeMemory(m_Pending, m_Label);
}

// Drops the contents and returns the sheet to an empty owner without storage. A viewed image is
// only let go, since its memory belongs to someone else.
void ShaderParameterSheet::FreeArrays()
{
    if (m_OwnsArrays)
    {
        if (m_Values != nullptr)
            FreeMemory(m_Values, m_Label);
        if (m_Packed != nullptr)
            FreeMemory(m_Packed, m_Label);
        if (m_Names != nullptr)
            FreeMemory(m_Names, m_Label);
    }
    m_Names = nullptr;
    m_Packed = nullptr;
    m_Values = nullptr;
    m_Count = m_NameCapacity = m_ValueSize = m_ValueCapacity = 0;
    std::memset(m_SectionEnds, 0, sizeof(m_SectionEnds));
    // Must follow the reset of the names and section ends, because the windows are computed from
    // both.
    RefreshSectionWindows();
    // After a view is dropped the sheet counts as an owner with null arrays, so later additions
    // allocate instead of trying to copy an image that is gone.
    m_OwnsArrays = true;
    m_Hash = m_LayoutHash = 0;
    m_LayoutHashCurrent = false;
}

// Empties the sheet and its queue. With keepStorage an owner keeps its arrays and capacities, so
// refilling to the same size allocates nothing; a view has no storage to keep and is detached
// either way.
void ShaderParameterSheet::Clear(bool keepStorage)
{
    m_PendingCount = 0;
    if (!m_OwnsArrays || !keepStorage)
    {
        FreeArrays();
        return;
    }
    // Old names and value bytes stay in the arrays. They are out of reach because the count, the
    // value size and the section windows no longer cover them.
    m_Count = 0;
    m_ValueSize = 0;
    std::memset(m_SectionEnds, 0, sizeof(m_SectionEnds));
    RefreshSectionWindows();
    m_Hash = m_LayoutHash = 0;
    m_LayoutHashCurrent = false;
}

// Tells how many names may be read from m_Names without leaving its memory, which can be more than
// the names in use. For a view it is exactly the count, since whatever follows the names in the
// image is not names.
int32_t ShaderParameterSheet::GetReadableNameCount() const
{
    if (m_Names == nullptr)
        return 0;
    // Owned names are allocated with room for at least one window (the rest of it zeroes).
    return m_OwnsArrays ? int32_t(std::max(m_NameCapacity, kSectionWindow)) : int32_t(m_Count);
}

// Precomputes for each section a run of kSectionWindow names to look at in one go, plus a mask of
// those that belong to the section. It has to run after every change of the section ends, the name
// storage or its ownership.
void ShaderParameterSheet::RefreshSectionWindows()
{
    constexpr int32_t kWindow = int32_t(kSectionWindow);
    const int32_t readable = GetReadableNameCount();
    int32_t begin = 0;
    for (int32_t section = 0; section < kShaderParamTypeCount; ++section)
    {
        // Sections are contiguous, so each one begins where the previous one ended.
        const int32_t end = m_SectionEnds[section];
        const int32_t count = end - begin;
        SectionWindow& window = m_SectionWindows[section];
        // Sections with more names than a window, or whose window would read past the readable
        // names, keep this empty value.
        window = SectionWindow {};
        // Bounds out of order name no section: the search below finds nothing between them.
        if (count >= 0 && count <= kWindow && (end >= kWindow || readable >= kWindow))
        {
            // The window ends with the section, or starts at the first name when fewer end with it.
            const int32_t start = end >= kWindow ? end - kWindow : 0;
            // The mask has one bit per name of the section, shifted past the names of earlier
            // sections. If a window held 8 names, a section from 10 to 13 would start at 5 with
            // mask 7 << 5 = 0xE0. Neighbouring sections and unused slots inside the window have no
            // bit, so they cannot match.
            window = SectionWindow {start, ((1u << count) - 1u) << (begin - start)};
        }
        begin = end;
    }
}

// Turns a view into an owner by copying the image. All three blocks are allocated before any
// member changes, so a failed allocation returns false and leaves the view as it was.
bool ShaderParameterSheet::CopyViewedArrays()
{
    // A viewed image: the arrays move into owned storage of exactly their size (the names with
    // room for a window, as Reserve gives them).
    int32_t* names = nullptr;
    uint32_t* packed = nullptr;
    uint8_t* values = nullptr;
    const uint32_t nameSlots = std::max(m_Count, kSectionWindow);
    if (m_Count != 0)
    {
        names = static_cast<int32_t*>(AllocateMemory(nameSlots * sizeof(int32_t), alignof(int32_t), m_Label));
        packed = static_cast<uint32_t*>(AllocateMemory(m_Count * sizeof(uint32_t), alignof(uint32_t), m_Label));
    }
    if (m_ValueSize != 0)
        values = static_cast<uint8_t*>(AllocateMemory(m_ValueSize, 16, m_Label));
    if ((m_Count != 0 && (names == nullptr || packed == nullptr)) || (m_ValueSize != 0 && values == nullptr))
    {
        FreeMemory(names, m_Label);
        FreeMemory(packed, m_Label);
        FreeMemory(values, m_Label);
        return false;
    }
    if (m_Count != 0)
    {
        std::memcpy(names, m_Names, m_Count * sizeof(int32_t));
        // The slots past the count are zeroed because a section window may read them.
        std::memset(names + m_Count, 0, (nameSlots - m_Count) * sizeof(int32_t));
        std::memcpy(packed, m_Packed, m_Count * sizeof(uint32_t));
    }
    if (m_ValueSize != 0)
        std::memcpy(values, m_Values, m_ValueSize);
    // The viewed pointers are simply replaced, not freed: the image stays with its owner. Offsets
    // and indices remain valid, pointers into the old values do not refer to this sheet any more.
    m_Names = names;
    m_Packed = packed;
    m_Values = values;
    // The capacity counts names with a matching location word. The extra window slots exist in the
    // name array alone, so they are not part of it.
    m_NameCapacity = m_Count;
    m_ValueCapacity = m_ValueSize;
    m_OwnsArrays = true;
    RefreshSectionWindows();
    return true;
}

// Grows the name and word arrays together and never shrinks them. Failure is reported by the
// capacity staying below the request, so callers compare m_NameCapacity afterwards.
void ShaderParameterSheet::Reserve(uint32_t nameCapacity)
{
    if (!MakeOwned() || nameCapacity <= m_NameCapacity)
        return;
    // The names have room for one whole window at least; the slots past the capacity stay zero.
    const uint32_t slots = std::max(m_NameCapacity, kSectionWindow);
    // Below one window the name array already has its full room, so only the words grow. If a
    // window held 8 names, going from capacity 2 to 4 would leave the names where they are.
    const uint32_t newSlots = std::max(nameCapacity, kSectionWindow);
    void* names = m_Names == nullptr || newSlots > slots
        ? ReallocateMemory(m_Names, newSlots * sizeof(int32_t), alignof(int32_t), m_Label)
        : m_Names;
    if (names == nullptr)
        return;
    if (m_Names == nullptr)
        std::memset(names, 0, newSlots * sizeof(int32_t));
    else if (newSlots > slots)
        std::memset(static_cast<int32_t*>(names) + slots, 0, (newSlots - slots) * sizeof(int32_t));
    // Stored before the words are tried, because the reallocation may already have released the
    // old name block.
    m_Names = static_cast<int32_t*>(names);
    void* packed = ReallocateMemory(m_Packed, nameCapacity * sizeof(uint32_t), alignof(uint32_t), m_Label);
    if (packed == nullptr)
        return; // the names grew alone: the capacity stays the smaller one
    m_Packed = static_cast<uint32_t*>(packed);
    // Raised last, once both arrays really hold this many entries.
    m_NameCapacity = nameCapacity;
}

// May move the value block, which invalidates pointers into it while offsets stay good. The
// 16-byte alignment of the block is what makes aligned offsets give aligned vectors and matrices.
// As in Reserve, a failure shows only in the unchanged capacity.
void ShaderParameterSheet::ReserveValueBytes(uint32_t byteCapacity)
{
    if (!MakeOwned() || byteCapacity <= m_ValueCapacity)
        return;
    void* values = ReallocateMemory(m_Values, byteCapacity, 16, m_Label);
    if (values == nullptr)
        return;
    m_Values = static_cast<uint8_t*>(values);
    m_ValueCapacity = byteCapacity;
}

// At least doubles, so that adding properties one by one does not reallocate each time: capacity 8
// grows to 16 for a ninth name and to 20 for a request of 20. From capacity 0 the request itself
// is taken.
bool ShaderParameterSheet::GrowNames(uint32_t size)
{
    if (size > m_NameCapacity)
        Reserve(size > m_NameCapacity * 2 ? size : m_NameCapacity * 2);
    return size <= m_NameCapacity;
}

// Looks through all sections whatever the type. Queued properties are not seen until they are
// committed.
bool ShaderParameterSheet::HasProperty(int32_t nameID) const
{
    for (uint32_t i = 0; i < m_Count; ++i)
        if (m_Names[i] == nameID)
            return true;
    return false;
}

// The pointer leads into the value block, so it holds only until the sheet grows, is cleared or is
// copied over.
const ShaderTextureValue* ShaderParameterSheet::FindTexture(int32_t nameID) const
{
    const int32_t index = Find(kShaderParamTexture, nameID);
    return index < 0 ? nullptr : reinterpret_cast<const ShaderTextureValue*>(GetValueData(index));
}

// Claims room at the end of the value block, aligned for the type. With 20 bytes used, a vector
// goes to offset 32 and the size becomes 48. The size advances only on success, and the claimed
// bytes themselves are left unset.
bool ShaderParameterSheet::AppendValueBytes(ShaderParamType type, uint32_t bytes, uint32_t& offset)
{
    const uint32_t alignment = kSheetValueAlignments[type];
    offset = (m_ValueSize + alignment - 1) & ~(alignment - 1);
    // The sum is formed in 64 bits so that a large request cannot wrap around and pass the limit.
    if (uint64_t(offset) + bytes > kMaxShaderParamValueBytes)
        return false;
    ReserveValueBytes(offset + bytes);
    if (offset + bytes > m_ValueCapacity)
        return false;
    // The gap is zeroed because hashing and comparing run over the whole block; leftover bytes
    // there would make equal sheets look different.
    if (offset > m_ValueSize)
        std::memset(m_Values + m_ValueSize, 0, offset - m_ValueSize);
    m_ValueSize = offset + bytes;
    return true;
}

// Appends a property without looking for one of the same name, which is the caller's task. Returns
// its index, or -1 with the properties unchanged. The new value bytes are not initialised. Indices
// in later sections rise by one, so any index taken before this call has to be looked up again.
int32_t ShaderParameterSheet::AddNewProperty(int32_t nameID, ShaderParamType type, uint32_t count)
{
    if (type < 0 || type >= kShaderParamTypeCount)
        return -1;
    if (count == 0 || count > uint32_t(kMaxShaderParamArraySize))
    {
        const core::string message = FormatString(
            "Property (%s) of %u elements is not added: a sheet property holds 1 to %d elements.",
            GetPropertyName(nameID), count, kMaxShaderParamArraySize);
        ReportError(message.c_str());
        return -1;
    }
    // The name slot is secured before the value bytes, so running out of names leaves the value
    // block untouched.
    if (!MakeOwned() || !GrowNames(m_Count + 1))
        return -1;
    uint32_t offset = 0;
    if (!AppendValueBytes(type, kSheetElementSizes[type] * count, offset))
    {
        // The location word addresses 20 bits of offset: a larger sheet would alias properties.
        const core::string message = FormatString(
            "Property (%s) is not added: the sheet's values would pass %u bytes.", GetPropertyName(nameID),
            kMaxShaderParamValueBytes);
        ReportError(message.c_str());
        return -1;
    }

    // The property goes to the end of its section; the later sections move up by one.
    const uint32_t at = uint32_t(m_SectionEnds[type]);
    // With section ends {2,3,3,4,4}, a new vector goes to index 3, the texture there moves to 4
    // and the ends become {2,4,4,5,5}. Values do not move, because the words address them by
    // offset.
    std::memmove(m_Names + at + 1, m_Names + at, (m_Count - at) * sizeof(int32_t));
    std::memmove(m_Packed + at + 1, m_Packed + at, (m_Count - at) * sizeof(uint32_t));
    m_Names[at] = nameID;
    m_Packed[at] = PackShaderParamWord(offset, count);
    for (int32_t section = type; section < kShaderParamTypeCount; ++section)
        ++m_SectionEnds[section];
    RefreshSectionWindows();
    ++m_Count;
    // Names and words have changed, so the next ComputeHash must go over them again.
    m_LayoutHashCurrent = false;
    return int32_t(at);
}

// The append flag skips the search, for callers that know the name is new; used with a present
// name it yields a second property. A property that is found keeps its own element count, whatever
// count is passed.
int32_t ShaderParameterSheet::FindOrAddProperty(int32_t nameID, ShaderParamType type, uint32_t count, uint32_t flags)
{
    if ((flags & kShaderPropertyFlagAppend) == 0)
    {
        const int32_t index = Find(type, nameID);
        if (index >= 0)
            return index;
    }
    return AddNewProperty(nameID, type, count);
}

// Adds a float, vector or matrix array for the caller to fill in place. Null also means the name
// already exists in that section. The pointer must be used before anything else is added, since
// that may move the values, and a count above the limit leaves room for the limit only.
void* ShaderParameterSheet::AddUninitializedArray(int32_t nameID, ShaderParamType type, int32_t count)
{
    if (type < 0 || type > kShaderParamMatrix || count <= 0 || Find(type, nameID) >= 0)
        return nullptr;
    if (count > kMaxShaderParamArraySize)
    {
        ReportArrayCap(nameID, uint64_t(count));
        count = kMaxShaderParamArraySize;
    }
    const int32_t index = AddNewProperty(nameID, type, uint32_t(count));
    return index < 0 ? nullptr : GetWritableValueData(index);
}

// Sets an array with no colour conversion. An array's size is fixed when it is first added: with 8
// elements stored, passing 10 writes 8 and warns, while passing 3 writes the first 3 and keeps the
// other 5. Null values write zeros.
int32_t ShaderParameterSheet::AddArrayProperty(int32_t nameID, ShaderParamType type, const void* values, uint64_t count)
{
    if (type < 0 || type >= kShaderParamTypeCount || count == 0)
        return -1;
    if (count > uint64_t(kMaxShaderParamArraySize))
    {
        ReportArrayCap(nameID, count);
        count = kMaxShaderParamArraySize;
    }
    int32_t index = Find(type, nameID);
    if (index < 0)
        index = AddNewProperty(nameID, type, uint32_t(count));
    // An index found in a viewed image stays right after MakeOwned(), because the copy keeps the
    // order; the write below needs memory that belongs to the sheet.
    if (index < 0 || !MakeOwned())
        return -1;
    const uint64_t stored = uint64_t(GetArraySize(index));
    if (count > stored)
    {
        const core::string message = FormatString(
            "Property (%s) exceeds previous array size (%d vs %d). Cap to previous size.", GetPropertyName(nameID),
            int(count), int(stored));
        ReportWarning(message.c_str());
        count = stored;
    }
    const size_t bytes = size_t(count) * kSheetElementSizes[type];
    if (values != nullptr)
        std::memcpy(GetWritableValueData(index), values, bytes);
    else
        std::memset(GetWritableValueData(index), 0, bytes);
    return index;
}

// Fixes an array's size ahead of its first AddArrayProperty, which would otherwise take the size
// of its first call. An existing property is left alone, and the reserved elements are not
// initialised.
void ShaderParameterSheet::ReserveArrayProperty(int32_t nameID, ShaderParamType type, uint64_t count)
{
    if (type < 0 || type >= kShaderParamTypeCount || count == 0 || Find(type, nameID) >= 0)
        return;
    if (count > uint64_t(kMaxShaderParamArraySize))
    {
        ReportArrayCap(nameID, count);
        count = kMaxShaderParamArraySize;
    }
    AddNewProperty(nameID, type, uint32_t(count));
}

// The common step of the single-value setters: a writable address for the property, or null when
// it could not be added or the sheet could not be made owned. `found` is written only on success.
uint8_t* ShaderParameterSheet::FindOrAddSingle(int32_t nameID, ShaderParamType type, uint32_t flags, int32_t* found)
{
    const int32_t index = FindOrAddProperty(nameID, type, 1, flags);
    if (index < 0 || !MakeOwned())
        return nullptr;
    if (found != nullptr)
        *found = index;
    return GetWritableValueData(index);
}

// Colour is a lasting mark on the property: once set, later calls without the colour flag convert
// too. The value is therefore stored linear and GetFloatAt converts it back.
void ShaderParameterSheet::SetFloat(int32_t nameID, float value, uint32_t flags)
{
    int32_t index = -1;
    if (uint8_t* at = FindOrAddSingle(nameID, kShaderParamFloat, flags, &index))
    {
        // The mark is set before it is tested, so the first colour write is converted as well.
        if (flags & kShaderPropertyFlagColor)
            SetPackedFlags(index, kShaderParamColorFlag);
        if (m_Packed[index] & kShaderParamColorFlag)
            value = ShaderColorGammaToLinear(value);
        std::memcpy(at, &value, sizeof(value));
    }
}

// Follows SetFloat's colour rule for x, y and z; w is stored unchanged. Only the first element of
// an array is written.
void ShaderParameterSheet::SetVector(int32_t nameID, const Vector4f& value, uint32_t flags)
{
    int32_t index = -1;
    if (uint8_t* at = FindOrAddSingle(nameID, kShaderParamVector, flags, &index))
    {
        if (flags & kShaderPropertyFlagColor)
            SetPackedFlags(index, kShaderParamColorFlag);
        float stored[4] = {value.x, value.y, value.z, value.w};
        if (m_Packed[index] & kShaderParamColorFlag)
            for (int i = 0; i < 3; ++i)
                stored[i] = ShaderColorGammaToLinear(stored[i]);
        std::memcpy(at, stored, 16);
    }
}

// Replaces one component and keeps the other three, which come from the stored vector when there
// is one and from `defaultValue` otherwise.
void ShaderParameterSheet::SetVectorComponent(int32_t nameID, int32_t component, const Vector4f& defaultValue,
    uint32_t flags, float value)
{
    if (component < 0 || component > 3)
        return;
    // Looked up before the property is added, since afterwards a new vector with unset bytes could
    // not be told from an existing one.
    const int32_t existing = (flags & kShaderPropertyFlagAppend) ? -1 : Find(kShaderParamVector, nameID);
    float stored[4] = {defaultValue.x, defaultValue.y, defaultValue.z, defaultValue.w};
    // These floats are already in stored form and go back as they are; converting them again would
    // darken a colour at every call.
    if (existing >= 0)
        std::memcpy(stored, GetValueData(existing), sizeof(stored));
    else if ((flags & kShaderPropertyFlagColor) && component != 3)
        for (int i = 0; i < 3; ++i)
            stored[i] = ShaderColorGammaToLinear(stored[i]);
    int32_t index = -1;
    uint8_t* at = FindOrAddSingle(nameID, kShaderParamVector, flags, &index);
    if (at == nullptr)
        return;
    if (flags & kShaderPropertyFlagColor)
        SetPackedFlags(index, kShaderParamColorFlag);
    if ((m_Packed[index] & kShaderParamColorFlag) && component != 3)
        value = ShaderColorGammaToLinear(value);
    stored[component] = value;
    std::memcpy(at, stored, sizeof(stored));
}

// Copies the first element only. The value goes in without a colour flag and the mark follows, so
// a vector this sheet lacked receives the stored linear floats as they are instead of being
// converted a second time.
void ShaderParameterSheet::CopyVectorPropertyFrom(const ShaderParameterSheet& source, int32_t sourceIndex)
{
    if (sourceIndex < source.GetSectionBegin(kShaderParamVector) || sourceIndex >= source.GetSectionEnd(kShaderParamVector))
        return;
    const int32_t nameID = source.GetNameID(sourceIndex);
    float stored[4];
    std::memcpy(stored, source.GetValueData(sourceIndex), sizeof(stored));
    SetVector(nameID, Vector4f(stored[0], stored[1], stored[2], stored[3]), 0);
    const int32_t index = Find(kShaderParamVector, nameID);
    if (index >= 0 && MakeOwned())
        SetPackedFlags(index, source.GetPackedWord(sourceIndex) & (kShaderParamColorFlag | kShaderParamDerivedFlag));
}

// Writes the first matrix; the further elements of an array property stay as they were.
void ShaderParameterSheet::SetMatrix(int32_t nameID, const Matrix4x4f& value)
{
    if (uint8_t* at = FindOrAddSingle(nameID, kShaderParamMatrix, 0))
        std::memcpy(at, &value, 64);
}

const char* GetTextureDimensionName(int32_t dimension)
{
    static const char* const kNames[] = {"NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"};
    // Codes come from stored shaders and textures: one outside the table has no name of its own.
    return dimension >= 0 && dimension < int32_t(sizeof(kNames) / sizeof(kNames[0])) ? kNames[dimension] : "unknown";
}

// Only reports. Nothing is said when no texture is set, when the property accepts any dimension or
// when both agree; code 2 on a property declared 4 reads as a 2D texture assigned to a cubemap
// property.
void CheckAssignedTextureDimension(TextureID textureID, int32_t dimension, int32_t declared, const char* propertyName)
{
    if ((textureID == 0 && dimension == 0) || declared == kSheetTextureDimensionAny || dimension == declared)
        return;
    // The assignment stands: a shader samples what it was given, the message tells why it looks wrong.
    const core::string message = FormatString("Error assigning %s texture to %s texture property '%s': Dimensions must match",
        GetTextureDimensionName(dimension), GetTextureDimensionName(declared), propertyName);
    ReportError(message.c_str());
}

namespace
{
// The order matches the DerivedVector values and the three consecutive link words of an entry:
// WriteDerivedVector uses one number to pick the suffix, the name and the link.
constexpr const char* kDerivedVectorSuffixes[3] = {"_ST", "_TexelSize", "_HDR"};
constexpr uint32_t kEntryLinksOffset = offsetof(SheetTextureEntry, scaleOffsetLink);
constexpr uint32_t kEntryWordsAfterValue = sizeof(SheetTextureEntry) - sizeof(ShaderTextureValue);
constexpr float kDefaultScaleOffset[4] = {1.0f, 1.0f, 0.0f, 0.0f};
constexpr float kDefaultTexelSize[4] = {1.0f, 1.0f, 1.0f, 1.0f};
// The largest distance from the identity at which tiling or offset still counts as the identity.
constexpr float kScaleOffsetSnap = 1e-6f;

// The decode values for a texture without HDR encoding, used while no texture is set and for
// surfaces known only by their ID.
void GetNoTextureHDR(float out[4])
{
    Vector4f decode;
    GetHDRDecodeValues(decode, kHDREncodingNone, false);
    out[0] = decode.x;
    out[1] = decode.y;
    out[2] = decode.z;
    out[3] = decode.w;
}

int32_t GetDerivedName(const TexturePropertyNames& names, int32_t which)
{
    return which == 0 ? names.scaleOffsetName : (which == 1 ? names.texelSizeName : names.hdrName);
}
} // namespace

// Finds or adds the vector that accompanies a texture, for example "_MainTex_ST" for "_MainTex",
// and returns its position within the vector section. Counting from the section start keeps links
// valid when floats are added: index 7 in a section starting at 5 is link 2, and still link 2 once
// both have moved up by one.
int32_t ShaderParameterSheet::LinkDerivedVector(int32_t textureName, int32_t derivedName, const char* suffix)
{
    int32_t name = derivedName;
    if (name == kNonInitializedPropertyId)
    {
        const core::string text = FormatString("%s%s", GetPropertyName(textureName), suffix);
        InternPropertyName(name, text.c_str());
    }
    // An existing vector of that name is taken over with its value. A new one has no value yet,
    // and WriteDerivedVector supplies it right after.
    const int32_t index = FindOrAddProperty(name, kShaderParamVector, 1, 0);
    if (index < 0 || !MakeOwned())
        return -1;
    SetPackedFlags(index, kShaderParamDerivedFlag);
    return index - GetSectionBegin(kShaderParamVector);
}

// Turns a link into a sheet index, or -1 when it is negative or past the vector section. The sum
// is 64-bit because an entry from an image can hold any link, even one that would overflow.
int32_t ShaderParameterSheet::GetLinkedVectorIndex(int32_t link) const
{
    if (link < 0)
        return -1;
    const int64_t index = int64_t(link) + GetSectionBegin(kShaderParamVector);
    return index < GetSectionEnd(kShaderParamVector) ? int32_t(index) : -1;
}

// Writes one accompanying vector through the entry's link and repairs the link first if it leads
// nowhere. The entry must lie within the values and the sheet must be owned, which the callers
// have made sure of. Returns false when the vector could not be added.
bool ShaderParameterSheet::WriteDerivedVector(uint32_t entryOffset, const TexturePropertyNames& names, DerivedVector which,
    const float value[4])
{
    const uint32_t linkAt = entryOffset + kEntryLinksOffset + 4u * uint32_t(which);
    int32_t index = GetLinkedVectorIndex(int32_t(LoadSheetU32(m_Values + linkAt)));
    if (index < 0)
    {
        // An unlinked entry, or a link that does not address this sheet's vectors (an entry
        // restored from elsewhere): the vector is found or made by name.
        const int32_t link = LinkDerivedVector(names.name, GetDerivedName(names, which), kDerivedVectorSuffixes[which]);
        if (link < 0)
            return false;
        // Adding the vector may have moved the values: the entry is found again by its offset.
        StoreSheetU32(m_Values + linkAt, uint32_t(link));
        index = link + GetSectionBegin(kShaderParamVector);
    }
    std::memcpy(GetWritableValueData(index), value, 16);
    return true;
}

// The gate in front of entry writes. It also turns away kNoSheetTextureEntry, so callers can pass
// on the result of a failed add unchecked. Bounds are tested first, so a bad offset does not cause
// a view to be copied.
bool ShaderParameterSheet::PrepareTextureEntryWrite(uint32_t entryOffset)
{
    return entryOffset != kNoSheetTextureEntry && uint64_t(entryOffset) + sizeof(SheetTextureEntry) <= m_ValueSize && MakeOwned();
}

// An offset that holds no full entry gives a default entry. The texture value is read in one load,
// since a device thread may be writing it.
SheetTextureEntry ShaderParameterSheet::GetTextureEntryAt(uint32_t entryOffset) const
{
    SheetTextureEntry entry;
    if (entryOffset == kNoSheetTextureEntry || uint64_t(entryOffset) + sizeof(SheetTextureEntry) > m_ValueSize)
        return entry;
    const ShaderTextureValue value = LoadShaderTextureValue(m_Values + entryOffset);
    entry.textureID = value.textureID;
    entry.dimension = value.dimension;
    std::memcpy(&entry.declaredDimension, m_Values + entryOffset + sizeof(ShaderTextureValue), kEntryWordsAfterValue);
    return entry;
}

void ShaderParameterSheet::StoreTextureEntryAt(uint32_t entryOffset, const SheetTextureEntry& entry)
{
    // Devices may read the texture value meanwhile: it is written as one word, the rest apart.
    StoreShaderTextureValue(TextureEntryBytes(entryOffset), ShaderTextureValue {entry.textureID, entry.dimension});
    std::memcpy(TextureEntryBytes(entryOffset) + sizeof(ShaderTextureValue), &entry.declaredDimension, kEntryWordsAfterValue);
}

// Returns the value offset instead of the index: adding the derived vectors shifts texture
// indices, while an offset stays put for as long as the property exists.
uint32_t ShaderParameterSheet::FindTextureEntry(int32_t nameID) const
{
    const int32_t index = Find(kShaderParamTexture, nameID);
    return index < 0 ? kNoSheetTextureEntry : GetShaderParamOffset(m_Packed[index]);
}

// Unlike GetOrAddTextureProperty it adds the entry alone, without its three vectors; a later
// derived write makes those when needed.
uint32_t ShaderParameterSheet::FindOrAppendTextureEntry(int32_t nameID)
{
    const uint32_t found = FindTextureEntry(nameID);
    if (found != kNoSheetTextureEntry)
        return MakeOwned() ? found : kNoSheetTextureEntry;
    const int32_t index = AddNewProperty(nameID, kShaderParamTexture, 1);
    if (index < 0)
        return kNoSheetTextureEntry;
    const uint32_t offset = GetShaderParamOffset(m_Packed[index]);
    // AddNewProperty leaves the bytes unset, so the defaults have to be written before anything
    // reads the entry.
    StoreTextureEntryAt(offset, SheetTextureEntry {});
    return offset;
}

// Does not search first: a name that is already present would get a second entry.
uint32_t ShaderParameterSheet::AddTextureProperty(const TexturePropertyNames& names)
{
    return SetTextureDerivedProperties(names, nullptr);
}

// Adds a texture entry with its default vectors: scale 1,1 with offset 0,0, a texel size of ones,
// and the decode values of a plain texture. A default texture, when given, supplies the declared
// dimension and the name to fall back on.
uint32_t ShaderParameterSheet::SetTextureDerivedProperties(const TexturePropertyNames& names, const SheetDefaultTexture* defaultTexture)
{
    const int32_t index = AddNewProperty(names.name, kShaderParamTexture, 1);
    if (index < 0)
        return kNoSheetTextureEntry;
    const uint32_t offset = GetShaderParamOffset(m_Packed[index]);
    SheetTextureEntry entry;
    if (defaultTexture != nullptr)
    {
        entry.declaredDimension = defaultTexture->dimension;
        InternPropertyName(entry.defaultTextureName, defaultTexture->name);
    }
    // Must come before the derived vectors, because WriteDerivedVector reads the links from the
    // entry and leftover bytes could pass for valid ones.
    StoreTextureEntryAt(offset, entry);
    float hdr[4];
    GetNoTextureHDR(hdr);
    WriteDerivedVector(offset, names, kDerivedScaleOffset, kDefaultScaleOffset);
    WriteDerivedVector(offset, names, kDerivedTexelSize, kDefaultTexelSize);
    WriteDerivedVector(offset, names, kDerivedHDR, hdr);
    return offset;
}

uint32_t ShaderParameterSheet::GetOrAddTextureProperty(const TexturePropertyNames& names)
{
    const uint32_t found = FindTextureEntry(names.name);
    if (found == kNoSheetTextureEntry)
        return AddTextureProperty(names);
    return MakeOwned() ? found : kNoSheetTextureEntry;
}

// Stores the value first and checks afterwards, so a texture of the wrong dimension is still
// assigned. Clearing to no texture skips the check and its name lookup.
void ShaderParameterSheet::AssignTextureValue(uint32_t entryOffset, int32_t nameID, TextureID textureID, int32_t dimension)
{
    StoreShaderTextureValue(TextureEntryBytes(entryOffset), ShaderTextureValue {textureID, dimension});
    if (textureID == 0 && dimension == 0)
        return;
    CheckAssignedTextureDimension(textureID, dimension, GetTextureEntryAt(entryOffset).declaredDimension, GetPropertyName(nameID));
}

// Sets the texture value, the VR usage, the texel size and the HDR vector from one description, or
// their empty values for null. Scale and offset are left alone, as they belong to the property and
// should survive a change of texture.
void ShaderParameterSheet::ApplyTexture(uint32_t entryOffset, const TexturePropertyNames& names, const SheetTextureDescription* texture)
{
    if (!PrepareTextureEntryWrite(entryOffset))
        return;
    SheetTextureDescription none;
    GetNoTextureHDR(none.hdrDecode);
    const SheetTextureDescription& values = texture != nullptr ? *texture : none;
    if (texture != nullptr)
        AssignTextureValue(entryOffset, names.name, values.textureID, values.dimension);
    else
        StoreShaderTextureValue(TextureEntryBytes(entryOffset), ShaderTextureValue {});
    // The entry's address is computed anew for each write, because adding a missing derived vector
    // can move the value block.
    StoreSheetU32(TextureEntryBytes(entryOffset) + offsetof(SheetTextureEntry, vrUsage), uint32_t(values.vrUsage));
    WriteDerivedVector(entryOffset, names, kDerivedTexelSize, values.texelSize);
    WriteDerivedVector(entryOffset, names, kDerivedHDR, values.hdrDecode);
}

// A description with ID 0 counts as no texture, so its dimension and sizes are dropped too.
void ShaderParameterSheet::ApplyTextureDescription(uint32_t entryOffset, const TexturePropertyNames& names,
    const SheetTextureDescription* description)
{
    const bool none = description == nullptr || description->textureID == 0;
    ApplyTexture(entryOffset, names, none ? nullptr : description);
}

void ShaderParameterSheet::SetTextureFromDescription(const TexturePropertyNames& names, const SheetTextureDescription* description)
{
    ApplyTextureDescription(GetOrAddTextureProperty(names), names, description);
}

// For a surface of which only the ID and size are known. A 256 by 128 surface passed with texels
// 1/256 and 1/128 stores (1/256, 1/128, 256, 128) as its texel size. The texel values are taken as
// given, not derived from the size.
void ShaderParameterSheet::SetTexture2DFromID(const TexturePropertyNames& names, TextureID textureID, int32_t width,
    int32_t height, float texelX, float texelY)
{
    SheetTextureDescription surface;
    surface.textureID = textureID;
    surface.dimension = kSheetTextureDimension2D;
    surface.texelSize[0] = texelX;
    surface.texelSize[1] = texelY;
    surface.texelSize[2] = float(width);
    surface.texelSize[3] = float(height);
    GetNoTextureHDR(surface.hdrDecode);
    ApplyTextureDescription(GetOrAddTextureProperty(names), names, &surface);
}

// Changes the texture value and VR usage only; texel size and HDR vectors keep what the previous
// texture left in them.
void ShaderParameterSheet::SetTextureProperty(int32_t nameID, TextureID textureID, int32_t dimension, int32_t vrUsage)
{
    const uint32_t offset = FindOrAppendTextureEntry(nameID);
    if (offset == kNoSheetTextureEntry)
        return;
    AssignTextureValue(offset, nameID, textureID, dimension);
    StoreSheetU32(TextureEntryBytes(offset) + offsetof(SheetTextureEntry, vrUsage), uint32_t(vrUsage));
}

// Overwrites the whole entry, links included. When used, those links count from the start of this
// sheet's own vector section.
void ShaderParameterSheet::SetTextureEntry(int32_t nameID, const SheetTextureEntry& entry)
{
    uint32_t offset = FindTextureEntry(nameID);
    if (offset == kNoSheetTextureEntry)
        offset = AddTextureProperty(TexturePropertyNames(nameID));
    else if (!MakeOwned())
        return;
    if (offset != kNoSheetTextureEntry)
        StoreTextureEntryAt(offset, entry);
}

// Scale and offset are snapped as pairs: scale (1.0000005, 1) is stored as (1, 1), but (1.0000005,
// 2) stays as it is.
void ShaderParameterSheet::SetTextureScaleOffsetAt(uint32_t entryOffset, const TexturePropertyNames& names, float scaleX,
    float scaleY, float offsetX, float offsetY)
{
    if (!PrepareTextureEntryWrite(entryOffset))
        return;
    // Tiling that went through float arithmetic (editors, animation) lands next to the identity;
    // storing the exact identity lets batching and hashing see equal materials as equal.
    if (std::fabs(scaleX - 1.0f) <= kScaleOffsetSnap && std::fabs(scaleY - 1.0f) <= kScaleOffsetSnap)
        scaleX = scaleY = 1.0f;
    // The offset is treated apart from the scale, so it can snap to zero while the tiling stays
    // far from 1.
    if (std::fabs(offsetX) <= kScaleOffsetSnap && std::fabs(offsetY) <= kScaleOffsetSnap)
        offsetX = offsetY = 0.0f;
    const float value[4] = {scaleX, scaleY, offsetX, offsetY};
    WriteDerivedVector(entryOffset, names, kDerivedScaleOffset, value);
}

void ShaderParameterSheet::SetTextureScaleOffset(const TexturePropertyNames& names, const Vector2f& scale, const Vector2f& offset)
{
    SetTextureScaleOffsetAt(GetOrAddTextureProperty(names), names, scale.x, scale.y, offset.x, offset.y);
}

// Components 0 to 3 are scale x, scale y, offset x and offset y. The current vector is read,
// changed and written back through the snapping setter, so a component can also complete a pair
// that then snaps.
void ShaderParameterSheet::SetTextureScaleOffsetComponent(const TexturePropertyNames& names, int32_t component, float value)
{
    if (component < 0 || component > 3)
        return;
    const uint32_t offset = GetOrAddTextureProperty(names);
    if (offset == kNoSheetTextureEntry)
        return;
    float current[4] = {kDefaultScaleOffset[0], kDefaultScaleOffset[1], kDefaultScaleOffset[2], kDefaultScaleOffset[3]};
    const int32_t index = GetLinkedVectorIndex(GetTextureEntryAt(offset).scaleOffsetLink);
    if (index >= 0)
        std::memcpy(current, GetValueData(index), sizeof(current));
    current[component] = value;
    SetTextureScaleOffsetAt(offset, names, current[0], current[1], current[2], current[3]);
}

// Stores the four floats exactly as given, without the snapping of SetTextureScaleOffsetAt.
void ShaderParameterSheet::SetTextureScaleOffsetVector(uint32_t entryOffset, const TexturePropertyNames& names, const Vector4f& value)
{
    const float raw[4] = {value.x, value.y, value.z, value.w};
    if (PrepareTextureEntryWrite(entryOffset))
        WriteDerivedVector(entryOffset, names, kDerivedScaleOffset, raw);
}

void ShaderParameterSheet::SetTextureTexelSizeVector(uint32_t entryOffset, const TexturePropertyNames& names, const Vector4f& value)
{
    const float raw[4] = {value.x, value.y, value.z, value.w};
    if (PrepareTextureEntryWrite(entryOffset))
        WriteDerivedVector(entryOffset, names, kDerivedTexelSize, raw);
}

void ShaderParameterSheet::SetTextureHDRVector(uint32_t entryOffset, const TexturePropertyNames& names, const Vector4f& value)
{
    const float raw[4] = {value.x, value.y, value.z, value.w};
    if (PrepareTextureEntryWrite(entryOffset))
        WriteDerivedVector(entryOffset, names, kDerivedHDR, raw);
}

// Copies a texture entry together with the vectors it links to.
void ShaderParameterSheet::CopyTexturePropertyFrom(const TexturePropertyNames& names, const ShaderParameterSheet& source)
{
    // Callers copy properties they found in the source; a missing one leaves this sheet as it was.
    const uint32_t sourceOffset = source.FindTextureEntry(names.name);
    if (sourceOffset == kNoSheetTextureEntry)
        return;
    // Taken by value, so nothing added to this sheet afterwards can disturb it.
    const SheetTextureEntry copied = source.GetTextureEntryAt(sourceOffset);
    const uint32_t offset = GetOrAddTextureProperty(names);
    if (offset == kNoSheetTextureEntry)
        return;
    SheetTextureEntry entry = copied;
    // Links are positions in the source's vector section and mean nothing here. At -1, the next
    // derived write finds the vector by its name and links it.
    entry.scaleOffsetLink = entry.texelSizeLink = entry.hdrLink = -1;
    StoreTextureEntryAt(offset, entry);
    for (const int32_t link : {copied.scaleOffsetLink, copied.texelSizeLink, copied.hdrLink})
    {
        const int32_t sourceIndex = source.GetLinkedVectorIndex(link);
        if (sourceIndex >= 0)
            CopyVectorPropertyFrom(source, sourceIndex);
    }
}

// Unbinds a texture from every property that holds it. The dimension stays, and so do the derived
// vectors. Each value is replaced in one store, so a concurrent reader sees either the old pair or
// the new one.
void ShaderParameterSheet::ClearTextureID(TextureID textureID)
{
    // A view of a flat image does not own (and may not write) its values.
    if (textureID == 0 || !m_OwnsArrays)
        return;
    for (int32_t i = GetSectionBegin(kShaderParamTexture), end = GetSectionEnd(kShaderParamTexture); i < end; ++i)
    {
        uint8_t* at = m_Values + GetShaderParamOffset(m_Packed[i]);
        ShaderTextureValue value = LoadShaderTextureValue(at);
        if (value.textureID != textureID)
            continue;
        value.textureID = 0;
        StoreShaderTextureValue(at, value);
    }
}

void ShaderParameterSheet::SetBuffer(int32_t nameID, ComputeBufferID buffer)
{
    if (uint8_t* at = FindOrAddSingle(nameID, kShaderParamBuffer, 0))
        std::memcpy(at, &buffer, sizeof(buffer));
}

// Undoes the conversion of SetFloat, so callers get the value in the form they passed. The index
// must be a float's; it is not checked.
float ShaderParameterSheet::GetFloatAt(int32_t index) const
{
    float value;
    std::memcpy(&value, GetValueData(index), sizeof(value));
    return (m_Packed[index] & kShaderParamColorFlag) ? ShaderColorLinearToGamma(value) : value;
}

// Reads the first element and converts x, y and z back for a colour; w was stored unconverted and
// is returned so.
Vector4f ShaderParameterSheet::GetVectorAt(int32_t index) const
{
    float stored[4];
    std::memcpy(stored, GetValueData(index), 16);
    if (m_Packed[index] & kShaderParamColorFlag)
        for (int i = 0; i < 3; ++i)
            stored[i] = ShaderColorLinearToGamma(stored[i]);
    Vector4f value;
    value.x = stored[0];
    value.y = stored[1];
    value.z = stored[2];
    value.w = stored[3];
    return value;
}

// Makes this sheet hold the other's properties, reusing storage that is large enough. If memory
// runs out the sheet is left empty, not half copied. This sheet's queue is dropped and the other's
// queued names are not taken over.
void ShaderParameterSheet::CopyFrom(const ShaderParameterSheet& other)
{
    // Copying onto itself has to stop here, since Clear below would empty the source.
    if (&other == this)
        return;
    // A view is let go first; otherwise Reserve would copy the whole image only to have it
    // overwritten.
    if (!m_OwnsArrays)
        FreeArrays();
    Clear(true);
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
    RefreshSectionWindows();
    m_Count = other.m_Count;
    m_ValueSize = other.m_ValueSize;
    m_Hash = other.m_Hash;
    m_LayoutHash = other.m_LayoutHash;
    // A view's layout hash may come from its image and not from the bytes, so a copy of a view
    // computes its own at the next ComputeHash.
    m_LayoutHashCurrent = other.m_LayoutHashCurrent && other.m_OwnsArrays;
}

// Takes room for the value now but defers the name, which spares moving the sections at every
// addition. Find does not see the property before CommitPendingProperties. The returned address
// holds until the value block next grows, and duplicates are not checked; HasPendingProperty
// tells.
void* ShaderParameterSheet::QueuePendingProperty(int32_t nameID, ShaderParamType type, uint32_t count)
{
    // The commit moves the float, vector and matrix sections only.
    QUELT_ASSERT(type >= kShaderParamFloat && type <= kShaderParamMatrix,
        "Only float, vector and matrix properties can be queued on a sheet");
    if (type < kShaderParamFloat || type > kShaderParamMatrix || count == 0 || count > uint32_t(kMaxShaderParamArraySize))
        return nullptr;
    if (!MakeOwned())
        return nullptr;
    if (m_PendingCount == m_PendingCapacity)
    {
        // The queue grows 8, 16, 32 and so on, and does so before value bytes are claimed, so a
        // failure here leaves the values as they were.
        const uint32_t capacity = m_PendingCapacity == 0 ? 8 : m_PendingCapacity * 2;
        void* grown = ReallocateMemory(m_Pending, capacity * sizeof(ShaderPendingProperty), alignof(ShaderPendingProperty), m_Label);
        if (grown == nullptr)
            return nullptr;
        m_Pending = static_cast<ShaderPendingProperty*>(grown);
        m_PendingCapacity = capacity;
    }
    uint32_t offset = 0;
    if (!AppendValueBytes(type, kSheetElementSizes[type] * count, offset))
    {
        const core::string message = FormatString(
            "Property (%s) is not added: the sheet's values would pass %u bytes.", GetPropertyName(nameID),
            kMaxShaderParamValueBytes);
        ReportError(message.c_str());
        return nullptr;
    }
    // The offset is final: the commit copies this word as it stands and moves no values.
    m_Pending[m_PendingCount++] = ShaderPendingProperty {int32_t(type), nameID, PackShaderParamWord(offset, count)};
    return m_Values + offset;
}

bool ShaderParameterSheet::HasPendingProperty(ShaderParamType type, int32_t nameID) const
{
    for (uint32_t i = 0; i < m_PendingCount; ++i)
        if (m_Pending[i].section == int32_t(type) && m_Pending[i].nameID == nameID)
            return true;
    return false;
}

// Merges the queue into the sections with at most one move per section. Indices taken before the
// commit are no longer valid.
void ShaderParameterSheet::CommitPendingProperties()
{
    if (m_PendingCount == 0)
        return;
    uint32_t queued[3] = {};
    for (uint32_t i = 0; i < m_PendingCount; ++i)
        ++queued[m_Pending[i].section];
    const uint32_t newSize = m_Count + m_PendingCount;
    if (newSize > m_NameCapacity)
        Reserve(newSize);
    // Without room the queue is kept, so a later commit can still deliver it.
    if (newSize > m_NameCapacity)
        return;

    // Each section moves once, last first, to leave room behind each queued section.
    int32_t newBegin[kShaderParamTypeCount];
    int32_t insertAt[3];
    int32_t total = 0;
    for (int32_t section = 0; section < kShaderParamTypeCount; ++section)
    {
        // With section ends {2,3,3,4,4}, one float and two vectors queued, the sections will begin
        // at 0, 3, 6, 6 and 7, and insertion starts at 2 for floats and 4 for vectors.
        newBegin[section] = total;
        total += GetSectionEnd(ShaderParamType(section)) - GetSectionBegin(ShaderParamType(section));
        if (section <= kShaderParamMatrix)
        {
            insertAt[section] = total;
            total += int32_t(queued[section]);
        }
    }
    // Sections only move up, so working from the last one down makes sure none is overwritten
    // before it has moved.
    for (int32_t section = kShaderParamTypeCount - 1; section >= 0; --section)
    {
        const int32_t begin = GetSectionBegin(ShaderParamType(section));
        const int32_t length = GetSectionEnd(ShaderParamType(section)) - begin;
        if (length != 0 && newBegin[section] != begin)
        {
            std::memmove(m_Names + newBegin[section], m_Names + begin, size_t(length) * sizeof(int32_t));
            std::memmove(m_Packed + newBegin[section], m_Packed + begin, size_t(length) * sizeof(uint32_t));
        }
    }
    // Each end rises by everything queued in its own and earlier sections; {2,3,3,4,4} becomes
    // {3,6,6,7,7}. Textures and buffers cannot be queued, so they shift by the full amount and
    // gain nothing.
    m_SectionEnds[0] += int32_t(queued[0]);
    m_SectionEnds[1] += int32_t(queued[0] + queued[1]);
    m_SectionEnds[2] += int32_t(queued[0] + queued[1] + queued[2]);
    m_SectionEnds[3] += int32_t(queued[0] + queued[1] + queued[2]);
    m_SectionEnds[4] += int32_t(queued[0] + queued[1] + queued[2]);
    RefreshSectionWindows();
    for (uint32_t i = 0; i < m_PendingCount; ++i)
    {
        const ShaderPendingProperty& pending = m_Pending[i];
        // Properties of one section land behind its existing ones, in the order they were queued.
        const int32_t index = insertAt[pending.section]++;
        m_Names[index] = pending.nameID;
        m_Packed[index] = pending.word;
    }
    m_Count = newSize;
    m_PendingCount = 0;
    m_LayoutHashCurrent = false;
}

// Blends the floats and vectors of `start` towards `end` and sets them on this sheet: 2 and 6 at t
// = 0.25 give 3. Properties found only in `end`, and matrices, textures and buffers, are not
// touched. Only first elements are blended.
void ShaderParameterSheet::Lerp(const ShaderParameterSheet& start, const ShaderParameterSheet& end, float t)
{
    for (int32_t i = start.GetSectionBegin(kShaderParamFloat); i < start.GetSectionEnd(kShaderParamFloat); ++i)
    {
        const int32_t nameID = start.GetNameID(i);
        float s;
        std::memcpy(&s, start.GetValueData(i), sizeof(s));
        // A property missing from `end` fades towards 0.
        float e = 0.0f;
        const int32_t endIndex = end.Find(kShaderParamFloat, nameID);
        if (endIndex >= 0)
            std::memcpy(&e, end.GetValueData(endIndex), sizeof(e));
        float result = e * t + (1.0f - t) * s;
        // Blending works on stored, linear values. The setter converts colours to linear, so the
        // result is turned back first and ends up stored as blended.
        if (start.GetPackedWord(i) & kShaderParamColorFlag)
            SetFloat(nameID, ShaderColorLinearToGamma(result), kShaderPropertyFlagColor);
        else
            SetFloat(nameID, result, 0);
    }
    for (int32_t i = start.GetSectionBegin(kShaderParamVector); i < start.GetSectionEnd(kShaderParamVector); ++i)
    {
        const int32_t nameID = start.GetNameID(i);
        float s[4];
        std::memcpy(s, start.GetValueData(i), 16);
        float e[4] = {};
        const int32_t endIndex = end.Find(kShaderParamVector, nameID);
        if (endIndex >= 0)
            std::memcpy(e, end.GetValueData(endIndex), 16);
        float blended[4];
        for (int c = 0; c < 4; ++c)
            blended[c] = s[c] * (1.0f - t) + e[c] * t;
        // Whether the value is a colour is decided by `start` alone; w takes no part in the
        // conversion.
        const bool color = (start.GetPackedWord(i) & kShaderParamColorFlag) != 0;
        if (color)
            for (int c = 0; c < 3; ++c)
                blended[c] = ShaderColorLinearToGamma(blended[c]);
        Vector4f value;
        value.x = blended[0];
        value.y = blended[1];
        value.z = blended[2];
        value.w = blended[3];
        SetVector(nameID, value, color ? kShaderPropertyFlagColor : 0);
    }
}

// Has to be called after changes: setters do not update the value hash themselves.
void ShaderParameterSheet::ComputeHash()
{
    // An empty sheet hashes to 0, and its arrays, which may be null, are not passed to the hash.
    if (m_Count == 0)
    {
        m_Hash = m_LayoutHash = 0;
        return;
    }
    // The value hash continues from the layout hash, so a refill of values alone (every wind
    // sheet, every frame) hashes only its values while no name or location word changed. A viewed
    // image belongs to someone else and may change under the sheet: it is hashed in full.
    if (!m_LayoutHashCurrent || !m_OwnsArrays)
    {
        uint32_t layout = XXH32(m_Names, m_Count * sizeof(int32_t), kShaderParameterSheetHashSeed);
        // The name hash seeds the word hash, so the result depends on both; two sheets with equal
        // values but other names or offsets differ.
        layout = XXH32(m_Packed, m_Count * sizeof(uint32_t), layout);
        m_LayoutHash = layout;
        m_LayoutHashCurrent = m_OwnsArrays;
    }
    m_Hash = XXH32(m_Values, m_ValueSize, m_LayoutHash);
}

// Spares hashing when this sheet holds the same bytes as one already hashed. The other's hashes
// must be up to date, as they are taken on trust. False means nothing was changed and the caller
// has to hash; views and empty sheets get that answer too.
bool ShaderParameterSheet::TakeHashesOfEqualSheet(const ShaderParameterSheet& hashed)
{
    // The hashes read the names, the location words and the values only, so equal bytes there
    // give equal hashes whatever else differs.
    if (!m_OwnsArrays || m_Count == 0 || m_Count != hashed.m_Count || m_ValueSize != hashed.m_ValueSize)
        return false;
    if (std::memcmp(m_Names, hashed.m_Names, m_Count * sizeof(int32_t)) != 0 ||
        std::memcmp(m_Packed, hashed.m_Packed, m_Count * sizeof(uint32_t)) != 0 ||
        (m_ValueSize != 0 && std::memcmp(m_Values, hashed.m_Values, m_ValueSize) != 0))
        return false;
    m_LayoutHash = hashed.m_LayoutHash;
    m_LayoutHashCurrent = true;
    m_Hash = hashed.m_Hash;
    return true;
}

// Names and location words take 4 bytes each per property: 3 properties with 36 value bytes need
// 24 + 36 between head and tail.
size_t ShaderParameterSheet::GetFlatSize() const
{
    return kFlatHeadSize + size_t(m_Count) * 8 + m_ValueSize + kFlatTailSize;
}

// Writes a zero word, the five section ends, the names, the words, the values and the two hashes.
// The destination needs GetFlatSize() bytes. The hashes are written as last computed, so
// ComputeHash should come first if anything changed.
void ShaderParameterSheet::WriteFlat(uint8_t* destination) const
{
    StoreSheetU32(destination, 0);
    for (int32_t section = 0; section < kShaderParamTypeCount; ++section)
        StoreSheetU32(destination + 4 + 4 * section, uint32_t(m_SectionEnds[section]));
    uint8_t* at = destination + kFlatHeadSize;
    if (m_Count != 0)
    {
        std::memcpy(at, m_Names, m_Count * sizeof(int32_t));
        std::memcpy(at + m_Count * 4, m_Packed, m_Count * sizeof(uint32_t));
    }
    at += size_t(m_Count) * 8;
    if (m_ValueSize != 0)
        std::memcpy(at, m_Values, m_ValueSize);
    at += m_ValueSize;
    StoreSheetU32(at, m_Hash);
    StoreSheetU32(at + 4, m_LayoutHash);
}

// Makes the sheet a view of an image in WriteFlat's layout, without copying. The image has to
// outlive the view and be 4-byte aligned, since names and words are read in place. The old
// contents are gone even when the image is refused, which leaves an empty sheet.
bool ShaderParameterSheet::AttachFlat(const uint8_t* image, size_t size)
{
    FreeArrays();
    m_PendingCount = 0;
    if (image == nullptr || size < kFlatHeadSize + kFlatTailSize || (reinterpret_cast<uintptr_t>(image) & 3u) != 0)
        return false;
    // The image may come from outside the process's own writer: every bound and location is
    // checked before the sheet indexes with it.
    if (LoadSheetU32(image) != 0)
        return false;
    int32_t ends[kShaderParamTypeCount];
    uint32_t previous = 0;
    for (int32_t section = 0; section < kShaderParamTypeCount; ++section)
    {
        const uint32_t end = LoadSheetU32(image + 4 + 4 * section);
        // Ends must not decrease, and each property needs 8 bytes for name and word: with 40 bytes
        // between head and tail, an end above 5 is refused. Dividing the size avoids a product
        // that could overflow.
        if (end < previous || end > (size - kFlatHeadSize - kFlatTailSize) / 8)
            return false;
        ends[section] = int32_t(end);
        previous = end;
    }
    const uint32_t count = uint32_t(ends[kShaderParamTypeCount - 1]);
    // The image has no field for the value size: what remains after names and words is values.
    const size_t valueSize = size - kFlatHeadSize - kFlatTailSize - size_t(count) * 8;
    if (valueSize > kMaxShaderParamValueBytes)
        return false;
    const uint8_t* names = image + kFlatHeadSize;
    const uint8_t* packed = names + size_t(count) * 4;
    int32_t section = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Steps over empty sections to the one holding property i. It stops in time because i is
        // below the last section's end.
        while (uint32_t(ends[section]) <= i)
            ++section;
        const uint32_t word = LoadSheetU32(packed + i * 4);
        // The end of the property's values, in 64 bits so that a large count times the element
        // size cannot wrap back under the limit.
        const uint64_t last = uint64_t(GetShaderParamOffset(word)) + uint64_t(GetShaderParamCount(word)) * kSheetElementSizes[section];
        // A property of no elements has no value bytes of its own, yet setters write one element
        // into every property they find: at the end of the values that write would land past them.
        if (GetShaderParamCount(word) == 0 || last > valueSize || (GetShaderParamOffset(word) & 3u) != 0)
            return false;
    }
    std::memcpy(m_SectionEnds, ends, sizeof(ends));
    // The casts only fit the member types. While m_OwnsArrays is false the setters go through
    // MakeOwned() before they write, so the image itself is not changed.
    m_Names = const_cast<int32_t*>(reinterpret_cast<const int32_t*>(names));
    m_Packed = const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(packed));
    m_Values = const_cast<uint8_t*>(packed + size_t(count) * 4);
    m_Count = m_NameCapacity = count;
    m_ValueSize = m_ValueCapacity = uint32_t(valueSize);
    // Set before the windows are refreshed: a view may read only its own names, and a small one
    // would otherwise get windows reaching past them.
    m_OwnsArrays = false;
    RefreshSectionWindows();
    // The stored hashes are taken over unchecked. The layout hash is not marked current, so
    // ComputeHash on a view goes over all the bytes.
    m_Hash = LoadSheetU32(image + size - kFlatTailSize);
    m_LayoutHash = LoadSheetU32(image + size - 4);
    return true;
}
