#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"

#include <new>

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"

namespace
{
void KeepRenderNodeMaterial(MaterialSharedState*) {}

constexpr uint32_t kCleanupNodeLookahead = 16;
constexpr uint32_t kCleanupDataLookahead = 8;

// The lines the clean-up reads of a node: the custom properties, the material count, and the
// line holding the material list, the custom data and the callback.
void PrefetchNodeReleaseFields(const RenderNode& node)
{
    __builtin_prefetch(&node.m_RendererData.m_CustomProperties);
    __builtin_prefetch(&node.m_MaterialCount);
    __builtin_prefetch(&node.m_Materials);
    __builtin_prefetch(&node.m_CleanupCallback);
}

void PrefetchNodeReleasedData(const RenderNode& node)
{
    if (node.m_CustomData != nullptr)
        __builtin_prefetch(node.m_CustomData);
    if (node.m_Materials != nullptr)
        __builtin_prefetch(node.m_Materials);
}

constinit SeamSlot<RenderNodeMaterialReleaseHook> g_RenderNodeMaterialRelease(&KeepRenderNodeMaterial);
} // namespace

void SetRenderNodeMaterialReleaseHook(RenderNodeMaterialReleaseHook hook)
{
    g_RenderNodeMaterialRelease.Set(hook);
}

RenderNodeQueue::RenderNodeQueue(MemLabelIdentifier label) : m_Nodes(label)
{
    m_Pages.Init("RenderNodeQueue", label);
    for (JobCursor& job : m_Cursors)
        job.cursor.m_Allocator = &m_Pages;
}

RenderNodeQueue::~RenderNodeQueue()
{
    Cleanup();
}

int32_t RenderNodeQueue::AddNodes(uint32_t count)
{
    const size_t first = m_Nodes.size();
    // Nodes often come one at a time (an intermediate renderer, a projector's receiver).
    if (first + count > static_cast<size_t>(INT32_MAX) || !m_Nodes.reserve_for_append(first + count) ||
        !m_Nodes.resize_uninitialized(first + count))
        return -1;
    // Each node is defaulted where it lies: a default made aside and copied in wrote its hundreds
    // of bytes three times over.
    for (size_t i = first; i < first + count; ++i)
        ::new (static_cast<void*>(&m_Nodes[i])) RenderNode();
    return static_cast<int32_t>(first);
}

int32_t RenderNodeQueue::AddUnconstructedNodes(uint32_t count)
{
    const size_t first = m_Nodes.size();
    if (first + count > static_cast<size_t>(INT32_MAX) || !m_Nodes.reserve_for_append(first + count) ||
        !m_Nodes.resize_uninitialized(first + count))
        return -1;
    return static_cast<int32_t>(first);
}

void RenderNodeQueue::TruncateNodes(uint32_t count)
{
    if (count < m_Nodes.size())
        m_Nodes.resize_initialized(count, RenderNode());
}

void* RenderNodeQueue::AllocateNodeData(uint32_t size)
{
    return AllocateFromPageCursor<uint8_t>(m_Cursors[0].cursor, size);
}

void RenderNodeQueue::Cleanup()
{
    const RenderNodeMaterialReleaseHook releaseMaterial = g_RenderNodeMaterialRelease.Get();
    // Callbacks get the queue and may read any node, so every callback runs before a node is dropped.
    // A frame's nodes left the cache long ago and each release waits on a few of their lines and
    // then on the renderer's data they point to; both are asked for ahead, the pointed-to data
    // once the node's own lines have had time to arrive.
    for (uint32_t i = 0; i < m_Nodes.size(); ++i)
    {
        const size_t count = m_Nodes.size();
        if (i + kCleanupNodeLookahead < count)
            PrefetchNodeReleaseFields(m_Nodes[i + kCleanupNodeLookahead]);
        if (i + kCleanupDataLookahead < count)
            PrefetchNodeReleasedData(m_Nodes[i + kCleanupDataLookahead]);
        RenderNode& node = m_Nodes[i];
        if (node.m_CleanupCallback != nullptr)
            node.m_CleanupCallback(*this, i);
        ReleaseSharedParameterSheet(node.m_RendererData.m_CustomProperties);
        node.m_RendererData.m_CustomProperties = nullptr;
        for (int32_t m = 0; m < node.m_MaterialCount && node.m_Materials != nullptr; ++m)
        {
            if (node.m_Materials[m].m_SharedState != nullptr)
                releaseMaterial(node.m_Materials[m].m_SharedState);
        }
        node.m_Materials = nullptr;
        node.m_MaterialCount = 0;
    }
    m_Nodes.clear();
    for (JobCursor& job : m_Cursors)
    {
        job.cursor.Clear();
        job.cursor.m_Allocator = &m_Pages;
    }
    // The pages stay for the next frame's nodes, which then allocate nothing new.
    m_Pages.RecycleAllPages();
}
