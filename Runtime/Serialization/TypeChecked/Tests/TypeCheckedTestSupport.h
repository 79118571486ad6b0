#pragma once
// Test helpers of the type-checked read: the stored form of an object of one layout (its type
// tree and its binary bytes), read back into an object of another layout.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

/// An object as a file stores it: the tree of its class's layout and its binary bytes.
struct StoredObject
{
    TypeTree tree;
    std::vector<uint8_t> bytes;
};

/// The stored form of `object`; `swapped` writes the other byte order.
template<class T>
StoredObject StoreObject(T& object, bool swapped = false)
{
    StoredObject stored;
    TypeTreeBuildTransfer build;
    build.Init(&stored.tree, 0, &object, static_cast<int32_t>(sizeof(T)));
    build.TransferRoot(object, T::GetTypeString());
    if (swapped)
        stored.bytes = WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(object);
    else
        stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(object);
    return stored;
}

/// Stored bytes as a cache source, to bind type-checked transfers over the whole object.
class StoredSource
{
public:
    explicit StoredSource(const std::vector<uint8_t>& stored) : m_Bytes(kMemTempAlloc), m_Source(m_Bytes)
    {
        m_Bytes.resize_uninitialized(stored.size());
        if (!stored.empty())
            std::memcpy(m_Bytes.data(), stored.data(), stored.size());
    }
    StoredSource(const StoredSource&) = delete;
    StoredSource& operator=(const StoredSource&) = delete;

    /// Sets the transfer up on the stored tree and binds its reader to all of the bytes.
    BlockCacheReader& Bind(TypeCheckedReadTransfer& transfer, const TypeTree& tree, uint32_t options = 0)
    {
        BlockCacheReader& reader = transfer.Init(tree.Root(), 0, m_Bytes.size(), options, kMemDefault);
        reader.Init(m_Source, 0, m_Bytes.size());
        return reader;
    }

private:
    dynamic_array<uint8_t> m_Bytes;
    MemoryCacheReader m_Source;
};

/// Reads `object` type-checked from the stored tree and bytes, under the class name `className`.
template<class T>
StoredReadResult ReadTypeChecked(const TypeTree& tree, const std::vector<uint8_t>& stored, T& object,
    uint32_t options = 0, const FieldRenameRegistry* renames = nullptr, const char* className = T::GetTypeString())
{
    StoredSource source(stored);
    TypeCheckedReadTransfer transfer;
    BlockCacheReader& reader = source.Bind(transfer, tree, options);
    transfer.SetRenameRegistry(renames);
    transfer.TransferRoot(object, className);
    StoredReadResult result;
    result.outOfRange = reader.IsOutOfRange();
    result.endPosition = reader.End();
    return result;
}
