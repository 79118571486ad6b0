#pragma once
// The search nodes of one query object: a fixed-capacity node store with a hash from polygon
// reference to node (16-bit chains), and a binary min-heap of nodes by total cost. Both are
// allocated once under "AI" and reused by every search; clearing them touches only the bucket
// heads and the count. One thread at a time (the query object's).
#include <cstdint>

#include "Runtime/Navigation/Tiles/NavStatus.h"

struct SearchNode
{
    float position[3];
    float cost;
    float total;
    uint32_t word; // bits 0..29 parent index + 1 (0 none), bit 30 open, bit 31 closed
    NavRef ref;
};
static_assert(sizeof(SearchNode) == 32, "the query code reads nodes as 32-byte records");

constexpr uint32_t kSearchNodeParentMask = 0x3FFFFFFFu;
constexpr uint32_t kSearchNodeOpen = 0x40000000u;
constexpr uint32_t kSearchNodeClosed = 0x80000000u;

/// Thomas Wang's 64-to-32-bit shift hash of a reference.
uint32_t HashNavRef(NavRef ref);

class SearchNodePool
{
public:
    /// `capacity` below 65535 (indices are 16 bits), `bucketCount` a power of two; a failed
    /// allocation leaves the pool invalid (IsValid false) and every lookup empty.
    SearchNodePool(int capacity, int bucketCount);
    ~SearchNodePool();
    SearchNodePool(const SearchNodePool&) = delete;
    SearchNodePool& operator=(const SearchNodePool&) = delete;

    bool IsValid() const { return m_Nodes != nullptr; }
    void Clear();
    SearchNode* FindNode(NavRef ref) const;
    /// The node of `ref`, made fresh (cost, total, word zero) when absent; null when full.
    SearchNode* GetNode(NavRef ref);
    int NodeCount() const { return m_NodeCount; }
    int Capacity() const { return m_Capacity; }
    int BucketCount() const { return m_BucketCount; }
    int IndexOf(const SearchNode* node) const { return int(node - m_Nodes); }
    SearchNode* NodeAt(int index) const { return index >= 0 && index < m_NodeCount ? &m_Nodes[index] : nullptr; }
    /// A value the search keeps beside each node (the path search: its heuristic, which depends
    /// on the polygon alone, so it is worked out once when the node first opens).
    float& EstimateOf(const SearchNode& node) { return m_Estimates[&node - m_Nodes]; }

private:
    SearchNode* m_Nodes = nullptr;
    float* m_Estimates = nullptr;
    uint16_t* m_Buckets = nullptr;
    uint16_t* m_Next = nullptr;
    int m_Capacity = 0;
    int m_BucketCount = 0;
    int m_NodeCount = 0;
};

class SearchOpenList
{
public:
    explicit SearchOpenList(int capacity);
    ~SearchOpenList();
    SearchOpenList(const SearchOpenList&) = delete;
    SearchOpenList& operator=(const SearchOpenList&) = delete;

    bool IsValid() const { return m_Heap != nullptr; }
    void Clear() { m_Count = 0; }
    bool Empty() const { return m_Count == 0; }
    int Count() const { return m_Count; }
    /// Ignored when the list already holds its capacity.
    void Push(SearchNode* node);
    /// The node of least total; the caller checks that the list is not empty.
    SearchNode* Pop();
    /// Lifts a node whose total decreased; nothing when it is not in the list.
    void Modify(SearchNode* node);
    SearchNode* Top() const { return m_Count > 0 ? m_Heap[0] : nullptr; }

private:
    void SiftUp(int index, SearchNode* node);
    void SiftDown(int index, SearchNode* node);

    SearchNode** m_Heap = nullptr;
    int m_Capacity = 0;
    int m_Count = 0;
};
