#pragma once
// The stored-form round trips that the object fuzz targets share: the fuzzer's bytes as an engine
// array, an object written by a write transfer, and an object read back by a binary read transfer
// or a type-checked read transfer that reports whether it accepted the bytes; and the layouts
// those reads are checked under.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/CacheIO/BlockCacheReader.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheWriter.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

inline dynamic_array<uint8_t> FuzzBytesToArray(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(size);
    if (size != 0)
        std::memcpy(bytes.data(), data, size);
    return bytes;
}

/// The object's stored bytes as the write kind writes them under the options.
template<class WriteKind = BinaryStreamWriteTransfer, class T>
std::vector<uint8_t> WriteFuzzRoot(T& object, const char* rootName, uint32_t options = 0)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter target(bytes);
    WriteKind transfer;
    transfer.Init(options, -2, 0).Init(target);
    transfer.TransferRoot(object, rootName);
    transfer.GetCache().Finish();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

/// Reads the object from the bytes; true when the reader accepted them (no corrupt count, nothing
/// read past the end).
template<class ReadKind = BinaryStreamReadTransfer, class T>
bool ReadFuzzRoot(T& object, const char* rootName, const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes = FuzzBytesToArray(data, size);
    MemoryCacheReader source(bytes);
    ReadKind transfer;
    BlockCacheReader& reader = transfer.Init(0, kMemTempAlloc);
    reader.Init(source, 0, bytes.size());
    transfer.TransferRoot(object, rootName);
    const bool accepted = !reader.IsOutOfRange();
    reader.End();
    return accepted;
}

/// Reads the object type-checked from the bytes under the stored tree (fields found under their
/// old names too, with `renames`); true when the reader accepted them. A read that ends with a
/// field still open breaks the reader's promise.
template<class T>
bool ReadTypeCheckedFuzzRoot(const TypeTree& tree, T& object, const char* rootName, const uint8_t* data, size_t size,
    uint32_t options, const FieldRenameRegistry* renames = nullptr)
{
    dynamic_array<uint8_t> bytes = FuzzBytesToArray(data, size);
    MemoryCacheReader source(bytes);
    TypeCheckedReadTransfer transfer;
    transfer.SetRenameRegistry(renames);
    BlockCacheReader& reader = transfer.Init(tree.Root(), 0, bytes.size(), options, kMemTempAlloc);
    reader.Init(source, 0, bytes.size());
    transfer.TransferRoot(object, rootName);
    QUELT_FUZZ_CHECK(transfer.GetCurrentStoredNode().IsNull(), "a read ends with a field still open");
    const bool accepted = !reader.IsOutOfRange();
    reader.End();
    return accepted;
}

/// A stored form's layout under the root name (a struct that writes what an older class version
/// stored); the caller owns the tree.
template<class Stored>
TypeTree* BuildFuzzStoredLayout(Stored stored, const char* rootName)
{
    TypeTree* tree = new TypeTree(kMemTempAlloc);
    TypeTreeBuildTransfer build;
    build.Init(tree, 0, &stored, int32_t(sizeof(stored)));
    build.TransferRoot(stored, rootName);
    return tree;
}

/// The class's current stored layout, from an object at its defaults; the caller owns the tree.
template<class T>
TypeTree* BuildFuzzClassLayout(const char* rootName)
{
    TypeTree* tree = new TypeTree(kMemTempAlloc);
    T* object = static_cast<T*>(CreateObjectOfType(T::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(object != nullptr, "an object to lay out could not be made");
    object->Reset();
    TypeTreeBuildTransfer build;
    build.Init(tree, 0, object, 256);
    build.TransferRoot(*object, rootName);
    DestroyObjectInstance(object);
    return tree;
}

/// Writes a seed file: the selector byte, then the bytes. A file that cannot be written whole
/// fails the run.
inline void WriteFuzzSeedFile(const std::string& folder, const char* name, uint8_t selector, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
    QUELT_FUZZ_CHECK(file != nullptr, "a seed file cannot be written");
    QUELT_FUZZ_CHECK(std::fwrite(&selector, 1, 1, file) == 1 && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(),
        "a seed was not written whole");
    std::fclose(file);
}
