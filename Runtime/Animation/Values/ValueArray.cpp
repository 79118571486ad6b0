/*
 * Creates, copies, masks and frees the value arrays of animation, whose layout is a list of
 * entries that each give a type and an index into the array of that type. Counting the entries by
 * kind gives the sizes: a value array is carved from one block, while masks and weights are a
 * record plus one shared block of elements. Those counts and the entries' indices have to agree,
 * which the creation functions see to and the validation at the end checks for layouts from
 * elsewhere. Masks and weights have five parts and leave out bools, so masked copies do not touch
 * bools. Copies and mask operations work in place, mostly over the destination's counts, and
 * allocate nothing.
 */
#include "Runtime/Animation/Values/ValueArray.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Animation/Blobs/LinearBlobAllocator.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
// A multiple of the 16 bytes the four-lane arrays ask for, so a block that starts on it also
// satisfies every alignment carved from it.
constexpr size_t kValueArrayAlignment = 64;

// Adds the lookup by type code and no data, so it converts to and from the plain counts without
// losing anything.
struct KindCounts : ValueArrayKindCounts
{
    KindCounts() = default;
    // Left implicit on purpose of use: callers holding plain counts can pass them straight to the
    // helpers that take KindCounts.
    KindCounts(const ValueArrayKindCounts& counts) : ValueArrayKindCounts(counts) {}

    /// The counter of `type`'s storage, null for codes without one.
    uint32_t* Of(uint32_t type)
    {
        switch (type)
        {
            case kValueTypeFloat: return &floats;
            case kValueTypeInt: return &ints;
            case kValueTypeBool:
            case kValueTypeTrigger: return &bools;
            case kValueTypePosition: return &positions;
            case kValueTypeQuaternion: return &quaternions;
            case kValueTypeScale: return &scales;
            default: return nullptr;
        }
    }
};

KindCounts CountKinds(const ValueArrayConstant& constant)
{
    // Every blend of an evaluation pass sizes its temporaries from the layout, so this loop runs
    // for each of them, over every value: a table lookup per entry, with codes without storage
    // counted in a sink, rather than a switch.
    constexpr uint8_t kSink = 6;
    static constexpr uint8_t kCounterOfType[16] = {kSink, 3, kSink, 4, 5, kSink, 0, 1, 2, 5, kSink, kSink, kSink, kSink,
        kSink, kSink};
    // The table above is indexed by these numbers, so a renumbered type must stop the build and
    // not count into the wrong array. The table also has to agree with Of: there too, bools and
    // triggers share one counter.
    static_assert(kValueTypeFloat == 1 && kValueTypeInt == 3 && kValueTypeBool == 4 && kValueTypePosition == 6 &&
                  kValueTypeQuaternion == 7 && kValueTypeScale == 8 && kValueTypeTrigger == 9);
    uint32_t counters[kSink + 1] = {};
    const ValueConstant* entries = constant.m_ValueArray.data();
    for (uint32_t i = 0; i < constant.m_ValueArray.m_Count; ++i)
    {
        const uint32_t type = entries[i].m_Type;
        // Codes of 16 and up would read past the table, so they go to the sink as well. The types
        // position, float, trigger, bool add to counters 0, 3, 5 and 5.
        ++counters[type < 16 ? kCounterOfType[type] : kSink];
    }
    KindCounts counts;
    counts.positions = counters[0];
    counts.quaternions = counters[1];
    counts.scales = counters[2];
    counts.floats = counters[3];
    counts.ints = counters[4];
    counts.bools = counters[5];
    return counts;
}

// The counts are widened before they are added, so large ones do not wrap in 32 bits. Two
// positions, a quaternion, a scale, three floats, an int and three bools give 16 * 4 + 4 * 4 + 3 =
// 83 bytes after the record. The sum has to match what CreateValueArray carves.
uint64_t BlockSizeOf(const KindCounts& c)
{
    return sizeof(ValueArray) + 16 * (uint64_t(c.positions) + c.quaternions + c.scales) + 4 * (uint64_t(c.floats) + c.ints) +
           c.bools;
}

