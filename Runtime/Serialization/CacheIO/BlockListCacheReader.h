#pragma once
// Reads a sequence of equal-sized memory blocks that another component wrote (the object-cloning
// code writes an object into a list of 256-byte blocks and reads it back through this source).
// The block table and the blocks are borrowed and must outlive the source.
#include <cstdint>

#include "Runtime/Serialization/CacheIO/CacheReaderBase.h"

/// A cache source over a borrowed table of block addresses, named "none".
class BlockListCacheReader final : public CacheReaderBase
{
public:
    /// `blocks` holds one address per block of `blockSize` bytes, covering `length` bytes.
    BlockListCacheReader(uint8_t* const* blocks, int32_t length, uint64_t blockSize)
        : m_Blocks(blocks), m_Length(length), m_BlockSize(blockSize)
    {
    }

    void Read(void* destination, uint64_t position, uint64_t size) override;
    void LockCacheBlock(int32_t blockIndex, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(int32_t) override {}
    uint64_t GetCacheSize() const override { return m_BlockSize; }
    core::string GetPathName() const override;
    uint64_t GetFileLength() const override { return m_Length; }
    void* GetAddressOfMemory() override { return m_Blocks[0]; }

private:
    uint8_t* const* m_Blocks;
    uint64_t m_Length;
    uint64_t m_BlockSize;
};
