#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"

namespace
{
std::atomic<uint64_t> g_NextDeclarationGeneration{1};

uint64_t TakeDeclarationGeneration()
{
    return g_NextDeclarationGeneration.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

VertexDeclarationCache::VertexDeclarationCache() : m_Generation(TakeDeclarationGeneration())
{
}

VertexDeclaration* VertexDeclarationCache::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    // The committed map changes only in CommitPending and DestroyAll, never beside a lookup.
    const auto committed = m_Committed.find(layout);
    if (committed != m_Committed.end())
        return committed->second;

    MutexAutoLock lock(m_PendingMutex);
    auto pending = m_Pending.lower_bound(layout);
    if (pending != m_Pending.end() && !VertexChannelLayoutLess()(layout, pending->first))
        return pending->second;
    // Created under the mutex: a second thread asking for the same layout waits and then finds it.
    VertexDeclaration* declaration = CreateVertexDeclaration(layout);
    m_Pending.emplace_hint(pending, layout, declaration);
    return declaration;
}

void VertexDeclarationCache::CommitPending()
{
    MutexAutoLock lock(m_PendingMutex);
    // An equal layout committed already keeps its declaration; the pending one is dropped.
    m_Committed.merge(m_Pending);
    m_Pending.clear();
}

void VertexDeclarationCache::DestroyAll()
{
    CommitPending();
    for (const auto& [layout, declaration] : m_Committed)
        DestroyVertexDeclaration(declaration);
    m_Committed.clear();
    m_Generation.store(TakeDeclarationGeneration(), std::memory_order_release);
}