// Takes the next piece of the block and sets each element to the value. An empty array takes
// nothing and gets a null pointer. The memory is not tested, as the block was sized from the same
// counts.
template<typename T>
void Carve(BlobArray<T>& array, uint32_t count, size_t alignment, LinearBlobAllocator& carver, const T& value)
{
    array.m_Count = count;
    array.m_Data.Set(nullptr);
    if (count == 0)
        return;
    T* elements = static_cast<T*>(carver.Allocate(sizeof(T) * count, alignment));
    for (uint32_t i = 0; i < count; ++i)
        elements[i] = value;
    array.m_Data.Set(elements);
}

// Hands out pieces of a block already allocated, moving the caller's cursor past each. With counts
// 2, 0, 1 the first part starts at element 0, the second is null and the third starts at element
// 2. Empty parts must be null, since DestroyFivePartRecord finds the block through the first part
// that is not.
template<typename T>
void Point(BlobArray<T>& array, uint32_t count, T*& cursor)
{
    array.m_Count = count;
    array.m_Data.Set(count != 0 ? cursor : nullptr);
    cursor += count;
}

// Copies as many elements as both arrays have. With 5 in the source and 3 in the destination the
// first 3 are copied; the other way round the destination's last 2 keep their values.
template<typename T>
void CopyFirst(const BlobArray<T>& source, BlobArray<T>& destination)
{
    const uint32_t count = source.m_Count < destination.m_Count ? source.m_Count : destination.m_Count;
    if (count != 0)
        std::memcpy(destination.data(), source.data(), sizeof(T) * count);
}

// Runs over the destination's count alone, so source and mask must have at least that many
// elements. Any nonzero mask byte counts as set.
template<typename T>
void CopyWhereSet(const BlobArray<T>& source, BlobArray<T>& destination, const BlobArray<uint8_t>& mask)
{
    for (uint32_t i = 0; i < destination.m_Count; ++i)
        if (mask[i] != 0)
            destination[i] = source[i];
}

// A value array's or a mask's three transform elements at the given indices (−1 skipped).
template<class Record>
void CopyTransformParts(int32_t position, int32_t quaternion, int32_t scale, const Record& source, Record& destination)
{
    // Only -1 means absent. Any other index must lie within the arrays of both records, as nothing
    // here compares it with their counts.
    if (position != -1)
        destination.m_Positions[position] = source.m_Positions[position];
    if (quaternion != -1)
        destination.m_Quaternions[quaternion] = source.m_Quaternions[quaternion];
    if (scale != -1)
        destination.m_Scales[scale] = source.m_Scales[scale];
}

template<class Operation>
void ForEachMaskPart(ValueArrayMask& mask, Operation operation)
{
    operation(mask.m_Positions);
    operation(mask.m_Quaternions);
    operation(mask.m_Scales);
    operation(mask.m_Floats);
    operation(mask.m_Ints);
}

void FillPart(BlobArray<uint8_t>& part, uint8_t value)
{
    if (part.m_Count != 0)
        std::memset(part.data(), value, part.m_Count);
}

// Flips just the lowest bit, so set and clear change places only for bytes that are 0 or 1: 1
// becomes 0, but 2 becomes 3 and still counts as set.
void InvertPart(BlobArray<uint8_t>& part)
{
    const uint32_t count = part.m_Count;
    if (count == 0)
        return;
    uint8_t* elements = part.data();
    for (uint32_t i = 0; i < count; ++i)
        elements[i] ^= 1;
}

/// The element of `entry` in `values` and its size; null for codes without storage.
uint8_t* ElementOf(const ValueConstant& entry, const ValueArray& values, size_t& size)
{
    // The index is used as it stands, so the entry must belong to the layout the values were made
    // from. Triggers are stored among the bools, one byte each. The pointer is writable though the
    // array is const, which lets CopyEntry use this for both sides.
    switch (entry.m_Type)
    {
        case kValueTypeFloat: size = 4; return reinterpret_cast<uint8_t*>(&values.m_Floats[entry.m_Index]);
        case kValueTypeInt: size = 4; return reinterpret_cast<uint8_t*>(&values.m_Ints[entry.m_Index]);
        case kValueTypeBool:
        case kValueTypeTrigger: size = 1; return &values.m_Bools[entry.m_Index];
        case kValueTypePosition: size = 16; return reinterpret_cast<uint8_t*>(&values.m_Positions[entry.m_Index]);
        case kValueTypeQuaternion: size = 16; return reinterpret_cast<uint8_t*>(&values.m_Quaternions[entry.m_Index]);
        case kValueTypeScale: size = 16; return reinterpret_cast<uint8_t*>(&values.m_Scales[entry.m_Index]);
        default: size = 0; return nullptr;
    }
}

