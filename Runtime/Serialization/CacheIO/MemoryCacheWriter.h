#pragma once
// Appends into a byte array that it does not own, in blocks of 256 bytes. The array grows under
// its own label (at least doubling) while blocks are pinned; CompleteWriting trims it to the
// written size. Bytes added but never written are zero.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Serialization/CacheIO/CacheWriterBase.h"

/// A cache target over borrowed memory, named "MemoryStream".
class MemoryCacheWriter final : public CacheWriterBase
{
public:
    static constexpr uint64_t kBlockSize = 256;

    explicit MemoryCacheWriter(dynamic_array<uint8_t>& data) : m_Data(data) {}

    bool CompleteWriting(uint64_t size) override;
    void LockCacheBlock(int32_t blockIndex, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(int32_t) override { --m_LockCount; }
    uint64_t GetCacheSize() const override { return kBlockSize; }
    core::string GetPathName() const override;
    void* GetAddressOfMemory() override { return m_Data.data(); }

    /// Blocks pinned and not yet released.
    int32_t GetLockCount() const { return m_LockCount; }

private:
    dynamic_array<uint8_t>& m_Data;
    int32_t m_LockCount = 0;
};
