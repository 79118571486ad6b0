#pragma once
// The values that travel through animation evaluation outside skeleton poses, by kind: positions,
// quaternions and scales (four lanes each), floats, ints and bools (triggers among them), laid out
// by a ValueArrayConstant whose entries give each value's ID, kind and index in its kind's array.
// A ValueArray is one 64-byte-aligned block: record first, then its arrays. Masks select values
// (one byte each, no bools); weight records hold the weight each value has gathered. Every record
// is made and freed through the caller's allocator. Nothing here checks that two records belong
// to one layout: records made from one constant always match. One thread per record.
#include <cstdint>

#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Blobs/BlobArray.h"
#include "Runtime/Animation/Blobs/Clip.h"
#include "Runtime/Animation/Blobs/Xform.h"

/// The kinds of ValueConstant::m_Type; other codes have no storage.
enum ValueType : uint32_t
{
    kValueTypeFloat = 1,
    kValueTypeInt = 3,
    kValueTypeBool = 4,
    kValueTypePosition = 6,
    kValueTypeQuaternion = 7,
    kValueTypeScale = 8,
    kValueTypeTrigger = 9,
    kValueTypeUnset = 10,
};

struct ValueArray
{
    BlobArray<BlobFloat4> m_Positions;
    BlobArray<BlobFloat4> m_Quaternions;
    BlobArray<BlobFloat4> m_Scales;
    BlobArray<float> m_Floats;
    BlobArray<int32_t> m_Ints;
    /// Bools and triggers, 0 or 1.
    BlobArray<uint8_t> m_Bools;
};

/// One byte per value, 1 when selected (or, while blending, already written).
struct ValueArrayMask
{
    BlobArray<uint8_t> m_Positions;
    BlobArray<uint8_t> m_Quaternions;
    BlobArray<uint8_t> m_Scales;
    BlobArray<uint8_t> m_Floats;
    BlobArray<uint8_t> m_Ints;
};

/// The weight gathered per value; ints come before floats here.
struct ValueArrayWeight
{
    BlobArray<float> m_Positions;
    BlobArray<float> m_Quaternions;
    BlobArray<float> m_Scales;
    BlobArray<float> m_Ints;
    BlobArray<float> m_Floats;
};

static_assert(sizeof(ValueConstant) == 12, "a value constant is three words");
static_assert(sizeof(ValueArrayConstant) == 16, "a value layout is one array");
static_assert(sizeof(ValueArray) == 96 && sizeof(ValueArrayMask) == 80 && sizeof(ValueArrayWeight) == 80,
    "value records are their count and pointer pairs");

/// The position of the first entry of `id`; −1 for a null or empty constant or no such entry.
int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id);

/// `count` entries of `type`, entry i at index i (count 0: no entry array). Null when the
/// allocator runs out.
ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, BlobAllocator& allocator);
/// One entry per code, each indexed by the entries of its storage before it.
ValueArrayConstant* CreateValueArrayConstantFromTypes(const uint32_t* types, uint32_t count, BlobAllocator& allocator);
/// A new constant holding the first min(count, constant's count) entries, copied byte for byte.
/// Null when the allocator runs out.
ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& constant, uint32_t count, BlobAllocator& allocator);
/// The whole constant's copy.
inline ValueArrayConstant* CloneValueArrayConstant(const ValueArrayConstant& constant, BlobAllocator& allocator)
{
    return CopyValueArrayConstant(constant, constant.m_ValueArray.m_Count, allocator);
}
/// Frees the entry array, then the record; null does nothing.
void DestroyValueArrayConstant(ValueArrayConstant* constant, BlobAllocator& allocator);

/// How many values of `constant` each storage holds (bools and triggers share one).
struct ValueArrayKindCounts
{
    uint32_t positions = 0;
    uint32_t quaternions = 0;
    uint32_t scales = 0;
    uint32_t floats = 0;
    uint32_t ints = 0;
    uint32_t bools = 0;
};
/// Counting walks every entry of the layout: a user that makes many records of one layout counts
/// once and hands the counts to the creators below.
ValueArrayKindCounts CountValueArrayKinds(const ValueArrayConstant& constant);

