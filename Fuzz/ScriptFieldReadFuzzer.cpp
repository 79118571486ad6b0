// The reader under the script field transfers: builtin values (primitives, strings, the engine's
// value structs) read from arbitrary bytes as single fields, arrays and strings, natively and
// byte-swapped, and by the type-checked read under a stored tree of the value's layout. Stored
// counts never size more than the object's bytes could hold, a refused count sizes nothing, a
// read never leaves the object (the sanitizers watch), and what was read without error writes
// back to the bytes it came from. The managed runtime is not started here: the managed side of a
// read only copies what this layer produced into managed objects.
#include <cstdint>
#include <cstring>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinValueLayouts.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinValueStreams.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheWriter.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/BuiltinTypeConverters.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"

namespace
{
enum class FuzzRead : uint8_t
{
    kField,
    kArray,
    kString,
    kCount,
};

// One binary read over `stored`; the natively read values must write back to the bytes consumed.
void FuzzBinaryRead(const BuiltinValueLayout& layout, FuzzRead read, bool swap, const std::vector<uint8_t>& stored)
{
    dynamic_array<uint8_t> bytes = FuzzBytesToArray(stored.data(), stored.size());
    MemoryCacheReader source(bytes);
    BlockCacheReader reader;
    reader.Init(source, 0, bytes.size());
    std::vector<uint8_t> rewritten;
    bool sound = false;
    switch (read)
    {
    case FuzzRead::kField:
    {
        std::vector<uint8_t> value(layout.width, 0);
        ReadBuiltinField(reader, layout, value.data(), swap);
        sound = !reader.IsOutOfRange();
        rewritten = WrittenBlockBytes([&](BlockCacheWriter& w) { WriteBuiltinField(w, layout, value.data()); });
        break;
    }
    case FuzzRead::kArray:
    {
        dynamic_array<uint8_t> values(kMemTempAlloc);
        int32_t count = -1;
        const bool accepted = ReadBuiltinValueArray(reader, layout, values, count, swap);
        QUELT_FUZZ_CHECK(count >= 0, "a negative element count came out of an array read");
        QUELT_FUZZ_CHECK(size_t(count) * layout.width <= bytes.size(), "an array holds more elements than the bytes");
        QUELT_FUZZ_CHECK(values.size() == size_t(count) * layout.width, "an array's values differ from its count");
        QUELT_FUZZ_CHECK(accepted || values.empty(), "a refused count sized an array");
        sound = accepted && !reader.IsOutOfRange();
        rewritten = WrittenBlockBytes([&](BlockCacheWriter& w) { WriteBuiltinValueArray(w, layout, values.data(), count); });
        break;
    }
    default:
    {
        core::string text(kMemTempAlloc);
        const bool accepted = ReadBuiltinString(reader, text, swap);
        QUELT_FUZZ_CHECK(text.size() <= bytes.size(), "a string longer than the bytes");
        QUELT_FUZZ_CHECK(accepted || text.empty(), "a refused length sized a string");
        // A stored zero byte ends the written text: only texts without one write back whole.
        sound = accepted && !reader.IsOutOfRange() && std::memchr(text.c_str(), 0, text.size()) == nullptr;
        rewritten = WrittenBlockBytes([&](BlockCacheWriter& w) { WriteBuiltinString(w, text.c_str(), text.size()); });
        break;
    }
    }
    const uint64_t end = reader.End();
    QUELT_FUZZ_CHECK(reader.IsOutOfRange() || end <= bytes.size(), "a read passed the object's end");
    // The pads are written as zeros and a swapped read is written natively: compare the rest.
    // A pad after the last value may reach past the bytes without a read there: compare what lies in them.
    if (!sound || swap || reader.IsOutOfRange() || rewritten.size() > end)
        return;
    for (size_t i = 0; i < rewritten.size() && i < stored.size(); ++i)
    {
        if (rewritten[i] != stored[i] && rewritten[i] != 0)
            QUELT_FUZZ_CHECK(false, "a value read without error wrote back other bytes");
    }
}

TypeTreeIterator AddFuzzNode(TypeTree& tree, TypeTreeIterator parent, const char* type, const char* name, int32_t byteSize,
    uint32_t metaFlags = 0, uint8_t isArray = 0, int16_t version = 1)
{
    const TypeTreeIterator node = tree.AddChildNode(parent);
    tree.SetTypeName(node, type);
    tree.SetFieldName(node, name);
    TypeTreeNode& data = tree.GetNode(node);
    data.m_ByteSize = byteSize;
    data.m_MetaFlag = metaFlags;
    data.m_IsArray = isArray;
    data.m_Version = version;
    return node;
}

// A stored tree of one field of the layout, with its members.
void AddLayoutNodes(TypeTree& tree, TypeTreeIterator parent, const BuiltinValueLayout& layout, const char* name)
{
    const TypeTreeIterator node = AddFuzzNode(tree, parent, layout.typeName, name, layout.width,
        layout.alignAfterSingle || layout.alignInside ? 0x4000 : 0, 0, layout.version != 0 ? layout.version : 1);
    for (uint8_t i = 0; i < layout.memberCount; ++i)
        AddLayoutNodes(tree, node, *layout.members[i].layout, layout.members[i].name);
}

void FuzzTypeCheckedRead(const BuiltinValueLayout& layout, bool asArray, bool swap, const std::vector<uint8_t>& stored)
{
    TypeTree tree;
    const TypeTreeIterator root = tree.Root();
    tree.SetTypeName(root, "Script");
    tree.SetFieldName(root, "Base");
    tree.GetNode(root).m_ByteSize = -1;
    if (asArray)
    {
        const TypeTreeIterator vector = AddFuzzNode(tree, root, "vector", "m_Values", -1);
        const TypeTreeIterator array = AddFuzzNode(tree, vector, "Array", "Array", -1, 0x4000, 1);
        AddFuzzNode(tree, array, "int", "size", 4);
        AddLayoutNodes(tree, array, layout, "data");
    }
    else
    {
        AddLayoutNodes(tree, root, layout, "m_Value");
    }

    dynamic_array<uint8_t> bytes = FuzzBytesToArray(stored.data(), stored.size());
    MemoryCacheReader source(bytes);
    TypeCheckedReadTransfer transfer;
    BlockCacheReader& reader = transfer.Init(tree.Root(), 0, bytes.size(), swap ? kTransferSwapByteOrder : 0, kMemTempAlloc);
    reader.Init(source, 0, bytes.size());
    if (transfer.BeginField("Base", "Script", nullptr, true) != kTypeCheckedFieldAbsent)
    {
        if (asArray)
        {
            dynamic_array<uint8_t> values(kMemTempAlloc);
            int32_t count = -1;
            ReadCheckedBuiltinArray(transfer, layout, "m_Values", values, count);
            // Every stored element takes at least one byte.
            QUELT_FUZZ_CHECK(count >= 0 && size_t(count) <= bytes.size(), "a type-checked array holds more elements than the bytes");
            QUELT_FUZZ_CHECK(values.size() == size_t(count) * layout.width, "a type-checked array's values differ from its count");
        }
        else
        {
            std::vector<uint8_t> value(layout.width, 0);
            ReadCheckedBuiltinField(transfer, layout, "m_Value", value.data());
        }
        transfer.EndField();
    }
    reader.End();
    transfer.Destroy();
}

const bool g_ConvertersRegistered = [] {
    RegisterBuiltinTypeConverters();
    return true;
}();
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)g_ConvertersRegistered;
    FuzzedDataProvider provider(data, size);
    // The layouts in table order; the first byte picks one.
    std::vector<const BuiltinValueLayout*> layouts;
    for (int row = kRowInt32; row <= kBuiltinTypeRowCount; ++row)
    {
        if (const BuiltinValueLayout* layout = GetBuiltinValueLayout(row))
            layouts.push_back(layout);
    }
    const BuiltinValueLayout& layout = *layouts[provider.ConsumeIntegralInRange<size_t>(0, layouts.size() - 1)];
    const FuzzRead read = FuzzRead(provider.ConsumeIntegralInRange<uint8_t>(0, uint8_t(FuzzRead::kCount) - 1));
    const bool swap = provider.ConsumeBool();
    const bool typeChecked = provider.ConsumeBool();
    const std::vector<uint8_t> stored = provider.ConsumeRemainingBytes<uint8_t>();
    if (typeChecked)
        FuzzTypeCheckedRead(layout, read == FuzzRead::kArray, swap, stored);
    else
        FuzzBinaryRead(layout, read, swap, stored);
    return 0;
}
