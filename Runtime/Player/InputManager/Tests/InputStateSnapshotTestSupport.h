#pragma once
// Writing and reading the input manager's state snapshot over memory, for its tests and its fuzz
// target.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Serialization/CacheIO/BlockCacheReader.h"
#include "Runtime/Serialization/CacheIO/BlockCacheWriter.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheWriter.h"

/// The snapshot the manager writes.
inline std::vector<uint8_t> WriteInputSnapshot(InputManager& input)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter target(bytes);
    BlockCacheWriter writer;
    writer.Init(target);
    input.WriteStateSnapshot(writer);
    writer.Finish();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

/// ReadStateSnapshot over exactly `size` bytes.
inline bool ReadInputSnapshot(InputManager& input, const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(size);
    if (size != 0)
        std::memcpy(bytes.data(), data, size);
    MemoryCacheReader source(bytes);
    BlockCacheReader reader;
    reader.Init(source, 0, bytes.size());
    const bool read = input.ReadStateSnapshot(reader);
    reader.End();
    return read;
}
