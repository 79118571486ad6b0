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
    /// The bytes lie in one run at GetAddressOfMemory (the block reader copies reads that cross
    /// blocks from there).
    static constexpr bool kHoldsOneRun = true;

    explicit MemoryCacheReader(dynamic_array<uint8_t>& data) : m_Data(data) {}

    void Read(void* destination, uint64_t position, uint64_t size) override;
    /// Inline: a reader set up per object over this source (cloning, the object-bytes utilities)
    /// pins a block for every object, through the final type without a call.
    void LockCacheBlock(int32_t blockIndex, uint8_t** begin, uint8_t** end) override
    {
        const uint64_t first = static_cast<uint64_t>(blockIndex) * kBlockSize;
        const uint64_t length = m_Data.size();
        if (blockIndex >= 0 && first < length)
        {
            *begin = m_Data.data() + first;
            const uint64_t left = length - first;
            *end = *begin + static_cast<int32_t>(left < kBlockSize ? left : kBlockSize);
        }
        else
        {
            *begin = nullptr;
            *end = nullptr;
        }
        ++m_LockCount;
    }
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