void CopyEntry(const ValueConstant& from, const ValueArray& source, const ValueConstant& to, ValueArray& destination)
{
    // Compares the codes, not the storage: a trigger is not copied to a bool although both lie in
    // the same array. As the types are equal past this point, both lookups below set the same
    // size.
    if (from.m_Type != to.m_Type)
        return;
    size_t size = 0;
    const uint8_t* read = ElementOf(from, source, size);
    uint8_t* written = ElementOf(to, destination, size);
    if (read != nullptr && written != nullptr)
        std::memcpy(written, read, size);
}
} // namespace

// Searches from the start, so the first of several entries with the same id is found. A null
// layout and an unknown id both give -1. Layouts made by the two creation functions have id 0 in
// each entry until someone sets them.
int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id)
{
    if (constant == nullptr)
        return -1;
    for (uint32_t i = 0; i < constant->m_ValueArray.m_Count; ++i)
        if (constant->m_ValueArray[i].m_ID == id)
            return static_cast<int32_t>(i);
    return -1;
}

namespace
{
// Makes the record and its entries as two blocks. An empty layout has only the record. If the
// entries cannot be allocated the record is given back, so a null result leaves nothing for the
// caller to free.
ValueArrayConstant* NewConstant(uint32_t count, BlobAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ValueArrayConstant), alignof(ValueArrayConstant));
    if (memory == nullptr)
        return nullptr;
    ValueArrayConstant* constant = new (memory) ValueArrayConstant();
    if (count == 0)
        return constant;
    void* entries = allocator.Allocate(sizeof(ValueConstant) * count, alignof(ValueConstant));
    if (entries == nullptr)
    {
        allocator.Deallocate(constant);
        return nullptr;
    }
    ValueConstant* values = static_cast<ValueConstant*>(entries);
    for (uint32_t i = 0; i < count; ++i)
        new (&values[i]) ValueConstant();
    constant->m_ValueArray.m_Count = count;
    constant->m_ValueArray.m_Data.Set(values);
    return constant;
}
} // namespace

// With a single type, an entry's place in the list is also its index in that type's array.
ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, BlobAllocator& allocator)
{
    ValueArrayConstant* constant = NewConstant(count, allocator);
    if (constant == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < count; ++i)
        constant->m_ValueArray[i] = ValueConstant{0, type, i};
    return constant;
}

ValueArrayConstant* CreateValueArrayConstantFromTypes(const uint32_t* types, uint32_t count, BlobAllocator& allocator)
{
    ValueArrayConstant* constant = NewConstant(count, allocator);
    if (constant == nullptr)
        return nullptr;
    KindCounts counts;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t* counter = counts.Of(types[i]);
        // Each kind is numbered from 0 in the order of the list, so the indices always fit the
        // counts CountKinds finds later. Float, position, float, trigger, bool get the indices 0,
        // 0, 1, 0, 1. Codes without storage get 0, which is never used to find an element.
        constant->m_ValueArray[i] = ValueConstant{0, types[i], counter != nullptr ? (*counter)++ : 0u};
    }
    return constant;
}

ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& constant, uint32_t count, BlobAllocator& allocator)
{
    // A count beyond the source is cut down to it. The entries are copied with their indices
    // unchanged, so a shorter copy has indices that fit its own counts only if the source numbered
    // each kind in list order. Floats numbered 1, 0 and cut to one entry would leave index 1 with
    // a single float.
    count = std::min(count, constant.m_ValueArray.m_Count);
    ValueArrayConstant* copy = NewConstant(count, allocator);
    if (copy != nullptr && count != 0)
        std::memcpy(copy->m_ValueArray.data(), constant.m_ValueArray.data(), sizeof(ValueConstant) * count);
    return copy;
}

void DestroyValueArrayConstant(ValueArrayConstant* constant, BlobAllocator& allocator)
{
    if (constant == nullptr)
        return;
    // The entries go first, because the pointer to them is in the record.
    allocator.Deallocate(constant->m_ValueArray.data());
    allocator.Deallocate(constant);
}

