#pragma once
// A blob allocator that grows by heap blocks and frees only all at once: every clip, controller and
// avatar keeps its blobs in one. Space left at the end of a block is never reused. Main thread (or
// the loading thread while its owner is being read); no lock.
#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Memory/MemoryLabels.h"

class ChainedBlobAllocator final : public BlobAllocator
{
public:
    /// Usable bytes of a new block when the request is smaller; the clip's, the controller's and
    /// the avatar's own allocators use this.
    static constexpr size_t kDefaultMinimumBlockSize = 4096;

    /// An empty chain whose blocks are allocated under `label` (the owner's own label).
    explicit ChainedBlobAllocator(MemLabelIdentifier label, size_t minimumBlockSize = kDefaultMinimumBlockSize);
    ~ChainedBlobAllocator() override;
    ChainedBlobAllocator(const ChainedBlobAllocator&) = delete;
    ChainedBlobAllocator& operator=(const ChainedBlobAllocator&) = delete;

    /// From the current block when it fits, else from a new block of max(size, minimum) usable
    /// bytes linked behind it; null (allocator unchanged) when that block cannot be had.
    void* Allocate(size_t size, size_t alignment) override;
    /// Does nothing: memory goes back only with Release.
    void Deallocate(void* pointer) override;
    /// Starts a block of exactly `size` usable bytes (16-aligned), so that the allocations that
    /// follow land in one block; the rest of the current block is abandoned. 0 does nothing; a
    /// block that cannot be had leaves the allocator unchanged.
    void Reserve(size_t size);
    /// Frees every block; the allocator is empty again.
    void Release();

    // What tests and statistics read of the chain.

    /// Number of blocks in the chain.
    size_t GetBlockCount() const;
    /// Usable bytes of block `index` (chain order).
    size_t GetBlockCapacity(size_t index) const;
    MemLabelIdentifier GetLabel() const { return m_Label; }

private:
    struct BlockHeader;

    /// A block of `capacity` usable bytes starting at a multiple of `alignment`, linked behind the
    /// current block and made current; false (nothing changed) when it cannot be allocated.
    bool AppendBlock(size_t capacity, size_t alignment);

    BlockHeader* m_FirstBlock = nullptr;
    BlockHeader* m_CurrentBlock = nullptr;
    uintptr_t m_Cursor = 0;
    size_t m_MinimumBlockSize;
    MemLabelIdentifier m_Label;
};
