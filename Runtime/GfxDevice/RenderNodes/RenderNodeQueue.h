#pragma once
// The render nodes of one frame and camera: the node array, the page memory that the nodes'
// material entries and custom data are carved from, and one page cursor per building job (cursor
// 0 is the main thread's). Cleanup runs each node's clean-up callback, drops the references the
// node holds (custom properties, material entries) and discards the pages' contents as a whole,
// keeping the pages for the next frame.
//
// Growing the array and Cleanup happen on one thread; a building job writes only its own nodes
// (indices handed to it) and its own cursor.
#include <cstdint>

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Pools/PageAllocator.h"

/// Page cursors a queue keeps: the main thread's and one per building job (up to 64 jobs).
constexpr uint32_t kRenderNodeQueueMaxCursors = 65;

class RenderNodeQueue
{
public:
    /// The node array and the pages live under `label`: per-frame memory for a view's queue.
    explicit RenderNodeQueue(MemLabelIdentifier label = kMemRenderer);
    /// Cleanup.
    ~RenderNodeQueue();
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    /// Appends `count` default nodes; the index of the first, or -1 when the array cannot grow.
    int32_t AddNodes(uint32_t count);
    /// AddNodes(1).
    int32_t AddNode() { return AddNodes(1); }
    /// Appends `count` nodes left unconstructed, for a builder that constructs each node as it
    /// writes it and, before the queue is read or cleaned up, constructs or truncates every slot
    /// it left unwritten: the nodes are hundreds of bytes each, and writing them twice cost a
    /// build a pass over its whole array. The index of the first, or -1 as for AddNodes.
    int32_t AddUnconstructedNodes(uint32_t count);
    /// Drops the nodes from `count` on without cleaning them up: for slots a failed flatten left
    /// holding no references. `count` at most the node count.
    void TruncateNodes(uint32_t count);

    RenderNode& GetNode(uint32_t index) { return m_Nodes[index]; }
    const RenderNode& GetNode(uint32_t index) const { return m_Nodes[index]; }
    RenderNode* GetNodes() { return m_Nodes.data(); }
    const RenderNode* GetNodes() const { return m_Nodes.data(); }
    uint32_t GetNodeCount() const { return static_cast<uint32_t>(m_Nodes.size()); }

    /// The page cursor of `job` (0: the main thread); it takes its first page on first use.
    PageAllocatorCursor& GetPageCursor(uint32_t job = 0) { return m_Cursors[job].cursor; }
    PageAllocator& GetPageAllocator() { return m_Pages; }
    /// `size` bytes (rounded up to 16) from the main cursor, on a new page when the current one
    /// is full; null when no page can be had.
    void* AllocateNodeData(uint32_t size);

    /// Each node's clean-up callback with (queue, index), then the release of its
    /// custom-properties reference and of each material entry's reference; then the nodes are
    /// dropped (the array keeps its storage), the pages' contents discarded (the pages are kept for
    /// the next frame's data) and the cursors reset. The queue is reusable afterwards; its
    /// destruction frees the pages.
    void Cleanup();

private:
    dynamic_array<RenderNode> m_Nodes;
    PageAllocator m_Pages;
    // Each on a cache line of its own: every job moves its cursor for each node it writes.
    struct alignas(64) JobCursor
    {
        PageAllocatorCursor cursor;
    };
    JobCursor m_Cursors[kRenderNodeQueueMaxCursors];
};

/// Drops one reference of a node's material entry. The rendering core, which owns the material
/// states, installs it when it starts; without it entries are not released (no node of this layer
/// holds any).
using RenderNodeMaterialReleaseHook = void (*)(MaterialSharedState* state);
void SetRenderNodeMaterialReleaseHook(RenderNodeMaterialReleaseHook hook);

/// `count` entries of T, 16-byte rounded, from `cursor`; null when no page can be had or the
/// size does not fit 32 bits (counts come from files and scripts).
template <class T>
T* AllocateFromPageCursor(PageAllocatorCursor& cursor, uint32_t count)
{
    const uint64_t size = (static_cast<uint64_t>(sizeof(T)) * count + 15u) & ~uint64_t{15};
    if (size > UINT32_MAX)
        return nullptr;
    return static_cast<T*>(cursor.Allocate(static_cast<uint32_t>(size)));
}
