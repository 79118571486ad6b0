// The byte-level reads and writes of builtin values (BuiltinValueStreams.h).
#include "Runtime/Mono/ScriptSerialization/BuiltinValueStreams.h"

#include <cstring>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinValueLayouts.h"
#include "Runtime/Serialization/CacheIO/BlockCacheReader.h"
#include "Runtime/Serialization/CacheIO/BlockCacheWriter.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/SwapEndianBytes.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"

namespace
{
// Reverses one leaf in place. Doing it twice restores the first bytes, which the type-checked read
// uses to undo a reversal.
void ReverseLeaf(uint8_t* leaf, uint8_t width)
{
    switch (width)
    {
    case 2: SwapEndianBytes(*reinterpret_cast<uint16_t*>(leaf)); break;
    case 4: SwapEndianBytes(*reinterpret_cast<uint32_t*>(leaf)); break;
    case 8: SwapEndianBytes(*reinterpret_cast<uint64_t*>(leaf)); break;
    // A width of 1 has nothing to reverse, and 0, the leaf width of a compound, leaves the bytes
    // alone as well.
    default: break;
    }
}

// Walks the layout depth first and takes the leaves from the stream in stored order, placing each
// at its offset in the managed value. Being the general path, it also handles layouts that cannot
// be copied as one run.
void ReadValueLeaves(BlockCacheReader& reader, const BuiltinValueLayout& layout, uint8_t* value, bool swap)
{
    if (layout.leafWidth != 0)
    {
        switch (layout.leafWidth)
        {
        case 1: reader.Read(*value); break;
        case 2: reader.Read(*reinterpret_cast<uint16_t*>(value)); break;
        case 4: reader.Read(*reinterpret_cast<uint32_t*>(value)); break;
        // Stands for width 8, the one leaf width left in the layout table.
        default: reader.Read(*reinterpret_cast<uint64_t*>(value)); break;
        }
        // The leaf is read first and reversed where it lies, so the value holds the stream's byte
        // order for a moment.
        if (swap)
            ReverseLeaf(value, layout.leafWidth);
        return;
    }
    // Stream order is member order, while the offset decides the place in memory: the second float
    // of a Matrix4x4 goes to byte 16.
    for (uint8_t i = 0; i < layout.memberCount; ++i)
    {
        const BuiltinValueMember& member = layout.members[i];
        // A layout that is never swapped switches the reversal off for everything beneath it,
        // since the leaf layout itself does not know it is part of a packed colour.
        ReadValueLeaves(reader, *member.layout, value + member.offset, swap && !layout.neverSwap);
    }
    // Belongs to the value and not to the field, so in an array it is applied after each element.
    if (layout.alignInside)
        reader.Align4();
}

// Mirror of ReadValueLeaves and must visit the leaves in the same order. It takes no swap
// argument: leaves are written with the bytes they have in memory.
void WriteValueLeaves(BlockCacheWriter& writer, const BuiltinValueLayout& layout, const uint8_t* value)
{
    if (layout.leafWidth != 0)
    {
        writer.WriteBytes(value, layout.leafWidth);
        return;
    }
    for (uint8_t i = 0; i < layout.memberCount; ++i)
        WriteValueLeaves(writer, *layout.members[i].layout, value + layout.members[i].offset);
    if (layout.alignInside)
        writer.Align4();
}

// One primitive leaf under the type-checked read: strictly by type name, else its converter.
void ReadCheckedLeaf(TypeCheckedReadTransfer& transfer, const BuiltinValueLayout& layout, const char* name, uint8_t* value)
{
    TypeConverter converter = nullptr;
    // Three outcomes follow: absent returns at once and leaves the value as it was; a positive
    // result reads the leaf's bytes directly; anything else uses the converter, if one was
    // supplied.
    const int found = transfer.BeginField(name, layout.typeName, &converter, false);
    if (found == kTypeCheckedFieldAbsent)
        return;
    if (found > 0)
        transfer.ReadFieldValue(value, layout.leafWidth);
    else if (converter != nullptr)
        converter(value, transfer);
    // Closes a field that was begun, also when neither branch read it. The absent case returned
    // earlier and has nothing to close.
    transfer.EndField();
}

constexpr uint32_t kLayerMaskVersion1Sign = 0x20;
constexpr uint32_t kLayerMaskVersion1High = 0xFFFF0000u;

// Reads a named value by recursion: primitives go to ReadCheckedLeaf, compounds open their node
// and look up each member by name. Members that are absent keep what the value already held, so
// callers decide the defaults by what they put there first.
void ReadCheckedValue(TypeCheckedReadTransfer& transfer, const BuiltinValueLayout& layout, const char* name, uint8_t* value)
{
    if (layout.leafWidth != 0)
    {
        ReadCheckedLeaf(transfer, layout, name, value);
        return;
    }
    // Compounds are entered whatever their stored type; their members decide.
    if (transfer.BeginField(name, layout.typeName, nullptr, true) == kTypeCheckedFieldAbsent)
        return;
    // Set inside the opened field and before its members. Layouts with version 0 declare none.
    if (layout.version != 0)
        transfer.SetVersion(layout.version);
    const bool swapped = transfer.HasOption(kTransferSwapByteOrder);
    bool readLastMember = false;
    for (uint8_t i = 0; i < layout.memberCount; ++i)
    {
        const BuiltinValueMember& member = layout.members[i];
        ReadCheckedValue(transfer, *member.layout, member.name, value + member.offset);
        // Asked straight after the member's read, because the next field would replace the answer.
        // After the loop it speaks for the last member only, which is enough for LayerMask with
        // its single member.
        readLastMember = transfer.DidReadLastField();
        // A packed colour keeps its bytes in stored order: undo the read's reversal.
        if (layout.neverSwap && swapped && readLastMember)
            ReverseLeaf(value + member.offset, member.layout->leafWidth);
    }
    // Masks of the first version kept 16 bits and a sign bit at 0x20 that stood for all the rest;
    // a mask whose bits were not stored keeps the value it held.
    if (layout.row == kRowLayerMask && readLastMember && transfer.IsVersion(1))
    {
        // Example: stored bits 0x21 have 0x20 set and become 0xFFFF0021, while 0x01 stays as it
        // is. The copy through a local avoids reading the byte buffer through a uint32_t pointer.
        uint32_t bits;
        std::memcpy(&bits, value, 4);
        if ((bits & kLayerMaskVersion1Sign) != 0)
            bits |= kLayerMaskVersion1High;
        std::memcpy(value, &bits, 4);
    }
    transfer.EndField();
}
} // namespace

