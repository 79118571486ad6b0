/*
 * Keeps search nodes in one flat array, finds them by reference through 16-bit hash chains, and
 * orders open nodes in a separate heap of pointers. GetNode appends at m_NodeCount and links the
 * new node into the bucket that FindNode walks. The heap reads each total through its pointer, so
 * a total lowered while its node is listed needs a Modify call before the next Pop.
 */
#include "Runtime/Navigation/Query/SearchNodePool.h"

#include <cstring>

#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr uint16_t kNullIndex = 0xFFFF;

template<typename T>
T* AllocateSearchArray(size_t count)
{
    return static_cast<T*>(AllocateMemory(sizeof(T) * (count == 0 ? 1 : count), 16, kMemAI,
        kAllocateOptionReturnNullIfOutOfMemory));
}
} // namespace

uint32_t HashNavRef(NavRef ref)
{
    // In unsigned arithmetic, subtracting ref and 1 equals adding the complement of ref. Callers
    // keep just the low bits as a bucket, so the right shifts must carry the high bits of the
    // reference down.
    uint64_t h = (ref << 18) - ref - 1;
    h ^= h >> 31;
    h *= 21;
    h ^= h >> 11;
    h += h << 6;
    h ^= h >> 22;
    return uint32_t(h);
}

SearchNodePool::SearchNodePool(int capacity, int bucketCount)
{
    if (capacity < 0 || capacity >= 65535 || bucketCount <= 0 || (bucketCount & (bucketCount - 1)) != 0)
        return;
    auto* nodes = AllocateSearchArray<SearchNode>(size_t(capacity));
    auto* buckets = AllocateSearchArray<uint16_t>(size_t(bucketCount));
    auto* next = AllocateSearchArray<uint16_t>(size_t(capacity));
    auto* estimates = AllocateSearchArray<float>(size_t(capacity));
    if (nodes == nullptr || buckets == nullptr || next == nullptr || estimates == nullptr)
    {
        FreeMemory(estimates, kMemAI);
        FreeMemory(nodes, kMemAI);
        FreeMemory(buckets, kMemAI);
        FreeMemory(next, kMemAI);
        return;
    }
    // Members are set after all four arrays exist, so a pool is either complete or still has its
    // null defaults.
    m_Nodes = nodes;
    m_Buckets = buckets;
    m_Next = next;
    m_Estimates = estimates;
    m_Capacity = capacity;
    m_BucketCount = bucketCount;
    std::memset(m_Buckets, 0xFF, sizeof(uint16_t) * size_t(bucketCount));
    std::memset(m_Next, 0xFF, sizeof(uint16_t) * size_t(capacity == 0 ? 1 : capacity));
}

SearchNodePool::~SearchNodePool()
{
    FreeMemory(m_Nodes, kMemAI);
    FreeMemory(m_Buckets, kMemAI);
    FreeMemory(m_Next, kMemAI);
    FreeMemory(m_Estimates, kMemAI);
}

void SearchNodePool::Clear()
{
    // m_Next can keep old values, because GetNode writes a node's link before the node becomes
    // reachable from a bucket.
    if (m_Buckets != nullptr)
        std::memset(m_Buckets, 0xFF, sizeof(uint16_t) * size_t(m_BucketCount));
    m_NodeCount = 0;
}

SearchNode* SearchNodePool::FindNode(NavRef ref) const
{
    if (m_Buckets == nullptr)
        return nullptr;
    for (uint16_t i = m_Buckets[HashNavRef(ref) & uint32_t(m_BucketCount - 1)]; i != kNullIndex; i = m_Next[i])
    {
        if (m_Nodes[i].ref == ref)
            return &m_Nodes[i];
    }
    return nullptr;
}

SearchNode* SearchNodePool::GetNode(NavRef ref)
{
    if (SearchNode* found = FindNode(ref))
        return found;
    if (m_Nodes == nullptr || m_NodeCount >= m_Capacity)
        return nullptr;
    const uint16_t index = uint16_t(m_NodeCount++);
    SearchNode& node = m_Nodes[index];
    // Position and estimate are not reset and may hold values from an earlier search.
    node.cost = 0.0f;
    node.total = 0.0f;
    node.word = 0;
    node.ref = ref;
    const uint32_t bucket = HashNavRef(ref) & uint32_t(m_BucketCount - 1);
    // The new node goes in front of its chain: with head 3 and index 7, m_Next[7] becomes 3 and
    // the head 7.
    m_Next[index] = m_Buckets[bucket];
    m_Buckets[bucket] = index;
    return &node;
}

SearchOpenList::SearchOpenList(int capacity)
{
    if (capacity < 0)
        return;
    m_Heap = AllocateSearchArray<SearchNode*>(size_t(capacity) + 1);
    if (m_Heap != nullptr)
        m_Capacity = capacity;
}

SearchOpenList::~SearchOpenList()
{
    FreeMemory(m_Heap, kMemAI);
}

void SearchOpenList::Push(SearchNode* node)
{
    if (m_Heap == nullptr || m_Count > m_Capacity)
        return;
    ++m_Count;
    SiftUp(m_Count - 1, node);
}

SearchNode* SearchOpenList::Pop()
{
    SearchNode* top = m_Heap[0];
    --m_Count;
    // The last entry fills the gap at the root. A list that held one node needs no repair.
    if (m_Count > 0)
        SiftDown(0, m_Heap[m_Count]);
    return top;
}

void SearchOpenList::Modify(SearchNode* node)
{
    for (int i = 0; i < m_Count; ++i)
    {
        if (m_Heap[i] == node)
        {
            SiftUp(i, node);
            return;
        }
    }
}

void SearchOpenList::SiftUp(int index, SearchNode* node)
{
    while (index > 0)
    {
        const int parent = (index - 1) / 2;
        if (!(m_Heap[parent]->total > node->total))
            break;
        m_Heap[index] = m_Heap[parent];
        index = parent;
    }
    m_Heap[index] = node;
}

void SearchOpenList::SiftDown(int index, SearchNode* node)
{
    // The gap sinks to a leaf along the smaller children without looking at node, and SiftUp then
    // places node. Popping totals 1, 3, 2, 7, 4 moves 2 to the root and puts 4 in slot 2, giving
    // 2, 3, 4, 7.
    int child = 2 * index + 1;
    while (child < m_Count)
    {
        if (child + 1 < m_Count && m_Heap[child]->total > m_Heap[child + 1]->total)
            ++child;
        m_Heap[index] = m_Heap[child];
        index = child;
        child = 2 * index + 1;
    }
    SiftUp(index, node);
}
