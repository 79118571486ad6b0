#pragma once
// Serves the solver's many small fixed-size objects (shapes, fixtures, contacts, joints) from
// 16 KiB chunks cut into blocks of 14 size classes; larger requests go straight to b2Alloc. Blocks
// return to their class's free list and memory goes back to the heap only when the pool dies, so
// after warm-up a block costs a table lookup and a list pop. One thread per pool, no lock.
#include <cstdint>

namespace solver2d
{
class SmallBlockPool
{
public:
    static constexpr int32_t kChunkSize = 16384;
    static constexpr int32_t kMaxBlockSize = 640;
    static constexpr int32_t kClassCount = 14;
    static constexpr int32_t kChunkTableGrowth = 128;

    SmallBlockPool();
    ~SmallBlockPool();
    SmallBlockPool(const SmallBlockPool&) = delete;
    SmallBlockPool& operator=(const SmallBlockPool&) = delete;

    /// A block of at least size bytes; null for size 0.
    void* Allocate(int32_t size);
    /// Returns a block; size must be the size it was allocated with. Size 0 does nothing.
    void Free(void* block, int32_t size);

    /// The block size of each class, ascending.
    static const int32_t kBlockSizes[kClassCount];
    /// The class that serves a request of 1 to 640 bytes.
    static int32_t ClassOf(int32_t size);

    int32_t GetChunkCount() const { return m_ChunkCount; }
    int32_t GetChunkCapacity() const { return m_ChunkCapacity; }
    /// The memory of chunk i (tests check that growth keeps the earlier chunks).
    const void* GetChunkMemory(int32_t index) const { return m_Chunks[index].blocks; }

private:
    struct Chunk
    {
        int32_t blockSize;
        void* blocks;
    };
    struct FreeBlock
    {
        FreeBlock* next;
    };

    Chunk* m_Chunks;
    int32_t m_ChunkCount;
    int32_t m_ChunkCapacity;
    FreeBlock* m_FreeLists[kClassCount];
};
} // namespace solver2d
