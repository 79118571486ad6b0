/*
 * Constructs render nodes directly in the queue's slots and keeps one table of flatten callbacks
 * indexed by renderer type. StartNextNode does not advance the node count, so calling it again
 * before the count is raised constructs the same slot again. Lookups return a reference into the
 * table, so a later registration shows through it.
 */
#include "Runtime/Rendering/Core/RenderBatchBuilder.h"

#include <new>

#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Rendering/Core/RendererInterface.h"

namespace
{
RenderNodeCallbacks g_RenderNodeCallbacks[kRendererTypeCount];
const RenderNodeCallbacks kNoRenderNodeCallbacks;
} // namespace

RenderNode& RenderBatchBuilder::StartNextNode() const
{
    return *::new (static_cast<void*>(&m_Queue->GetNode(GetNextNodeIndex()))) RenderNode();
}

RenderNode& RenderBatchBuilder::StartNextNode(const RendererInterface& renderer, float lodFade) const
{
    return ConstructRenderNodeFromRenderer(&m_Queue->GetNode(GetNextNodeIndex()), renderer, lodFade);
}

void RegisterRenderNodeCallbacks(uint32_t type, RenderNodeFlattenCallback mainThread, RenderNodeFlattenCallback job,
    RenderNodeTypeCallback extra0, RenderNodeTypeCallback extra1)
{
    if (type >= kRendererTypeCount)
        return;
    RenderNodeCallbacks& entry = g_RenderNodeCallbacks[type];
    entry.m_MainThread = mainThread;
    entry.m_Job = job;
    entry.m_Extra[0] = extra0;
    entry.m_Extra[1] = extra1;
}

const RenderNodeCallbacks& GetRenderNodeCallbacks(uint32_t type)
{
    // Out-of-range types share one constant empty entry, so the reference is valid for any value.
    return type < kRendererTypeCount ? g_RenderNodeCallbacks[type] : kNoRenderNodeCallbacks;
}