// Widens text to UTF-16 units and ends it with a zero. The buffer needs room for length + 1 units.
// A false result means a byte of 0x80 or above was met; the units before it have been written, but
// no terminator, so the buffer must not be used as a string.
bool WidenStoredAsciiText(const char* text, size_t length, uint16_t* units)
{
    size_t i = 0;
    for (; i < length && static_cast<unsigned char>(text[i]) < 0x80; ++i)
    {
        // The cast to unsigned matters where char is signed: a byte such as 0xC3 would otherwise
        // be negative and pass as below 0x80. A zero byte ends the text early, its unit already
        // serving as the terminator.
        units[i] = static_cast<unsigned char>(text[i]);
        if (units[i] == 0)
            return true;
    }
    // The loop stopped at the end or at a byte beyond ASCII, whose unit was never written: the
    // stored byte, not the unit, tells which.
    if (i < length)
        return false;
    units[i] = 0;
    return true;
}

// Reads an element count and has it checked before anyone allocates by it. On false the count
// still holds the rejected number, so callers must reset it or not use it.
bool ReadStoredCount(BlockCacheReader& reader, int32_t& count, size_t minimumBytes, bool swap)
{
    reader.Read(count);
    // Has to come before the check: a count of 1 in the other byte order would be judged as
    // 0x01000000.
    if (swap)
        SwapEndianBytes(count);
    return reader.CheckStoredCount(count, minimumBytes);
}

// Adds no padding after a primitive, unlike ReadBuiltinField.
void ReadBuiltinValue(BlockCacheReader& reader, const BuiltinValueLayout& layout, void* value, bool swap)
{
    // A plain value lies in the stream as in memory: one copy.
    if (IsReadAsOneRun(layout, swap))
        reader.ReadBytes(value, layout.width);
    else
        ReadValueLeaves(reader, layout, static_cast<uint8_t*>(value), swap);
}

// A field on its own is padded by its type: a Byte takes 1 byte and the stream then moves on to
// the next multiple of 4.
void ReadBuiltinField(BlockCacheReader& reader, const BuiltinValueLayout& layout, void* field, bool swap)
{
    ReadBuiltinValue(reader, layout, field, swap);
    if (layout.alignAfterSingle)
        reader.Align4();
}

