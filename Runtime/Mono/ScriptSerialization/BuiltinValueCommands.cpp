// The command functions of the builtin value rows (primitives, strings and the engine's value
// structs) under the binary reads (kinds 1 and 2), the binary write (3), the type-checked read (5),
// the type-tree build (6) and the reference remap (7): single fields, arrays and lists, fixed-size buffers. Each walks the
// row's layout (BuiltinValueLayouts.h) through the byte-level transfers (BuiltinValueStreams.h)
// and moves the values between the stream and the managed object, array or buffer.
//
// The functions are supplied to the tables from static initializers (BuiltinTypeTransferTable.h).
// A stored count that the object's bytes cannot hold leaves the field as it was.
#include <cstring>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinValueLayouts.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinValueStreams.h"
#include "Runtime/Mono/ScriptSerialization/ScriptTransferContext.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/SwapEndianBytes.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"

namespace
{
// The widest builtin value (Matrix4x4): where a value goes when its target has no instance.
constexpr size_t kLargestBuiltinValue = 64;

// The holder gets an array of exactly `count` elements unless its array already has that length.
void SizeHolderArray(ScriptCollectionHolder& holder, ScriptingClassPtr elementClass, int elementSize, int32_t count)
{
    if (holder.count == count && holder.array != nullptr)
        return;
    holder.array = NewScriptingArray(elementClass, elementSize, static_cast<uint32_t>(count));
    holder.count = holder.array != nullptr ? count : -1;
}

void CopyValuesIntoHolder(ScriptCollectionHolder& holder, const SerializationCommand& command, const BuiltinValueLayout& layout,
    const dynamic_array<uint8_t>& values, int32_t count)
{
    SizeHolderArray(holder, command.valueClass, layout.width, count);
    if (holder.array != nullptr && count > 0)
        std::memcpy(GetScriptingArrayElementPtr(holder.array, 0, layout.width), values.data(), size_t(count) * layout.width);
}

// The first elements of a fixed-size buffer that it can hold.
void CopyValuesIntoBuffer(const SerializationCommand& command, const ScriptTransferContext& context,
    const BuiltinValueLayout& layout, const dynamic_array<uint8_t>& values, int32_t count)
{
    void* buffer = GetScriptFieldAddress(context.target, command.fieldOffset);
    if (buffer == nullptr || count <= 0)
        return;
    const int bufferBytes = GetScriptingArrayElementSize(command.fieldClass);
    const uint32_t capacity = bufferBytes > 0 ? uint32_t(bufferBytes) / layout.width : 0;
    const uint32_t copied = uint32_t(count) < capacity ? uint32_t(count) : capacity;
    std::memcpy(buffer, values.data(), size_t(copied) * layout.width);
}

// --- The binary reads ----------------------------------------------------------------------------

// A value's bytes as one object of its width, so that a copy of it is a fixed-width move.
template<size_t kWidth>
struct ValueBytes
{
    uint8_t bytes[kWidth];
};

// A stored count checked against the bytes left for elements of at least `minimumBytes`, inline:
// every string and array of every object reads one.
template<class Transfer>
bool ReadCount(BlockCacheReader& reader, int32_t& count, size_t minimumBytes)
{
    reader.Read(count);
    if constexpr (Transfer::kSwapsBytes)
        SwapEndianBytes(count);
    return reader.CheckStoredCount(count, minimumBytes);
}

template<class Transfer, int kRow>
void ReadValueField(const SerializationCommand& command, ScriptTransferContext& context)
{
    constexpr const BuiltinValueLayout& layout = *GetBuiltinValueLayout(kRow);
    BlockCacheReader& reader = context.GetTransfer<Transfer>().GetCache();
    void* field = GetScriptFieldAddress(context.target, command.fieldOffset);
    // A plain value inside the pinned block: a bounds check, a copy of its width and its pad.
    if constexpr (IsReadAsOneRun(layout, Transfer::kSwapsBytes))
    {
        ValueBytes<layout.width> value;
        if (reader.TryReadInBlock(value))
        {
            if (field != nullptr)
                std::memcpy(field, &value, layout.width);
            if constexpr (layout.alignAfterSingle)
                reader.Align4();
            return;
        }
    }
    uint8_t scratch[kLargestBuiltinValue];
    ReadBuiltinField(reader, layout, field != nullptr ? field : scratch, Transfer::kSwapsBytes);
}

template<class Transfer, int kRow>
void ReadValueCollection(const SerializationCommand& command, ScriptTransferContext& context)
{
    constexpr const BuiltinValueLayout& layout = *GetBuiltinValueLayout(kRow);
    BlockCacheReader& reader = context.GetTransfer<Transfer>().GetCache();
    int32_t count = 0;
    if (!ReadCount<Transfer>(reader, count, layout.width))
        return;
    // The count is sound: the elements go straight into the array the field is to hold (the same
    // array when its length already matches).
    ScriptCollectionHolder& holder = *context.collection;
    SizeHolderArray(holder, command.valueClass, layout.width, count);
    if (holder.array != nullptr)
    {
        void* elements = GetScriptingArrayElementPtr(holder.array, 0, layout.width);
        // Plain elements lie in the stream as in the array: one copy and the pad after the run.
        if constexpr (IsReadAsOneRun(layout, Transfer::kSwapsBytes))
        {
            reader.ReadBytes(elements, size_t(count) * layout.width);
            reader.Align4();
        }
        else
        {
            ReadBuiltinValueRun(reader, layout, elements, count, Transfer::kSwapsBytes);
        }
        return;
    }
    dynamic_array<uint8_t> values(kMemTempAlloc);
    values.resize_uninitialized(size_t(count) * layout.width);
    ReadBuiltinValueRun(reader, layout, values.data(), count, Transfer::kSwapsBytes);
}

template<class Transfer, int kRow>
void ReadValueFixedBuffer(const SerializationCommand& command, ScriptTransferContext& context)
{
    const BuiltinValueLayout& layout = *GetBuiltinValueLayout(kRow);
    dynamic_array<uint8_t> values(kMemTempAlloc);
    int32_t count = 0;
    if (!ReadBuiltinValueArray(context.GetTransfer<Transfer>().GetCache(), layout, values, count, Transfer::kSwapsBytes))
        return;
    CopyValuesIntoBuffer(command, context, layout, values, count);
}

// The longest text made from its units without asking the runtime to convert it.
constexpr size_t kWidenedTextLength = 256;

// A managed string of stored text, up to its first zero byte as every stored text is. Short ASCII
// text is widened here: the runtime's conversion from UTF-8 costs more than the read of the object.
ScriptingStringPtr NewStoredTextString(const char* text, size_t length)
{
    uint16_t units[kWidenedTextLength + 1];
    if (length <= kWidenedTextLength && WidenStoredAsciiText(text, length, units))
        return ScriptingStringFromUTF16(units);
    const core::string copy(text, length, kMemTempAlloc);
    return ScriptingStringFromUTF8(copy.c_str());
}

// Whether a managed string already holds the stored text (up to its first zero byte).
//
// Keeping the string a field holds when the stored text is the same is deliberate: strings cannot
// change, so the field reads exactly as it would with a new string (only reference identity could
// tell, and no script can rely on a read making a new one), and a read of unchanged data then
// allocates nothing, which spares the collector.
bool StringHoldsStoredText(ScriptingStringPtr string, const char* text, size_t length)
{
    if (string == nullptr)
        return false;
    const size_t held = size_t(GetScriptingStringLength(string));
    // Shorter text matches only when the stored text ends at a zero byte right after it.
    if (held > length || (held < length && text[held] != 0))
        return false;
    const uint16_t* units = GetScriptingStringChars(string);
    // Differences are gathered over the whole text and tested once: four characters a step, the
    // stored bytes spread to 16-bit lanes and compared with the held units in one 64-bit word. Text
    // beyond ASCII is left to the runtime's conversion (bit 0x80 of a byte set); a zero byte inside
    // the held length ends the stored text early, so it differs too.
    uint64_t differs = 0;
    size_t i = 0;
    for (; i + 4 <= held; i += 4)
    {
        uint32_t bytes;
        std::memcpy(&bytes, text + i, sizeof(bytes));
        uint64_t heldUnits;
        std::memcpy(&heldUnits, units + i, sizeof(heldUnits));
        const uint64_t spread = uint64_t(bytes & 0xFFu) | (uint64_t(bytes & 0xFF00u) << 8) | (uint64_t(bytes & 0xFF0000u) << 16)
            | (uint64_t(bytes & 0xFF000000u) << 24);
        const uint32_t zeroBytes = (bytes - 0x01010101u) & ~bytes & 0x80808080u;
        differs |= (spread ^ heldUnits) | (bytes & 0x80808080u) | zeroBytes;
    }
    for (; i < held; ++i)
    {
        const uint32_t unit = static_cast<unsigned char>(text[i]);
        differs |= (uint32_t(units[i]) ^ unit) | (unit & 0x80u) | uint32_t(unit == 0);
    }
    return differs == 0;
}

// Stores the string of the stored text into a field unless the field holds that text already.
void StoreStoredTextString(void* field, const char* text, size_t length)
{
    if (StringHoldsStoredText(reinterpret_cast<ScriptingStringPtr>(LoadScriptReference(field)), text, length))
        return;
    StoreScriptReference(field, reinterpret_cast<ScriptingObjectPtr>(NewStoredTextString(text, length)));
}

template<class Transfer>
void ReadStringField(const SerializationCommand& command, ScriptTransferContext& context)
{
    BlockCacheReader& reader = context.GetTransfer<Transfer>().GetCache();
    int32_t length = 0;
    if (!ReadCount<Transfer>(reader, length, 1))
        return;
    void* field = GetScriptFieldAddress(context.target, command.fieldOffset);
    if (const uint8_t* bytes = reader.TryTakeInBlock(length))
    {
        if (field != nullptr)
            StoreStoredTextString(field, reinterpret_cast<const char*>(bytes), size_t(length));
    }
    else
    {
        core::string text(kMemTempAlloc);
        text.resize(size_t(length));
        reader.ReadBytes(text.data(), size_t(length));
        if (field != nullptr)
            StoreStoredTextString(field, text.c_str(), text.size());
    }
    reader.Align4();
}

template<class Transfer>
void ReadStringCollection(const SerializationCommand& command, ScriptTransferContext& context)
{
    BlockCacheReader& reader = context.GetTransfer<Transfer>().GetCache();
    int32_t count = 0;
    // Each string takes at least its 4-byte length.
    if (!ReadStoredCount(reader, count, 4, Transfer::kSwapsBytes))
        return;
    dynamic_array<core::string> texts(kMemTempAlloc);
    if (!texts.resize_initialized(size_t(count), core::string(kMemTempAlloc)))
        return;
    for (core::string& text : texts)
    {
        if (!ReadBuiltinString(reader, text, Transfer::kSwapsBytes))
            return;
    }
    reader.Align4();
    ScriptCollectionHolder& holder = *context.collection;
    SizeHolderArray(holder, command.valueClass, sizeof(void*), count);
    if (holder.array == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        SetScriptingArrayElementString(holder.array, i, NewStoredTextString(texts[size_t(i)].c_str(), texts[size_t(i)].size()));
}

// --- The binary write ----------------------------------------------------------------------------

template<int kRow>
void WriteValueField(const SerializationCommand& command, ScriptTransferContext& context)
{
    const BuiltinValueLayout& layout = *GetBuiltinValueLayout(kRow);
    const uint8_t zero[kLargestBuiltinValue] = {};
    const void* field = GetScriptFieldAddress(context.target, command.fieldOffset);
    WriteBuiltinField(context.GetTransfer<BinaryStreamWriteTransfer>().GetCache(), layout, field != nullptr ? field : zero);
}

template<int kRow>
void WriteValueCollection(const SerializationCommand& /*command*/, ScriptTransferContext& context)
{
    const BuiltinValueLayout& layout = *GetBuiltinValueLayout(kRow);
    const ScriptCollectionHolder& holder = *context.collection;
    const int32_t count = holder.array != nullptr && holder.count > 0 ? holder.count : 0;
    const void* elements = count > 0 ? GetScriptingArrayElementPtr(holder.array, 0, layout.width) : nullptr;
    BlockCacheWriter& writer = context.GetTransfer<BinaryStreamWriteTransfer>().GetCache();
    WriteBuiltinValueArray(writer, layout, elements, count);
}

template<int kRow>
void WriteValueFixedBuffer(const SerializationCommand& command, ScriptTransferContext& context)
{
    const BuiltinValueLayout& layout = *GetBuiltinValueLayout(kRow);
    const int bufferBytes = GetScriptingArrayElementSize(command.fieldClass);
    const void* buffer = GetScriptFieldAddress(context.target, command.fieldOffset);
    const int32_t count = buffer != nullptr && bufferBytes > 0 ? int32_t(uint32_t(bufferBytes) / layout.width) : 0;
    WriteBuiltinValueArray(context.GetTransfer<BinaryStreamWriteTransfer>().GetCache(), layout, buffer, count);
}

void WriteStringField(const SerializationCommand& command, ScriptTransferContext& context)
{
    const void* field = GetScriptFieldAddress(context.target, command.fieldOffset);
    const core::string text = ScriptingStringToUTF8(field != nullptr ? reinterpret_cast<ScriptingStringPtr>(LoadScriptReference(field)) : nullptr);
    WriteBuiltinString(context.GetTransfer<BinaryStreamWriteTransfer>().GetCache(), text.c_str(), text.size());
}

void WriteStringCollection(const SerializationCommand& /*command*/, ScriptTransferContext& context)
{
    const ScriptCollectionHolder& holder = *context.collection;
    const int32_t count = holder.array != nullptr && holder.count > 0 ? holder.count : 0;
    BlockCacheWriter& writer = context.GetTransfer<BinaryStreamWriteTransfer>().GetCache();
    writer.Write(count);
    for (int32_t i = 0; i < count; ++i)
    {
        const core::string text = ScriptingStringToUTF8(GetScriptingArrayElementString(holder.array, i));
        WriteBuiltinString(writer, text.c_str(), text.size());
    }
    writer.Align4();
}

// --- The type-checked read -----------------------------------------------------------------------

template<int kRow>
void ReadCheckedValueField(const SerializationCommand& command, ScriptTransferContext& context)
{
    const BuiltinValueLayout& layout = *GetBuiltinValueLayout(kRow);
    uint8_t scratch[kLargestBuiltinValue] = {};
    void* field = GetScriptFieldAddress(context.target, command.fieldOffset);
    ReadCheckedBuiltinField(context.GetTransfer<TypeCheckedReadTransfer>(), layout, command.fieldName,
        field != nullptr ? field : scratch);
}

template<int kRow>
void ReadCheckedValueCollection(const SerializationCommand& command, ScriptTransferContext& context)
{
    const BuiltinValueLayout& layout = *GetBuiltinValueLayout(kRow);
    dynamic_array<uint8_t> values(kMemTempAlloc);
    int32_t count = 0;
    if (!ReadCheckedBuiltinArray(context.GetTransfer<TypeCheckedReadTransfer>(), layout, command.fieldName, values, count))
        return;
    CopyValuesIntoHolder(*context.collection, command, layout, values, count);
}

template<int kRow>
void ReadCheckedValueFixedBuffer(const SerializationCommand& command, ScriptTransferContext& context)
{
    const BuiltinValueLayout& layout = *GetBuiltinValueLayout(kRow);
    dynamic_array<uint8_t> values(kMemTempAlloc);
    int32_t count = 0;
    ReadCheckedBuiltinArray(context.GetTransfer<TypeCheckedReadTransfer>(), layout, command.fieldName, values, count);
    CopyValuesIntoBuffer(command, context, layout, values, count);
}

void ReadCheckedStringField(const SerializationCommand& command, ScriptTransferContext& context)
{
    core::string text(kMemTempAlloc);
    if (!ReadCheckedString(context.GetTransfer<TypeCheckedReadTransfer>(), command.fieldName, text))
        return;
    if (void* field = GetScriptFieldAddress(context.target, command.fieldOffset))
        StoreScriptReference(field, reinterpret_cast<ScriptingObjectPtr>(ScriptingStringFromUTF8(text.c_str())));
}

void ReadCheckedStringCollection(const SerializationCommand& command, ScriptTransferContext& context)
{
    dynamic_array<core::string> texts(kMemTempAlloc);
    if (!ReadCheckedStringArray(context.GetTransfer<TypeCheckedReadTransfer>(), command.fieldName, texts))
        return;
    ScriptCollectionHolder& holder = *context.collection;
    const int32_t count = int32_t(texts.size());
    SizeHolderArray(holder, command.valueClass, sizeof(void*), count);
    if (holder.array == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        SetScriptingArrayElementString(holder.array, i, ScriptingStringFromUTF8(texts[size_t(i)].c_str()));
}

// --- The type-tree build ----------------------------------------------------------------------

// A leaf's node gets the byte size of its width.
void DescribeLeafSize(TypeTreeBuildTransfer& transfer, uint8_t width)
{
    switch (width)
    {
    case 1: { uint8_t leaf = 0; transfer.TransferBasicData(leaf); break; }
    case 2: { uint16_t leaf = 0; transfer.TransferBasicData(leaf); break; }
    case 8: { uint64_t leaf = 0; transfer.TransferBasicData(leaf); break; }
    default: { uint32_t leaf = 0; transfer.TransferBasicData(leaf); break; }
    }
}

// One value's node and its members' nodes, each recorded where it lies inside the value. The
// alignment after a single 1- or 2-byte field belongs to the field, not to the value.
void DescribeValue(TypeTreeBuildTransfer& transfer, const char* name, const BuiltinValueLayout& layout, const uint8_t* data,
    uint32_t metaFlags)
{
    transfer.BeginField(name, layout.typeName, data, metaFlags | layout.nodeFlags);
    if (layout.version != 0)
        transfer.SetVersion(layout.version);
    if (layout.leafWidth != 0)
        DescribeLeafSize(transfer, layout.leafWidth);
    for (uint8_t i = 0; i < layout.memberCount; ++i)
    {
        const BuiltinValueMember& member = layout.members[i];
        DescribeValue(transfer, member.name, *member.layout, data + member.offset, member.metaFlags);
    }
    if (layout.alignInside)
        transfer.Align();
    transfer.EndField();
}

template<int kRow>
void DescribeValueField(const SerializationCommand& command, ScriptTransferContext& context)
{
    constexpr const BuiltinValueLayout& layout = *GetBuiltinValueLayout(kRow);
    TypeTreeBuildTransfer& transfer = context.GetTransfer<TypeTreeBuildTransfer>();
    uint8_t local[kLargestBuiltinValue] = {};
    const void* field = GetScriptFieldAddress(context.target, command.fieldOffset);
    DescribeValue(transfer, command.fieldName, layout, field != nullptr ? static_cast<const uint8_t*>(field) : local,
        command.metaFlags);
    if constexpr (layout.alignAfterSingle)
        transfer.Align();
}

// Arrays, lists and fixed-size buffers: a "vector" whose "Array" holds one element as "data". The
// temporaries stand in for the data, which lies outside the object.
template<int kRow>
void DescribeValueCollection(const SerializationCommand& command, ScriptTransferContext& context)
{
    constexpr const BuiltinValueLayout& layout = *GetBuiltinValueLayout(kRow);
    TypeTreeBuildTransfer& transfer = context.GetTransfer<TypeTreeBuildTransfer>();
    int32_t localArray = 0;
    int32_t count = 0;
    uint8_t element[kLargestBuiltinValue] = {};
    transfer.BeginField(command.fieldName, "vector", &localArray, command.metaFlags);
    transfer.BeginArray("Array", "Array", &count, 0);
    DescribeValue(transfer, "data", layout, element, 0);
    transfer.EndArray();
    transfer.Align();
    transfer.EndField();
    if constexpr (layout.alignAfterSingle)
        transfer.Align();
}

void DescribeStringField(const SerializationCommand& command, ScriptTransferContext& context)
{
    core::string local;
    context.GetTransfer<TypeTreeBuildTransfer>().Transfer(local, command.fieldName, command.metaFlags);
}

void DescribeStringCollection(const SerializationCommand& command, ScriptTransferContext& context)
{
    TypeTreeBuildTransfer& transfer = context.GetTransfer<TypeTreeBuildTransfer>();
    int32_t localArray = 0;
    int32_t count = 0;
    core::string element;
    transfer.BeginField(command.fieldName, "vector", &localArray, command.metaFlags);
    transfer.BeginArray("Array", "Array", &count, 0);
    transfer.Transfer(element, "data");
    transfer.EndArray();
    transfer.Align();
    transfer.EndField();
}

// --- The reference remap: values hold no references, so there is nothing to visit ---------------

void VisitNoReferences(const SerializationCommand& /*command*/, ScriptTransferContext& /*context*/) {}

// --- Registration --------------------------------------------------------------------------------

constexpr bool IsPrimitiveRow(int row)
{
    switch (row)
    {
    case kRowInt32: case kRowBoolean: case kRowSingle: case kRowByte: case kRowInt16: case kRowInt64: case kRowChar:
    case kRowSByte: case kRowUInt16: case kRowUInt32: case kRowUInt64: case kRowDouble: return true;
    default: return false;
    }
}

template<int kRow>
void RegisterValueRow()
{
    constexpr bool kFixedBuffer = IsPrimitiveRow(kRow);
    const BuiltinTypeRow row = BuiltinTypeRow(kRow);
    SetBuiltinRowFunctions(kTransferKindBinaryRead, row,
        {&ReadValueField<BinaryStreamReadTransfer, kRow>, &ReadValueCollection<BinaryStreamReadTransfer, kRow>,
            kFixedBuffer ? &ReadValueFixedBuffer<BinaryStreamReadTransfer, kRow> : nullptr});
    SetBuiltinRowFunctions(kTransferKindSwappedBinaryRead, row,
        {&ReadValueField<SwappedBinaryStreamReadTransfer, kRow>, &ReadValueCollection<SwappedBinaryStreamReadTransfer, kRow>,
            kFixedBuffer ? &ReadValueFixedBuffer<SwappedBinaryStreamReadTransfer, kRow> : nullptr});
    SetBuiltinRowFunctions(kTransferKindBinaryWrite, row,
        {&WriteValueField<kRow>, &WriteValueCollection<kRow>, kFixedBuffer ? &WriteValueFixedBuffer<kRow> : nullptr});
    SetBuiltinRowFunctions(kTransferKindTypeCheckedRead, row,
        {&ReadCheckedValueField<kRow>, &ReadCheckedValueCollection<kRow>,
            kFixedBuffer ? &ReadCheckedValueFixedBuffer<kRow> : nullptr});
    SetBuiltinRowFunctions(kTransferKindTypeTreeBuild, row,
        {&DescribeValueField<kRow>, &DescribeValueCollection<kRow>, kFixedBuffer ? &DescribeValueCollection<kRow> : nullptr});
    SetBuiltinRowFunctions(kTransferKindReferenceRemap, row,
        {&VisitNoReferences, &VisitNoReferences, kFixedBuffer ? &VisitNoReferences : nullptr});
}

template<int... kRows>
void RegisterValueRows()
{
    (RegisterValueRow<kRows>(), ...);
}

struct BuiltinValueCommandRegistration
{
    BuiltinValueCommandRegistration()
    {
        // Booleans travel as bytes and chars as unsigned 16-bit values: the rows share the layouts'
        // procedures and differ only in the meta flags the table gives them.
        RegisterValueRows<kRowInt32, kRowBoolean, kRowSingle, kRowVector3, kRowVector3Int, kRowVector2, kRowVector2Int,
            kRowQuaternion, kRowColor, kRowBounds, kRowBoundsInt, kRowByte, kRowInt16, kRowInt64, kRowChar, kRowVector4,
            kRowRect, kRowRectInt, kRowMatrix4x4, kRowColor32, kRowLayerMask, kRowPropertyName, kRowSByte, kRowUInt16,
            kRowUInt32, kRowUInt64, kRowDouble>();
        SetBuiltinRowFunctions(kTransferKindBinaryRead, kRowString,
            {&ReadStringField<BinaryStreamReadTransfer>, &ReadStringCollection<BinaryStreamReadTransfer>, nullptr});
        SetBuiltinRowFunctions(kTransferKindSwappedBinaryRead, kRowString,
            {&ReadStringField<SwappedBinaryStreamReadTransfer>, &ReadStringCollection<SwappedBinaryStreamReadTransfer>, nullptr});
        SetBuiltinRowFunctions(kTransferKindBinaryWrite, kRowString, {&WriteStringField, &WriteStringCollection, nullptr});
        SetBuiltinRowFunctions(kTransferKindTypeCheckedRead, kRowString,
            {&ReadCheckedStringField, &ReadCheckedStringCollection, nullptr});
        SetBuiltinRowFunctions(kTransferKindTypeTreeBuild, kRowString, {&DescribeStringField, &DescribeStringCollection, nullptr});
        SetBuiltinRowFunctions(kTransferKindReferenceRemap, kRowString, {&VisitNoReferences, &VisitNoReferences, nullptr});
    }
};
const BuiltinValueCommandRegistration g_BuiltinValueCommandRegistration;
} // namespace
