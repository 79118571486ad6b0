#include "Runtime/Memory/Pools/FixedSizePool.h"

#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
constexpr uint32_t kFixedSizePoolMinimumBlock = 8;
constexpr uint64_t kFixedSizePoolChunkGranule = 4096;

// Block sizes need not be multiples of the pointer size (12 or 20 bytes are valid), so the link
// in a free block's first bytes may be misaligned: go through memcpy rather than a pointer store.
void* ReadFixedSizePoolLink(const void* block)
{
    void* next;
    std::memcpy(&next, block, sizeof(next));
    return next;
}

void WriteFixedSizePoolLink(void* block, void* next)
{
    std::memcpy(block, &next, sizeof(next));
}

uint32_t RoundFixedSizePoolChunk(uint32_t chunkSize)
{
    const uint64_t rounded = (uint64_t(chunkSize) + kFixedSizePoolChunkGranule - 1) & ~(kFixedSizePoolChunkGranule - 1);
    // The largest multiple of 4096 that a 32-bit size can hold.
    return rounded > 0xFFFFF000u ? 0xFFFFF000u : static_cast<uint32_t>(rounded);
}
}

FixedSizePool::FixedSizePool(MemLabelIdentifier label, uint32_t blockSize, uint32_t chunkSize, uint32_t alignment)
    : m_BlockSize(blockSize < kFixedSizePoolMinimumBlock ? kFixedSizePoolMinimumBlock : blockSize),
      m_ChunkSize(RoundFixedSizePoolChunk(chunkSize)),
      m_BlocksPerChunk(0),
      m_Chunks(label),
      m_FreeHead(nullptr),
      m_ChunkAlignment(alignment),
      m_ChunkLabel(label),
      m_Name(""),
      m_MayGrow(true)
{
    m_BlocksPerChunk = m_ChunkSize / m_BlockSize;
}

FixedSizePool::FixedSizePool(MemLabelIdentifier label, const char* name, uint32_t blockSize, uint32_t chunkSize, uint32_t alignment)
    : FixedSizePool(label, blockSize, chunkSize, alignment)
{
    m_Name = name != nullptr ? name : "";
}

void FixedSizePool::AddChunk()
{
    // A chunk smaller than one block would add nothing to the free list.
    if (m_BlocksPerChunk == 0)
        return;
    // Room in the list first, so a refusal there leaves no chunk that Release could not find; it
    // is the same shortage of memory as a refused chunk and is reported the same way.
    if (m_Chunks.size() == m_Chunks.capacity())
        m_Chunks.grow();
    uint8_t* chunk = nullptr;
    if (m_Chunks.size() < m_Chunks.capacity())
        chunk = static_cast<uint8_t*>(AllocateMemory(m_ChunkSize, m_ChunkAlignment, m_ChunkLabel,
            kAllocateOptionNone, __FILE__, __LINE__));
    if (chunk == nullptr)
    {
        ReportError("out of memory!");
        return;
    }
    m_Chunks.push_back(chunk);
    // Address order, so consecutive allocations from a fresh chunk are adjacent.
    for (uint32_t i = 0; i + 1 < m_BlocksPerChunk; ++i)
        WriteFixedSizePoolLink(chunk + size_t(i) * m_BlockSize, chunk + size_t(i + 1) * m_BlockSize);
    WriteFixedSizePoolLink(chunk + size_t(m_BlocksPerChunk - 1) * m_BlockSize, m_FreeHead);
    m_FreeHead = chunk;
}

void* FixedSizePool::Allocate(size_t size)
{
    if (size > m_BlockSize)
    {
        const core::string message = FormatString("requested larger amount than block size! requested: %d, blocksize: %d",
            static_cast<int>(size), static_cast<int>(m_BlockSize));
        ReportError(message.c_str());
        return nullptr;
    }
    if (m_FreeHead == nullptr)
    {
        if (!m_MayGrow)
            return nullptr;
        AddChunk();
        if (m_FreeHead == nullptr)
            return nullptr;
    }
    void* block = m_FreeHead;
    m_FreeHead = ReadFixedSizePoolLink(block);
    return block;
}

void FixedSizePool::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    WriteFixedSizePoolLink(block, m_FreeHead);
    m_FreeHead = block;
}

void FixedSizePool::Release()
{
    for (void* chunk : m_Chunks)
        FreeMemory(chunk, m_ChunkLabel);
    m_Chunks.clear();
    m_Chunks.shrink_to_fit();
    m_FreeHead = nullptr;
}

namespace
{
// The global list sits beneath the memory manager's users, so it keeps its storage by hand
// under PoolAlloc rather than in a container.
struct FixedSizePoolList
{
    FixedSizePool** m_Pools;
    size_t m_Count;
    size_t m_Capacity;
};

FixedSizePoolList* g_FixedSizePoolList = nullptr;

FixedSizePoolList* CreateFixedSizePoolListObject()
{
    void* memory = AllocateMemory(sizeof(FixedSizePoolList), 16, kMemPoolAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    return new (memory) FixedSizePoolList{nullptr, 0, 0};
}

void CreateFixedSizePoolList(void*)
{
    if (g_FixedSizePoolList == nullptr)
        g_FixedSizePoolList = CreateFixedSizePoolListObject();
}

void CleanupFixedSizePoolList(void*)
{
    FixedSizePoolList* list = g_FixedSizePoolList;
    if (list == nullptr)
        return;
    for (size_t i = 0; i < list->m_Count; ++i)
    {
        FixedSizePool* pool = list->m_Pools[i];
        pool->Release();
        pool->~FixedSizePool();
        FreeMemory(pool, kMemPoolAlloc);
    }
    FreeMemory(list->m_Pools, kMemPoolAlloc);
    FreeMemory(list, kMemPoolAlloc);
    g_FixedSizePoolList = nullptr;
}

RegisterRuntimeInitializeAndCleanup g_FixedSizePoolListRegistration(&CreateFixedSizePoolList, &CleanupFixedSizePoolList, 0, nullptr);
}

void RegisterFixedSizePool(FixedSizePool* pool)
{
    if (pool == nullptr)
        return;
    // A pool registered before the start-up callbacks have run creates the list itself.
    if (g_FixedSizePoolList == nullptr)
        g_FixedSizePoolList = CreateFixedSizePoolListObject();
    FixedSizePoolList* list = g_FixedSizePoolList;
    if (list == nullptr)
        return;
    if (list->m_Count == list->m_Capacity)
    {
        const size_t capacity = list->m_Capacity == 0 ? 1 : list->m_Capacity * 2;
        void* grown = ReallocateMemory(list->m_Pools, capacity * sizeof(FixedSizePool*), 16, kMemPoolAlloc,
            kAllocateOptionNone, __FILE__, __LINE__);
        if (grown == nullptr)
            return;
        list->m_Pools = static_cast<FixedSizePool**>(grown);
        list->m_Capacity = capacity;
    }
    list->m_Pools[list->m_Count++] = pool;
}

size_t GetRegisteredFixedSizePoolCount()
{
    return g_FixedSizePoolList != nullptr ? g_FixedSizePoolList->m_Count : 0;
}
