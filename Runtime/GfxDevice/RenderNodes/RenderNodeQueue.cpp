#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"

namespace
{
void KeepRenderNodeMaterial(MaterialSharedState*) {}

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
        !m_Nodes.resize_initialized(first + count, RenderNode()))
        return -1;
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
    for (uint32_t i = 0; i < m_Nodes.size(); ++i)
    {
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
