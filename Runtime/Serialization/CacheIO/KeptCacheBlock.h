#pragma once
// A block a loader keeps pinned from one object's read to the next. Objects are read one reader
// each, and neighbours mostly lie in one block: BlockCacheReader::End(kept) hands the reader's
// pinned block over instead of unpinning it, and the next Init(source, start, size, kept) that
// starts in that block takes it back without pinning it again. Only sources that can tell whether
// a block they handed out is still where it was (HoldsBlock) take part: another client of the
// source may have loaded something else into that block's buffer in between, and the kept bounds
// are then dropped, never read.
#include <cstdint>

#include "Runtime/Serialization/CacheIO/CacheReaderBase.h"

class BlockCacheReader;

/// One pinned block of one source, or nothing. The owner must release it (or destroy it) before
/// the source goes; Release unpins exactly once.
class KeptCacheBlock
{
public:
    KeptCacheBlock() = default;
    KeptCacheBlock(const KeptCacheBlock&) = delete;
    KeptCacheBlock& operator=(const KeptCacheBlock&) = delete;
    ~KeptCacheBlock() { Release(); }

    /// Unpins the kept block, if any, and forgets it.
    void Release()
    {
        if (m_Source != nullptr)
        {
            CacheReaderBase* source = m_Source;
            m_Source = nullptr;
            source->UnlockCacheBlock(m_BlockIndex);
        }
    }
    /// The source whose block is kept (null for none), and the block's index.
    CacheReaderBase* GetSource() const { return m_Source; }
    int32_t GetBlockIndex() const { return m_BlockIndex; }

private:
    friend class BlockCacheReader;
    CacheReaderBase* m_Source = nullptr;
    int32_t m_BlockIndex = -1;
    // The block's bounds as the source pinned them, before a reader narrowed them to its range.
    uint8_t* m_Begin = nullptr;
    uint8_t* m_End = nullptr;
};