ValueArrayKindCounts CountValueArrayKinds(const ValueArrayConstant& constant)
{
    return CountKinds(constant);
}

uint64_t GetValueArrayBlockSize(const ValueArrayConstant& constant)
{
    return BlockSizeOf(CountKinds(constant));
}

ValueArray* CreateValueArray(const ValueArrayConstant& constant, BlobAllocator& allocator)
{
    return CreateValueArray(CountKinds(constant), allocator);
}

// Everything lies in one block with the record at its start, so the returned pointer is also the
// one to free, with a single BlobFree. The arrays start out neutral: zero positions, quaternions
// of 0, 0, 0, 1 and scales of 1. The order of the calls goes from the widest elements to the
// bools, so no padding is needed, which BlockSizeOf relies on.
ValueArray* CreateValueArray(const ValueArrayKindCounts& counts, BlobAllocator& allocator)
{
    const KindCounts c = counts;
    const size_t size = size_t(BlockSizeOf(c));
    void* block = allocator.Allocate(size, kValueArrayAlignment);
    if (block == nullptr)
        return nullptr;
    // The record and the four-lane arrays are multiples of 16 bytes, so they lie back to back.
    LinearBlobAllocator carver(block, size);
    ValueArray* values = new (carver.Allocate(sizeof(ValueArray), alignof(ValueArray))) ValueArray();
    Carve(values->m_Positions, c.positions, 16, carver, BlobFloat4{0.0f, 0.0f, 0.0f, 0.0f});
    Carve(values->m_Quaternions, c.quaternions, 16, carver, BlobFloat4{0.0f, 0.0f, 0.0f, 1.0f});
    Carve(values->m_Scales, c.scales, 16, carver, BlobFloat4{1.0f, 1.0f, 1.0f, 1.0f});
    Carve(values->m_Floats, c.floats, 4, carver, 0.0f);
    Carve(values->m_Ints, c.ints, 4, carver, int32_t(0));
    Carve(values->m_Bools, c.bools, 1, carver, uint8_t(0));
    return values;
}

// Room is made for the floats only, whatever else the layout names. The other arrays stay as the
// constructor leaves them, so the result suits the functions that work on floats and not lookups
// of other kinds.
ValueArray* CreateFloatValueArray(const ValueArrayConstant& constant, BlobAllocator& allocator)
{
    const uint32_t floats = CountKinds(constant).floats;
    const size_t size = sizeof(ValueArray) + 4 * size_t(floats);
    void* block = allocator.Allocate(size, kValueArrayAlignment);
    if (block == nullptr)
        return nullptr;
    LinearBlobAllocator carver(block, size);
    ValueArray* values = new (carver.Allocate(sizeof(ValueArray), alignof(ValueArray))) ValueArray();
    Carve(values->m_Floats, floats, 4, carver, 0.0f);
    return values;
}

// Frees records carved from one block. Layouts, masks and weights own a second block and need
// their own destroy functions.
void BlobFree(void* block, BlobAllocator& allocator)
{
    if (block != nullptr)
        allocator.Deallocate(block);
}