// Elements are packed, with the align once at the end: three Int16 take 6 bytes and then 2 of
// padding. The count must not be negative, as it is converted to size_t; ReadBuiltinValueArray
// passes one that has been checked.
void ReadBuiltinValueRun(BlockCacheReader& reader, const BuiltinValueLayout& layout, void* elements, int32_t count, bool swap)
{
    uint8_t* bytes = static_cast<uint8_t*>(elements);
    // Widened before multiplying, so the product is not computed in 32 bits.
    const size_t size = static_cast<size_t>(count) * layout.width;
    if (IsReadAsOneRun(layout, swap))
    {
        reader.ReadBytes(bytes, size);
    }
    else
    {
        // Stops at the first sign that the stream has run out, so a large count does not keep
        // looping over nothing.
        for (int32_t i = 0; i < count && !reader.IsOutOfRange(); ++i)
            ReadValueLeaves(reader, layout, bytes + static_cast<size_t>(i) * layout.width, swap);
        // Clears the whole run, the elements read before the end included, so the caller gets no
        // mix of read and uninitialised elements.
        if (reader.IsOutOfRange())
            std::memset(bytes, 0, size);
    }
    reader.Align4();
}

// Returns false with a count of 0 when the count is refused or the memory cannot be had. True
// means the array was sized; a stream that ends during the element-by-element read still returns
// true, with zeroed elements.
bool ReadBuiltinValueArray(BlockCacheReader& reader, const BuiltinValueLayout& layout, dynamic_array<uint8_t>& values,
    int32_t& count, bool swap)
{
    values.clear();
    if (!ReadStoredCount(reader, count, layout.width, swap))
    {
        count = 0;
        return false;
    }
    const size_t bytes = static_cast<size_t>(count) * layout.width;
    // The bytes are left uninitialised here because the run read below is what fills them.
    if (!values.resize_uninitialized(bytes))
    {
        count = 0;
        return false;
    }
    ReadBuiltinValueRun(reader, layout, values.data(), count, swap);
    return true;
}

// A string is its byte length, the bytes without a terminator, then padding: five characters take
// 4 + 5 + 3 = 12 bytes from an aligned position. A refused length leaves the text empty.
bool ReadBuiltinString(BlockCacheReader& reader, core::string& text, bool swap)
{
    int32_t length = 0;
    if (!ReadStoredCount(reader, length, 1, swap))
    {
        text.clear();
        return false;
    }
    text.resize(static_cast<size_t>(length));
    reader.ReadBytes(text.data(), static_cast<size_t>(length));
    reader.Align4();
    return true;
}

void WriteBuiltinValue(BlockCacheWriter& writer, const BuiltinValueLayout& layout, const void* value)
{
    WriteValueLeaves(writer, layout, static_cast<const uint8_t*>(value));
}

// Must pad exactly as ReadBuiltinField does, or each later field would be read from the wrong
// place.
void WriteBuiltinField(BlockCacheWriter& writer, const BuiltinValueLayout& layout, const void* field)
{
    WriteValueLeaves(writer, layout, static_cast<const uint8_t*>(field));
    if (layout.alignAfterSingle)
        writer.Align4();
}

// Counterpart of ReadBuiltinValueArray: count, packed elements, one align. Two Vector3 take 4 + 24
// bytes.
void WriteBuiltinValueArray(BlockCacheWriter& writer, const BuiltinValueLayout& layout, const void* elements, int32_t count)
{
    writer.Write(count);
    const uint8_t* bytes = static_cast<const uint8_t*>(elements);
    // Plainness alone decides here, as there is no byte order to consider. Either branch yields
    // the same stored order; the single copy merely saves the walk.
    if (layout.plain)
    {
        writer.WriteBytes(bytes, static_cast<size_t>(count) * layout.width);
    }
    else
    {
        for (int32_t i = 0; i < count; ++i)
            WriteValueLeaves(writer, layout, bytes + static_cast<size_t>(i) * layout.width);
    }
    writer.Align4();
}

// Stores the text up to its first zero byte, so "ab", a zero and "cd" with length 5 is written as
// length 2. The length must be settled before it is written, since it precedes the bytes.
void WriteBuiltinString(BlockCacheWriter& writer, const char* text, size_t length)
{
    const void* zero = length != 0 ? std::memchr(text, 0, length) : nullptr;
    if (zero != nullptr)
        length = static_cast<size_t>(static_cast<const char*>(zero) - text);
    writer.Write(static_cast<int32_t>(length));
    writer.WriteBytes(text, length);
    writer.Align4();
}

// For a compound the answer concerns the compound's own field, the last one closed, and not its
// separate members.
bool ReadCheckedBuiltinField(TypeCheckedReadTransfer& transfer, const BuiltinValueLayout& layout, const char* name, void* field)
{
    ReadCheckedValue(transfer, layout, name, static_cast<uint8_t*>(field));
    return transfer.DidReadLastField();
}

