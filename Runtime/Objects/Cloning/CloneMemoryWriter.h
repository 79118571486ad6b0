#pragma once
// The medium of a clone: each source is written into a list of 256-byte blocks and read back into
// its copy through a BlockListCacheReader over the same blocks. Blocks are made on first pin and
// kept from one source to the next, so the whole clone allocates only for its largest object.
// Blocks and the block table live under the temporary label. One thread.
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Serialization/CacheIO/CacheWriterBase.h"

class BlockListCacheReader;

/// A cache target over a growing list of fixed-size blocks, named "MemoryStream".
class CloneMemoryWriter final : public CacheWriterBase
{
public:
    static constexpr uint64_t kBlockSize = 256;

    explicit CloneMemoryWriter(MemLabelIdentifier label = kMemTempAlloc) : m_Label(label) {}
    /// Frees every block and the table.
    ~CloneMemoryWriter() override;
    CloneMemoryWriter(const CloneMemoryWriter&) = delete;
    CloneMemoryWriter& operator=(const CloneMemoryWriter&) = delete;

    /// Keeps exactly size / 256 + 1 blocks (freeing any beyond) and remembers the size.
    bool CompleteWriting(uint64_t size) override;
    /// Makes every missing block up to `blockIndex`, answers its [begin, begin + 256) and counts
    /// the pin.
    void LockCacheBlock(int32_t blockIndex, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(int32_t) override { --m_LockCount; }
    uint64_t GetCacheSize() const override { return kBlockSize; }
    core::string GetPathName() const override;

    /// The size of the last completed write.
    uint64_t GetCompletedSize() const { return m_Size; }
    /// Blocks that exist now.
    int32_t GetBlockCount() const { return m_BlockCount; }
    /// Blocks pinned and not yet released.
    int32_t GetLockCount() const { return m_LockCount; }
    /// The block table, for the reader.
    uint8_t* const* GetBlocks() const { return m_Blocks; }

private:
    // Grows the table to hold at least `count` block addresses (capacity doubles).
    void ReserveTable(int32_t count);

    uint64_t m_Size = 0;
    int32_t m_LockCount = 0;
    MemLabelIdentifier m_Label;
    uint8_t** m_Blocks = nullptr;
    int32_t m_BlockCount = 0;
    int32_t m_TableCapacity = 0;
};