namespace
{
// A mask or weight record's five parts in the order they share one block: positions,
// quaternions, scales, floats, ints (the weight record lists ints before floats).
void MaskParts(ValueArrayMask& mask, BlobArray<uint8_t>* (&parts)[5])
{
    parts[0] = &mask.m_Positions;
    parts[1] = &mask.m_Quaternions;
    parts[2] = &mask.m_Scales;
    parts[3] = &mask.m_Floats;
    parts[4] = &mask.m_Ints;
}

// Must give the same order as MaskParts, because the creation code pairs these places with one
// shared list of counts.
void WeightParts(ValueArrayWeight& weight, BlobArray<float>* (&parts)[5])
{
    parts[0] = &weight.m_Positions;
    parts[1] = &weight.m_Quaternions;
    parts[2] = &weight.m_Scales;
    parts[3] = &weight.m_Floats;
    parts[4] = &weight.m_Ints;
}

// One allocation holds the record and a second the elements of all five parts, zeroed so that
// masks start clear and weights start at 0. Counts of 2, 1, 1, 3, 1 make 8 elements, with the
// parts starting at 0, 2, 3, 4 and 7. Without elements there is no second block. If the second
// allocation fails the record is freed and null is returned.
template<class Record, typename Element, class Parts>
Record* CreateFivePartRecord(const KindCounts& c, BlobAllocator& allocator, Parts parts)
{
    void* memory = allocator.Allocate(sizeof(Record), alignof(Record));
    if (memory == nullptr)
        return nullptr;
    Record* record = new (memory) Record();
    const uint32_t counts[5] = {c.positions, c.quaternions, c.scales, c.floats, c.ints};
    const size_t total = size_t(c.positions) + c.quaternions + c.scales + c.floats + c.ints;
    Element* elements = total != 0 ? static_cast<Element*>(allocator.Allocate(sizeof(Element) * total, alignof(Element)))
                                   : nullptr;
    if (total != 0 && elements == nullptr)
    {
        allocator.Deallocate(record);
        return nullptr;
    }
    if (total != 0)
        std::memset(elements, 0, sizeof(Element) * total);
    BlobArray<Element>* order[5];
    parts(*record, order);
    Element* cursor = elements;
    for (int k = 0; k < 5; ++k)
        Point(*order[k], counts[k], cursor);
    return record;
}

template<class Record, typename Element, class Parts>
void DestroyFivePartRecord(Record* record, BlobAllocator& allocator, Parts parts)
{
    if (record == nullptr)
        return;
    // The block starts at the first part, in block order, that has elements.
    BlobArray<Element>* order[5];
    parts(*record, order);
    for (BlobArray<Element>* part : order)
    {
        if (part->data() != nullptr)
        {
            // Only the first part that has elements points at the start of the block. Later ones
            // point into it, so freeing any of them too would hand the allocator an address it
            // never gave out.
            allocator.Deallocate(part->data());
            break;
        }
    }
    allocator.Deallocate(record);
}
} // namespace

ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, BlobAllocator& allocator)
{
    return CreateFivePartRecord<ValueArrayMask, uint8_t>(CountKinds(constant), allocator, MaskParts);
}

ValueArrayMask* CreateValueArrayMask(const ValueArrayKindCounts& counts, BlobAllocator& allocator)
{
    // The plain counts turn into KindCounts here; the bool count is ignored, as masks have no part
    // for it.
    return CreateFivePartRecord<ValueArrayMask, uint8_t>(counts, allocator, MaskParts);
}

void DestroyValueArrayMask(ValueArrayMask* mask, BlobAllocator& allocator)
{
    DestroyFivePartRecord<ValueArrayMask, uint8_t>(mask, allocator, MaskParts);
}

ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant& constant, BlobAllocator& allocator)
{
    return CreateFivePartRecord<ValueArrayWeight, float>(CountKinds(constant), allocator, WeightParts);
}

void DestroyValueArrayWeight(ValueArrayWeight* weight, BlobAllocator& allocator)
{
    DestroyFivePartRecord<ValueArrayWeight, float>(weight, allocator, WeightParts);
}

// Any byte may be given, but ValueArrayMaskInvert swaps set and clear only for masks filled with 0
// or 1.
void ValueArrayMaskFill(ValueArrayMask& mask, uint8_t value)
{
    ForEachMaskPart(mask, [&](BlobArray<uint8_t>& part) { FillPart(part, value); });
}

void ValueArrayMaskClear(ValueArrayMask& mask)
{
    ValueArrayMaskFill(mask, 0);
}

