/*
 * Recycles fixed-size memory chunks for chained command queues and owns the one process-wide pool,
 * which exists between runtime initialisation and cleanup. Queues reach it through two plain
 * functions that look the pool up on each call. Inside, list nodes circulate between two atomic
 * stacks: freeing a chunk moves a spare node, now carrying the chunk, to the free stack, and
 * reusing the chunk sends the node back.
 */
#include "Runtime/GfxDevice/threaded/Commands/JobStreamChunkPool.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Threads/AtomicNode.h"
#include "Runtime/Core/Threads/AtomicStack.h"
#include "Runtime/Core/Threads/ChainedRingBuffer.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
constexpr uint8_t kAllocatedFill = 0xA9;
constexpr uint8_t kFreedFill = 0xDE;

JobStreamChunkPool* g_JobStreamChunkPool = nullptr;

void CreateJobStreamChunkPool(void*)
{
    void* memory = AllocateMemory(sizeof(JobStreamChunkPool), alignof(JobStreamChunkPool), kMemGfxThread);
    if (memory != nullptr)
        g_JobStreamChunkPool = new (memory) JobStreamChunkPool();
}

void DestroyJobStreamChunkPool(void*)
{
    if (g_JobStreamChunkPool == nullptr)
        return;
    g_JobStreamChunkPool->~JobStreamChunkPool();
    FreeMemory(g_JobStreamChunkPool, kMemGfxThread);
    // From here on AllocateFromProcessPool returns null and FreeToProcessPool does nothing.
    g_JobStreamChunkPool = nullptr;
}

RegisterRuntimeInitializeAndCleanup g_JobStreamChunkPoolRegistration(&CreateJobStreamChunkPool, &DestroyJobStreamChunkPool, 0);

void* AllocateFromProcessPool(uint32_t size)
{
    return g_JobStreamChunkPool != nullptr ? g_JobStreamChunkPool->Allocate(size) : nullptr;
}

void FreeToProcessPool(void* block, uint32_t size)
{
    if (g_JobStreamChunkPool != nullptr)
        g_JobStreamChunkPool->Free(block, size);
}
} // namespace

// The size is raised to the minimum, so a request for 32768 gives chunks of 65536; callers have to
// ask GetChunkSize for the real one.
JobStreamChunkPool::JobStreamChunkPool(uint32_t chunkSize)
    : m_FreeChunks(CreateAtomicStack()), m_SpareNodes(CreateAtomicStack()),
      m_ChunkSize(std::max(chunkSize, kMinimumChunkSize))
{
}

JobStreamChunkPool::~JobStreamChunkPool()
{
    // Must come before the stacks go, since the pooled chunks can only be found through the nodes
    // on them.
    Drain();
    DestroyAtomicStack(m_FreeChunks);
    DestroyAtomicStack(m_SpareNodes);
}

void* JobStreamChunkPool::Allocate(uint32_t size)
{
    m_Calls.fetch_add(1, std::memory_order_relaxed);
    void* block = nullptr;
    // Only an exact match is pooled. Free picks the memory label by the same comparison, so it
    // needs the size that was passed here.
    if (size == m_ChunkSize)
    {
        AtomicNode* node = m_FreeChunks != nullptr ? m_FreeChunks->Pop() : nullptr;
        if (node != nullptr)
        {
            // Read the chunk before pushing the node: once on the spare stack, another thread may
            // pop it and overwrite m_Data[0].
            block = node->m_Data[0];
            m_SpareNodes->Push(node);
        }
        else
        {
            block = AllocateMemory(size, 16, kMemGfxThread, kAllocateOptionNone, __FILE__, __LINE__);
            if (block != nullptr)
                m_OwnedChunks.fetch_add(1, std::memory_order_acq_rel);
        }
    }
    else
        block = AllocateMemory(size, 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    if (m_FillAllocated)
        memset(block, kAllocatedFill, size);
    // Counts successes only, whereas m_Calls also includes failed requests.
    m_Allocations.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void JobStreamChunkPool::Free(void* block, uint32_t size)
{
    if (block == nullptr)
        return;
    m_Calls.fetch_add(1, std::memory_order_relaxed);
    // The fill has to precede the push below, after which another thread may already own the
    // chunk.
    if (m_FillFreed)
        memset(block, kFreedFill, size);
    if (size == m_ChunkSize)
    {
        AtomicNode* node = m_SpareNodes != nullptr ? m_SpareNodes->Pop() : nullptr;
        if (node == nullptr)
            node = static_cast<AtomicNode*>(AllocateMemory(sizeof(AtomicNode), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__));
        if (node == nullptr || m_FreeChunks == nullptr)
        {
            // Without a node the chunk cannot be pooled; it goes back to the allocator.
            FreeMemory(node, kMemThread);
            FreeMemory(block, kMemGfxThread);
            m_OwnedChunks.fetch_sub(1, std::memory_order_acq_rel);
        }
        else
        {
            node->m_Data[0] = block;
            m_FreeChunks->Push(node);
        }
    }
    else
        FreeMemory(block, kMemTempJobAlloc);
    m_Frees.fetch_add(1, std::memory_order_relaxed);
}

// Reaches only chunks on the free stack. With three owned and one still handed out, two are freed
// and the owned count stays at 1.
void JobStreamChunkPool::Drain()
{
    if (m_FreeChunks != nullptr)
    {
        while (AtomicNode* node = m_FreeChunks->Pop())
        {
            FreeMemory(node->m_Data[0], kMemGfxThread);
            FreeMemory(node, kMemThread);
            m_OwnedChunks.fetch_sub(1, std::memory_order_acq_rel);
        }
    }
    if (m_SpareNodes != nullptr)
    {
        while (AtomicNode* node = m_SpareNodes->Pop())
            FreeMemory(node, kMemThread);
    }
}

JobStreamChunkPool* GetJobStreamChunkPool()
{
    return g_JobStreamChunkPool;
}

void ConfigureJobStreamQueue(ChainedRingBuffer& queue)
{
    // The process pool is built with the default size, so a queue set up before it exists still
    // asks for chunks the pool will recycle.
    const uint32_t chunkSize = g_JobStreamChunkPool != nullptr ? g_JobStreamChunkPool->GetChunkSize() : JobStreamChunkPool::kDefaultChunkSize;
    queue.Init(chunkSize, &AllocateFromProcessPool, &FreeToProcessPool);
}
