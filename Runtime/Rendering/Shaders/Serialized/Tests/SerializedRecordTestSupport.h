#pragma once
// Test helpers of the stored shader records: a record stored on its own, its type tree, and a
// type-checked read of stored bytes laid out as a tree says.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Rendering/Shaders/Serialized/SerializedProgram.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

/// A sub-program as the root of a stored object, so that the test helpers can run it.
struct StoredSubProgramRoot
{
    SerializedSubProgram subProgram;

    static const char* GetTypeString() { return "SerializedSubProgram"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferSerializedSubProgram(transfer, subProgram);
    }
};

/// The type tree of `object`'s field list under "Base" of `rootName`.
template<class T>
void BuildRecordTree(T& object, TypeTree& tree, const char* rootName)
{
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &object, int32_t(sizeof(T)));
    build.TransferRoot(object, rootName);
}

/// Reads `object` type-checked from `stored`, laid out as `tree` says; true when nothing was corrupt.
template<class T>
bool ReadRecordTypeChecked(const TypeTree& tree, const std::vector<uint8_t>& stored, T& object, const char* rootName,
    uint32_t options = 0)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(stored.size());
    if (!stored.empty())
        std::memcpy(bytes.data(), stored.data(), stored.size());
    MemoryCacheReader source(bytes);
    TypeCheckedReadTransfer transfer;
    BlockCacheReader& reader = transfer.Init(tree.Root(), 0, bytes.size(), options, kMemDefault);
    reader.Init(source, 0, bytes.size());
    transfer.TransferRoot(object, rootName);
    const bool corrupt = reader.IsOutOfRange();
    reader.End();
    return !corrupt;
}