namespace
{
// Byte by byte over the destination's arrays, each with the source's array of the same kind. The
// blends combine masks several times per playable per frame: the count and the two element
// pointers are read once, as through the arrays every byte written would make the compiler read
// them again.
template<class Operation>
void CombineParts(const BlobArray<uint8_t>& from, BlobArray<uint8_t>& to, Operation operation)
{
    // The destination decides how many bytes are combined, so the source's part must be at least
    // as long.
    const uint32_t count = to.m_Count;
    if (count == 0)
        return;
    uint8_t* destination = to.data();
    const uint8_t* source = from.data();
    for (uint32_t i = 0; i < count; ++i)
        destination[i] = operation(destination[i], source[i]);
}

template<class Operation>
void CombineMasks(const ValueArrayMask& source, ValueArrayMask& destination, Operation operation)
{
    BlobArray<uint8_t>* from[5];
    BlobArray<uint8_t>* to[5];
    // The cast is needed because MaskParts gives out writable pointers; the source is only read.
    // Both lists have the same order, so equal places hold the same kind.
    MaskParts(const_cast<ValueArrayMask&>(source), from);
    MaskParts(destination, to);
    for (int k = 0; k < 5; ++k)
        CombineParts(*from[k], *to[k], operation);
}

constexpr auto kTakeSource = [](uint8_t, uint8_t from) { return from; };
// Without branches: each byte is either set or clear, so a branch per byte is mispredicted often.
constexpr auto kOr = [](uint8_t to, uint8_t from) { return uint8_t(uint8_t(to != 0) | (from & uint8_t(-int(to == 0)))); };
// The comparison becomes a mask of 0xFF or 0, so kAnd gives the source's byte where the
// destination is set and 0 elsewhere. kOr gives 1 where the destination is set and the source's
// byte elsewhere: 2 with 0 gives 1, and 0 with 1 gives 1. Neither turns a source byte such as 4
// into 1.
constexpr auto kAnd = [](uint8_t to, uint8_t from) { return uint8_t(from & uint8_t(-int(to != 0))); };
} // namespace

void ValueArrayMaskCopy(const ValueArrayMask& source, ValueArrayMask& destination)
{
    CombineMasks(source, destination, kTakeSource);
}

void ValueArrayMaskOr(const ValueArrayMask& source, ValueArrayMask& destination)
{
    CombineMasks(source, destination, kOr);
}

void ValueArrayMaskAnd(const ValueArrayMask& source, ValueArrayMask& destination)
{
    CombineMasks(source, destination, kAnd);
}

void ValueArrayMaskInvert(ValueArrayMask& mask)
{
    // Applies InvertPart to all five parts, so inverting twice gives back the first mask.
    ForEachMaskPart(mask, InvertPart);
}

void ValueArrayMaskFillFloats(ValueArrayMask& mask, uint8_t value)
{
    FillPart(mask.m_Floats, value);
}

void ValueArrayMaskClearFloats(ValueArrayMask& mask)
{
    FillPart(mask.m_Floats, 0);
}

void ValueArrayMaskCopyFloats(const ValueArrayMask& source, ValueArrayMask& destination)
{
    CombineParts(source.m_Floats, destination.m_Floats, kTakeSource);
}

void ValueArrayMaskOrFloats(const ValueArrayMask& source, ValueArrayMask& destination)
{
    CombineParts(source.m_Floats, destination.m_Floats, kOr);
}

void ValueArrayMaskAndFloats(const ValueArrayMask& source, ValueArrayMask& destination)
{
    CombineParts(source.m_Floats, destination.m_Floats, kAnd);
}

void ValueArrayMaskInvertFloats(ValueArrayMask& mask)
{
    InvertPart(mask.m_Floats);
}

void ValueArrayMaskClearTransform(int32_t position, int32_t quaternion, int32_t scale, ValueArrayMask& mask)
{
    ValueArrayMaskSetTransform(position, quaternion, scale, mask, 0);
}

void ValueArrayMaskCopyTransform(int32_t position, int32_t quaternion, int32_t scale, const ValueArrayMask& source,
    ValueArrayMask& destination)
{
    CopyTransformParts(position, quaternion, scale, source, destination);
}

// Sets at most one byte in each of three parts, and -1 leaves that part alone. Clearing a
// transform is this call with 0.
void ValueArrayMaskSetTransform(int32_t position, int32_t quaternion, int32_t scale, ValueArrayMask& mask, uint8_t value)
{
    if (position != -1)
        mask.m_Positions[position] = value;
    if (quaternion != -1)
        mask.m_Quaternions[quaternion] = value;
    if (scale != -1)
        mask.m_Scales[scale] = value;
}

void ValueArrayWeightFill(ValueArrayWeight& weight, float value)
{
    // Each part gets the same value, so the order in this list does not matter, unlike in
    // WeightParts.
    BlobArray<float>* parts[] = {&weight.m_Positions, &weight.m_Quaternions, &weight.m_Scales, &weight.m_Ints, &weight.m_Floats};
    for (BlobArray<float>* part : parts)
        for (float& w : *part)
            w = value;
}

