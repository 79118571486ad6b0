/*
 * Hands out small blocks by rounding a size up to a class and popping that class's free list. An
 * empty list makes Allocate cut a new chunk into linked blocks, and Free pushes blocks back by the
 * size the caller passes. The link is stored inside the free block itself, so blocks carry no
 * header.
 */
#include "Runtime/2D/Solver/Common/SmallBlockPool.h"

#include <cstring>

#include "Runtime/2D/Solver/Common/SolverAlloc.h"

namespace solver2d
{
// Must ascend and end at kMaxBlockSize, or the table fill would run past it. Multiples of 16 keep
// every block on the chunk's 16-byte alignment.
const int32_t SmallBlockPool::kBlockSizes[kClassCount] = {
    16, 32, 64, 96, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640};

namespace
{
// Shared by every pool; filled by the first pool constructed (pools live on the main thread).
uint8_t gSizeToClass[SmallBlockPool::kMaxBlockSize + 1];
bool gSizeToClassFilled = false;

// Maps each size to the smallest class that holds it: 16 gives class 0, 17 class 1, 33 class 2 and
// 640 class 13.
void FillSizeToClass()
{
    int32_t classIndex = 0;
    gSizeToClass[0] = 0;
    for (int32_t size = 1; size <= SmallBlockPool::kMaxBlockSize; ++size)
    {
        if (SmallBlockPool::kBlockSizes[classIndex] < size)
            ++classIndex;
        gSizeToClass[size] = static_cast<uint8_t>(classIndex);
    }
    gSizeToClassFilled = true;
}
} // namespace

// Fills the table itself because it may be called before a pool exists. The size is used directly
// as an index.
int32_t SmallBlockPool::ClassOf(int32_t size)
{
    if (!gSizeToClassFilled)
        FillSizeToClass();
    return gSizeToClass[size];
}

SmallBlockPool::SmallBlockPool()
{
    m_ChunkCapacity = kChunkTableGrowth;
    m_ChunkCount = 0;
    m_Chunks = static_cast<Chunk*>(b2Alloc(m_ChunkCapacity * static_cast<int32_t>(sizeof(Chunk))));
    std::memset(m_Chunks, 0, sizeof(Chunk) * static_cast<size_t>(m_ChunkCapacity));
    for (FreeBlock*& head : m_FreeLists)
        head = nullptr;
    if (!gSizeToClassFilled)
        FillSizeToClass();
}

// Blocks still in use go with their chunks. Requests above 640 bytes are not recorded here and
// need their own Free.
SmallBlockPool::~SmallBlockPool()
{
    for (int32_t i = 0; i < m_ChunkCount; ++i)
        b2Free(m_Chunks[i].blocks);
    b2Free(m_Chunks);
}

void* SmallBlockPool::Allocate(int32_t size)
{
    if (size <= 0)
        return nullptr;
    if (size > kMaxBlockSize)
        return b2Alloc(size);

    int32_t classIndex = gSizeToClass[size];
    if (FreeBlock* head = m_FreeLists[classIndex])
    {
        m_FreeLists[classIndex] = head->next;
        return head;
    }

    // Growing moves only the chunk records; the blocks stay put, so pointers already handed out
    // remain valid.
    if (m_ChunkCount == m_ChunkCapacity)
    {
        Chunk* old = m_Chunks;
        m_ChunkCapacity += kChunkTableGrowth;
        m_Chunks = static_cast<Chunk*>(b2Alloc(m_ChunkCapacity * static_cast<int32_t>(sizeof(Chunk))));
        std::memcpy(m_Chunks, old, sizeof(Chunk) * static_cast<size_t>(m_ChunkCount));
        std::memset(m_Chunks + m_ChunkCount, 0, sizeof(Chunk) * kChunkTableGrowth);
        b2Free(old);
    }

    Chunk* chunk = m_Chunks + m_ChunkCount;
    chunk->blocks = b2Alloc(kChunkSize);
    int32_t blockSize = kBlockSizes[classIndex];
    chunk->blockSize = blockSize;
    // The remainder goes unused: 96-byte blocks give 170 per chunk and leave 64 bytes.
    int32_t blockCount = kChunkSize / blockSize;
    char* base = static_cast<char*>(chunk->blocks);
    for (int32_t i = 0; i < blockCount - 1; ++i)
    {
        FreeBlock* block = reinterpret_cast<FreeBlock*>(base + blockSize * i);
        block->next = reinterpret_cast<FreeBlock*>(base + blockSize * (i + 1));
    }
    reinterpret_cast<FreeBlock*>(base + blockSize * (blockCount - 1))->next = nullptr;

    // The first block goes to the caller, the rest become the free list, which was empty.
    m_FreeLists[classIndex] = reinterpret_cast<FreeBlock*>(base)->next;
    ++m_ChunkCount;
    return base;
}

void SmallBlockPool::Free(void* block, int32_t size)
{
    if (size <= 0 || block == nullptr)
        return;
    if (size > kMaxBlockSize)
    {
        b2Free(block);
        return;
    }
    int32_t classIndex = gSizeToClass[size];
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    freed->next = m_FreeLists[classIndex];
    m_FreeLists[classIndex] = freed;
}
} // namespace solver2d