namespace
{
// A primitive array through the transfer's own container read: elements stored at the class's own
// width are one run, others go element by element with their converter; unread ones are zero.
template<class T>
void ReadCheckedPrimitiveArray(TypeCheckedReadTransfer& transfer, dynamic_array<uint8_t>& values, int32_t& count)
{
    // The transfer needs a container of the real element type to match and convert elements,
    // whereas the caller holds raw bytes; hence the temporary array and the copy.
    dynamic_array<T> elements(kMemTempAlloc);
    transfer.TransferSTLStyleArray(elements);
    // If this fails the count is left as it was, which is the 0 set by ReadCheckedBuiltinArray.
    if (!values.resize_uninitialized(elements.size() * sizeof(T)))
        return;
    // An empty container may have no buffer, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (!elements.empty())
        std::memcpy(values.data(), elements.data(), values.size());
    count = static_cast<int32_t>(elements.size());
}

// False for the rows that are no primitive: their values walk the layout.
bool ReadCheckedPrimitiveArrayOfRow(TypeCheckedReadTransfer& transfer, int row, dynamic_array<uint8_t>& values, int32_t& count)
{
    switch (row)
    {
    case kRowInt32: ReadCheckedPrimitiveArray<int32_t>(transfer, values, count); return true;
    // Booleans are stored as bytes: read as bytes, they are one run too.
    case kRowBoolean: case kRowByte: ReadCheckedPrimitiveArray<uint8_t>(transfer, values, count); return true;
    case kRowSingle: ReadCheckedPrimitiveArray<float>(transfer, values, count); return true;
    case kRowInt16: ReadCheckedPrimitiveArray<int16_t>(transfer, values, count); return true;
    case kRowInt64: ReadCheckedPrimitiveArray<int64_t>(transfer, values, count); return true;
    // Both are unsigned 2-byte elements with the same stored type name, so one instantiation
    // serves.
    case kRowChar: case kRowUInt16: ReadCheckedPrimitiveArray<uint16_t>(transfer, values, count); return true;
    case kRowSByte: ReadCheckedPrimitiveArray<int8_t>(transfer, values, count); return true;
    case kRowUInt32: ReadCheckedPrimitiveArray<uint32_t>(transfer, values, count); return true;
    case kRowUInt64: ReadCheckedPrimitiveArray<uint64_t>(transfer, values, count); return true;
    case kRowDouble: ReadCheckedPrimitiveArray<double>(transfer, values, count); return true;
    // Nothing has been taken from the transfer at this point, so the caller can still open the
    // array itself.
    default: return false;
    }
}
} // namespace

// Primitives use the transfer's container read; other rows open the array node here and read each
// element as a field named "data". True means the field was present, even if its count was refused
// and the array came back empty.
bool ReadCheckedBuiltinArray(TypeCheckedReadTransfer& transfer, const BuiltinValueLayout& layout, const char* name,
    dynamic_array<uint8_t>& values, int32_t& count)
{
    values.clear();
    count = 0;
    if (transfer.BeginField(name, "vector", nullptr, true) == kTypeCheckedFieldAbsent)
        return false;
    if (ReadCheckedPrimitiveArrayOfRow(transfer, layout.row, values, count))
    {
        transfer.EndField();
        return true;
    }
    // Compounds (Color32, LayerMask, Matrix4x4 ...) walk their layout per element.
    int32_t stored = 0;
    bool countValid = true;
    if (transfer.BeginArray("Array", "Array", stored, &countValid))
    {
        // BeginArray has checked the count against the object's bytes left.
        if (countValid && stored > 0 && values.resize_uninitialized(static_cast<size_t>(stored) * layout.width))
        {
            // ReadCheckedValue leaves absent members untouched, so without this they would show
            // uninitialised memory. It also covers the elements not reached when the cache runs
            // out and the loop stops early.
            std::memset(values.data(), 0, values.size());
            count = stored;
            for (int32_t i = 0; i < count && !transfer.GetCache().IsOutOfRange(); ++i)
                ReadCheckedValue(transfer, layout, "data", values.data() + static_cast<size_t>(i) * layout.width);
        }
        // Pairs with a successful BeginArray, so it runs also when the count was invalid or the
        // memory could not be had.
        transfer.EndArray();
    }
    transfer.EndField();
    return true;
}

// The text is cleared first, so anything it held before the call is gone even when the field turns
// out to be absent.
bool ReadCheckedString(TypeCheckedReadTransfer& transfer, const char* name, core::string& text)
{
    text.clear();
    transfer.Transfer(text, name);
    return transfer.DidReadLastField();
}

// The result tells only whether the field exists; an existing but empty array gives true and no
// texts.
bool ReadCheckedStringArray(TypeCheckedReadTransfer& transfer, const char* name, dynamic_array<core::string>& texts)
{
    texts.clear();
    if (transfer.BeginField(name, "vector", nullptr, true) == kTypeCheckedFieldAbsent)
        return false;
    transfer.TransferSTLStyleArray(texts);
    transfer.EndField();
    return true;
}