/// The bytes of CreateValueArray's block for `constant`: 96 + 16 (P + Q + S) + 4 (F + I) + B.
uint64_t GetValueArrayBlockSize(const ValueArrayConstant& constant);
/// One block holding the record and its arrays, each element new: positions 0, quaternions
/// (0, 0, 0, 1), scales 1, the rest 0. Null when the allocator runs out.
ValueArray* CreateValueArray(const ValueArrayConstant& constant, BlobAllocator& allocator);
/// The same from the layout's counts (CountValueArrayKinds of that layout).
ValueArray* CreateValueArray(const ValueArrayKindCounts& counts, BlobAllocator& allocator);
/// The same with the float array only.
ValueArray* CreateFloatValueArray(const ValueArrayConstant& constant, BlobAllocator& allocator);
/// Frees a value array of either creator (one block); null does nothing.
void BlobFree(void* block, BlobAllocator& allocator);

ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, BlobAllocator& allocator);
ValueArrayMask* CreateValueArrayMask(const ValueArrayKindCounts& counts, BlobAllocator& allocator);
void DestroyValueArrayMask(ValueArrayMask* mask, BlobAllocator& allocator);
ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant& constant, BlobAllocator& allocator);
void DestroyValueArrayWeight(ValueArrayWeight* weight, BlobAllocator& allocator);

void ValueArrayMaskFill(ValueArrayMask& mask, uint8_t value);
void ValueArrayMaskClear(ValueArrayMask& mask);
void ValueArrayMaskCopy(const ValueArrayMask& source, ValueArrayMask& destination);
void ValueArrayMaskOr(const ValueArrayMask& source, ValueArrayMask& destination);
void ValueArrayMaskAnd(const ValueArrayMask& source, ValueArrayMask& destination);
void ValueArrayMaskInvert(ValueArrayMask& mask);
/// The three transform bytes at the given indices (−1 skipped).
void ValueArrayMaskSetTransform(int32_t position, int32_t quaternion, int32_t scale, ValueArrayMask& mask, uint8_t value);
/// The same on the float part only.
void ValueArrayMaskFillFloats(ValueArrayMask& mask, uint8_t value);
void ValueArrayMaskClearFloats(ValueArrayMask& mask);
void ValueArrayMaskCopyFloats(const ValueArrayMask& source, ValueArrayMask& destination);
void ValueArrayMaskOrFloats(const ValueArrayMask& source, ValueArrayMask& destination);
void ValueArrayMaskAndFloats(const ValueArrayMask& source, ValueArrayMask& destination);
void ValueArrayMaskInvertFloats(ValueArrayMask& mask);
void ValueArrayMaskClearTransform(int32_t position, int32_t quaternion, int32_t scale, ValueArrayMask& mask);
void ValueArrayMaskCopyTransform(int32_t position, int32_t quaternion, int32_t scale, const ValueArrayMask& source,
    ValueArrayMask& destination);
void ValueArrayWeightFill(ValueArrayWeight& weight, float value);

/// Per kind the first min(counts) elements.
void ValueArrayCopy(const ValueArray& source, ValueArray& destination);
void ValueArrayCopyFloats(const ValueArray& source, ValueArray& destination);
/// Positions, quaternions, scales, floats and ints whose mask byte is set; bools are not copied.
void ValueArrayCopyMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
void ValueArrayCopyFloatsMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
/// The position, quaternion and scale at the given indices (−1 skipped).
void ValueArrayCopyTransform(int32_t position, int32_t quaternion, int32_t scale, const ValueArray& source,
    ValueArray& destination);
/// For each source entry i with map[i] != −1: the source value of entry i into the destination
/// value of entry map[i] when both entries have the same type (a bool and a trigger do not).
void ValueArrayCopyBySourceMapping(const ValueArrayConstant& sourceConstant, const ValueArray& source,
    const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map);
/// For each destination entry i with map[i] != −1: the source value of entry map[i] into it.
void ValueArrayCopyByDestinationMapping(const ValueArrayConstant& sourceConstant, const ValueArray& source,
    const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map);

/// What an entry's index must stay below: the count of its kind's array (0 for codes without
/// storage). Whether every entry of `constant` addresses an element of a value array made for it;
/// else reports "Animation data 'NAME' is invalid: m_ValueArray[INDEX] = VALUE is out of range".
bool ValidateValueArrayConstant(const ValueArrayConstant& constant, const char* name);
