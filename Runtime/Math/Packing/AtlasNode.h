#pragma once

// One node of the binary split tree that places rectangles in an atlas. A tree lives for one packing
// call on one thread; nodes are not shared, so no lock.
#include <cstddef>
#include <cstdint>

/// Edge bits of an `AtlasNode`: which atlas borders the node's rectangle touches.
enum AtlasEdge : uint32_t
{
    kAtlasEdgeLeft = 1,
    kAtlasEdgeRight = 2,
    kAtlasEdgeBottom = 4,
    kAtlasEdgeTop = 8,
    kAtlasEdgeAll = 15,
};

/// A rectangle of the atlas: a leaf (free or used) or a node split into two children.
struct AtlasNode
{
    /// Owned children, both null for a leaf.
    AtlasNode* m_Child[2] = { nullptr, nullptr };
    float m_X = 0.0f;
    float m_Y = 0.0f;
    float m_Width = 0.0f;
    float m_Height = 0.0f;
    /// Set when this leaf holds a rectangle.
    bool m_Used = false;
    /// `AtlasEdge` bits.
    uint32_t m_EdgeFlags = 0;

    /// Nodes are small blocks under label Texture; a refused block throws std::bad_alloc after the report.
    static void* operator new(size_t size);
    /// Frees a node block under label Texture.
    static void operator delete(void* block);

    AtlasNode() = default;
    AtlasNode(const AtlasNode&) = delete;
    AtlasNode& operator=(const AtlasNode&) = delete;
    /// Deletes both subtrees.
    ~AtlasNode();

    /// Makes this node a fresh root covering (0, 0, width, height) and touching every atlas edge.
    void InitRoot(float width, float height);
    /// Deletes both subtrees (child 0 first), then clears the used flag and the edge flags.
    void Reset();
    /// Deletes both subtrees depth first, child 0 before child 1, and nulls the pointers.
    void DeleteChildren();
    /// True when the node has no children.
    bool IsLeaf() const { return m_Child[0] == nullptr; }

    /// Places a width x height rectangle and returns the leaf now holding it, or null when it does not
    /// fit. With allowShrink an oversized rectangle spanning the whole atlas is scaled down uniformly
    /// and the scaled size is written back. alignTo4 rounds split positions up to multiples of 4.
    AtlasNode* Insert(float& width, float& height, bool alignTo4, bool allowShrink, float padX, float padY);
};
