#pragma once
// Hands out blocks of one size from chunks taken from the memory manager. Free blocks form a
// singly linked list through their own first 8 bytes, so a block carries no header and
// allocation and free are a pointer swap. Chunks are kept until Release.
//
// Pools that live for the whole run are allocated under PoolAlloc and registered with
// RegisterFixedSizePool; the clean-up at shut-down releases and frees every registered pool.
// A pool has no lock: one thread at a time.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class FixedSizePool
{
public:
    /// Blocks of at least 8 bytes from chunks rounded up to a multiple of 4096, both under the label.
    FixedSizePool(MemLabelIdentifier label, uint32_t blockSize, uint32_t chunkSize, uint32_t alignment);
    /// The same, with a name (a text that outlives the pool) that reports and memory overviews show.
    FixedSizePool(MemLabelIdentifier label, const char* name, uint32_t blockSize, uint32_t chunkSize, uint32_t alignment);
    FixedSizePool(const FixedSizePool&) = delete;
    FixedSizePool& operator=(const FixedSizePool&) = delete;
    /// Releases the chunks.
    ~FixedSizePool() { Release(); }

    /// A block for size bytes, or null (reported when size exceeds the block size or memory runs out).
    [[nodiscard]] void* Allocate(size_t size);
    /// A block of the pool's block size, or null.
    [[nodiscard]] void* Allocate() { return Allocate(m_BlockSize); }
    /// Puts a block of this pool back; null is ignored.
    void Deallocate(void* block);
    /// Frees every chunk and the chunk list; the pool is then empty (its blocks are invalid).
    void Release();

    /// The name given at construction; empty for an unnamed pool.
    const char* GetName() const { return m_Name; }
    uint32_t GetBlockSize() const { return m_BlockSize; }
    uint32_t GetChunkSize() const { return m_ChunkSize; }
    uint32_t GetBlocksPerChunk() const { return m_BlocksPerChunk; }
    size_t GetChunkCount() const { return m_Chunks.size(); }
    /// Whether an empty free list may take a new chunk (set at construction).
    bool GetMayGrow() const { return m_MayGrow; }
    void SetMayGrow(bool mayGrow) { m_MayGrow = mayGrow; }

private:
    void AddChunk();

    uint32_t m_BlockSize;
    uint32_t m_ChunkSize;
    uint32_t m_BlocksPerChunk;
    dynamic_array<void*> m_Chunks;
    void* m_FreeHead;
    uint32_t m_ChunkAlignment;
    MemLabelIdentifier m_ChunkLabel;
    const char* m_Name;
    bool m_MayGrow;
};

/// Adds a pool allocated under PoolAlloc (alignment 16) to the global list; the clean-up at
/// shut-down releases it, destroys it and frees its memory. Start-up or main thread.
void RegisterFixedSizePool(FixedSizePool* pool);
/// Number of pools in the global list (0 before its creation and after its clean-up). Main thread.
size_t GetRegisteredFixedSizePoolCount();