// Copies all six kinds, bools included, each up to the shorter of the two arrays, so the layouts
// need not be equal in size.
void ValueArrayCopy(const ValueArray& source, ValueArray& destination)
{
    CopyFirst(source.m_Positions, destination.m_Positions);
    CopyFirst(source.m_Quaternions, destination.m_Quaternions);
    CopyFirst(source.m_Scales, destination.m_Scales);
    CopyFirst(source.m_Floats, destination.m_Floats);
    CopyFirst(source.m_Ints, destination.m_Ints);
    CopyFirst(source.m_Bools, destination.m_Bools);
}

void ValueArrayCopyFloats(const ValueArray& source, ValueArray& destination)
{
    CopyFirst(source.m_Floats, destination.m_Floats);
}

void ValueArrayCopyFloatsMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    CopyWhereSet(source.m_Floats, destination.m_Floats, mask.m_Floats);
}

// The destination's bools keep their values, as the mask has no part that could select them.
void ValueArrayCopyMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    CopyWhereSet(source.m_Positions, destination.m_Positions, mask.m_Positions);
    CopyWhereSet(source.m_Quaternions, destination.m_Quaternions, mask.m_Quaternions);
    CopyWhereSet(source.m_Scales, destination.m_Scales, mask.m_Scales);
    CopyWhereSet(source.m_Floats, destination.m_Floats, mask.m_Floats);
    CopyWhereSet(source.m_Ints, destination.m_Ints, mask.m_Ints);
}

void ValueArrayCopyTransform(int32_t position, int32_t quaternion, int32_t scale, const ValueArray& source,
    ValueArray& destination)
{
    CopyTransformParts(position, quaternion, scale, source, destination);
}

// The map has one place for each source entry, holding the destination entry it goes to or -1. A
// map of 2, -1 copies source entry 0 to destination entry 2 and skips entry 1. If two source
// entries name the same destination, the later one wins. Pairs of different types are skipped
// without a report.
void ValueArrayCopyBySourceMapping(const ValueArrayConstant& sourceConstant, const ValueArray& source,
    const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map)
{
    for (uint32_t i = 0; i < sourceConstant.m_ValueArray.m_Count; ++i)
        if (map[i] != -1)
            CopyEntry(sourceConstant.m_ValueArray[i], source, destinationConstant.m_ValueArray[map[i]], destination);
}

// Here the map has one place for each destination entry and holds source entries, so one source
// value can be copied to several destinations. Destination entries mapped to -1 keep their values.
void ValueArrayCopyByDestinationMapping(const ValueArrayConstant& sourceConstant, const ValueArray& source,
    const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map)
{
    for (uint32_t i = 0; i < destinationConstant.m_ValueArray.m_Count; ++i)
        if (map[i] != -1)
            CopyEntry(sourceConstant.m_ValueArray[map[i]], source, destinationConstant.m_ValueArray[i], destination);
}

bool ValidateValueArrayConstant(const ValueArrayConstant& constant, const char* name)
{
    // Has to come before CountKinds, which would read the entries through the null pointer. The
    // message has no single bad entry to name, so it shows place 0 and the count.
    if (constant.m_ValueArray.m_Count != 0 && constant.m_ValueArray.m_Data.IsNull())
    {
        const core::string message = FormatString("Animation data '%s' is invalid: m_ValueArray[0] = %u is out of range",
            name, constant.m_ValueArray.m_Count);
        ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, 0);
        return false;
    }
    KindCounts counts = CountKinds(constant);
    for (uint32_t i = 0; i < constant.m_ValueArray.m_Count; ++i)
    {
        const ValueConstant& entry = constant.m_ValueArray[i];
        const uint32_t* count = counts.Of(entry.m_Type);
        // Arrays are sized from these counts, so an index below its kind's count is sure to have
        // an element. Floats with indices 0, 1, 3 give a count of 3, and 3 is rejected. Two
        // entries sharing an index pass, and codes without storage are not checked. The first bad
        // entry ends the search, so at most one message is logged.
        if (count != nullptr && entry.m_Index >= *count)
        {
            const core::string message = FormatString("Animation data '%s' is invalid: m_ValueArray[%u] = %u is out of range",
                name, i, entry.m_Index);
            ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, 0);
            return false;
        }
    }
    return true;
}
