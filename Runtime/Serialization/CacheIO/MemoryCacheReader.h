#pragma once
// Reads a byte array that it does not own, in blocks of 256 bytes. The array must outlive the
// source and its client.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Serialization/CacheIO/CacheReaderBase.h"

/// A cache source over borrowed memory, named "MemoryStream".
class MemoryCacheReader final : public CacheReaderBase
{
public:
    static constexpr uint64_t kBlockSize = 256;

    explicit MemoryCacheReader(dynamic_array<uint8_t>& data) : m_Data(data) {}

    void Read(void* destination, uint64_t position, uint64_t size) override;
    void LockCacheBlock(int32_t blockIndex, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(int32_t) override { --m_LockCount; }
    uint64_t GetCacheSize() const override { return kBlockSize; }
    core::string GetPathName() const override;
    uint64_t GetFileLength() const override { return m_Data.size(); }
    void* GetAddressOfMemory() override { return m_Data.data(); }

    /// Blocks pinned and not yet released.
    int32_t GetLockCount() const { return m_LockCount; }

private:
    dynamic_array<uint8_t>& m_Data;
    int32_t m_LockCount = 0;
};
