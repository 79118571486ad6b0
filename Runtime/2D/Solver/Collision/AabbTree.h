#pragma once
// A dynamic tree of fattened boxes, one leaf per proxy, two children per internal node, kept
// balanced by rotations. Leaves are inserted where they add the least perimeter. Node indices are
// proxy ids and are reused after removal. Queries and ray casts walk it depth first. One thread.
#include <cstdint>

#include "Runtime/2D/Solver/Common/SolverMath.h"
#include "Runtime/2D/Solver/Shapes/Shape.h"

namespace solver2d
{
class b2AabbTree
{
public:
    /// Added on every side of a proxy's box.
    static constexpr float kFatMargin = 0.1f;
    /// A moving proxy's box is stretched by this many displacements.
    static constexpr float kDisplacementMultiplier = 2.0f;
    static constexpr int32_t kNullNode = -1;

    b2AabbTree();
    ~b2AabbTree();
    b2AabbTree(const b2AabbTree&) = delete;
    b2AabbTree& operator=(const b2AabbTree&) = delete;

    int32_t InsertProxy(const b2Bounds& bounds, void* userData);
    void RemoveProxy(int32_t proxyId);
    /// False (and nothing changes) while the fat box still holds bounds; else refits and relinks.
    bool UpdateProxy(int32_t proxyId, const b2Bounds& bounds, const b2Vec2& displacement);

    void* GetUserData(int32_t proxyId) const { return m_Nodes[proxyId].userData; }
    const b2Bounds& GetFatBounds(int32_t proxyId) const { return m_Nodes[proxyId].bounds; }

    /// Calls callback(proxyId) -> bool for every leaf overlapping bounds; false stops.
    template <typename Callback>
    void Query(const b2Bounds& bounds, Callback& callback) const;
    /// Calls callback(request, proxyId) -> float for every leaf the segment may hit: 0 ends the
    /// cast, a positive value clips it, a negative one (or not a number) ignores the leaf.
    template <typename Callback>
    void CastRay(const b2RayCastRequest& request, Callback& callback) const;

    int32_t GetRoot() const { return m_Root; }
    int32_t GetHeight() const { return m_Root == kNullNode ? 0 : m_Nodes[m_Root].height; }
    /// Checks the invariants of every node (tests).
    bool Validate() const;

private:
    struct Node
    {
        b2Bounds bounds;
        void* userData;
        int32_t parent; // the next free node while free
        int32_t child1, child2;
        int32_t height; // 0 for a leaf, -1 while free
        bool IsLeaf() const { return child1 == kNullNode; }
    };

    // A traversal stack of 256 entries in place that spills to b2Alloc for deeper trees.
    class Stack
    {
    public:
        Stack() : m_Data(m_Local) {}
        ~Stack();
        void Push(int32_t value);
        int32_t Pop() { return m_Data[--m_Count]; }
        bool Empty() const { return m_Count == 0; }

    private:
        int32_t m_Local[256];
        int32_t* m_Data;
        int32_t m_Count = 0;
        int32_t m_Capacity = 256;
    };

    int32_t TakeNode();
    void FreeNode(int32_t node);
    void LinkLeaf(int32_t leaf);
    void UnlinkLeaf(int32_t leaf);
    int32_t Rebalance(int32_t node);
    void RefitUpwards(int32_t node);
    int32_t ValidateNode(int32_t node) const;

    int32_t m_Root;
    Node* m_Nodes;
    int32_t m_NodeCount;
    int32_t m_NodeCapacity;
    int32_t m_FreeList;
};

template <typename Callback>
void b2AabbTree::Query(const b2Bounds& bounds, Callback& callback) const
{
    Stack stack;
    stack.Push(m_Root);
    while (!stack.Empty())
    {
        int32_t nodeId = stack.Pop();
        if (nodeId == kNullNode)
            continue;
        const Node& node = m_Nodes[nodeId];
        if (!BoundsOverlap(node.bounds, bounds))
            continue;
        if (node.IsLeaf())
        {
            if (!callback(nodeId))
                return;
        }
        else
        {
            stack.Push(node.child1);
            stack.Push(node.child2);
        }
    }
}

template <typename Callback>
void b2AabbTree::CastRay(const b2RayCastRequest& request, Callback& callback) const
{
    b2Vec2 p1 = request.p1;
    b2Vec2 p2 = request.p2;
    b2Vec2 r = p2 - p1;
    r.Normalize();
    b2Vec2 v = {-r.y, r.x};
    b2Vec2 absV = Abs(v);

    float maxFraction = request.maxFraction;
    b2Bounds segmentBounds;
    {
        b2Vec2 t = p1 + maxFraction * (p2 - p1);
        segmentBounds = {Min(p1, t), Max(p1, t)};
    }

    Stack stack;
    stack.Push(m_Root);
    while (!stack.Empty())
    {
        int32_t nodeId = stack.Pop();
        if (nodeId == kNullNode)
            continue;
        const Node& node = m_Nodes[nodeId];
        if (!BoundsOverlap(node.bounds, segmentBounds))
            continue;
        // Skip boxes the infinite line misses: |dot(v, p1 - c)| > dot(|v|, h).
        b2Vec2 c = node.bounds.Center();
        b2Vec2 h = node.bounds.Extents();
        float separation = std::fabs(Dot(v, p1 - c)) - Dot(absV, h);
        if (separation > 0.0f)
            continue;
        if (node.IsLeaf())
        {
            b2RayCastRequest subRequest = {p1, p2, maxFraction};
            float value = callback(subRequest, nodeId);
            if (value == 0.0f)
                return;
            if (value > 0.0f)
            {
                maxFraction = value;
                b2Vec2 t = p1 + maxFraction * (p2 - p1);
                segmentBounds = {Min(p1, t), Max(p1, t)};
            }
        }
        else
        {
            stack.Push(node.child1);
            stack.Push(node.child2);
        }
    }
}
} // namespace solver2d
