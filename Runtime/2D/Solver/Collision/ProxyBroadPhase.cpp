/*
 * Finds pairs of proxies whose bounds may overlap. Added and changed proxies wait in a move
 * buffer; CollectPairs queries the tree with their fat bounds, gathers the hits through
 * AppendPair, sorts them and hands each distinct pair to the receiver once. m_QueryProxyId links
 * the steps: it must hold the querying proxy while the tree calls the collector.
 */
#include "Runtime/2D/Solver/Collision/ProxyBroadPhase.h"

#include <algorithm>
#include <cstring>

#include "Runtime/2D/Solver/Common/SolverAlloc.h"

namespace solver2d
{
namespace
{
// Copies raw bytes and frees old, so T must be trivially copyable; the caller updates its own
// capacity.
template <typename T>
T* GrowSolverArray(T* old, int32_t count, int32_t newCapacity)
{
    T* grown = static_cast<T*>(b2Alloc(newCapacity * static_cast<int32_t>(sizeof(T))));
    std::memcpy(grown, old, sizeof(T) * static_cast<size_t>(count));
    b2Free(old);
    return grown;
}
} // namespace

struct BroadPhasePairCollector
{
    b2ProxyBroadPhase* broadPhase;
    bool operator()(int32_t proxyId)
    {
        if (proxyId != broadPhase->m_QueryProxyId)
            broadPhase->AppendPair(proxyId);
        return true;
    }
};

b2ProxyBroadPhase::b2ProxyBroadPhase()
{
    m_MoveCapacity = 16;
    m_MoveCount = 0;
    m_MoveBuffer = static_cast<int32_t*>(b2Alloc(m_MoveCapacity * static_cast<int32_t>(sizeof(int32_t))));
    m_PairCapacity = 16;
    m_PairCount = 0;
    m_PairBuffer = static_cast<Pair*>(b2Alloc(m_PairCapacity * static_cast<int32_t>(sizeof(Pair))));
    m_QueryProxyId = b2AabbTree::kNullNode;
}

b2ProxyBroadPhase::~b2ProxyBroadPhase()
{
    b2Free(m_MoveBuffer);
    b2Free(m_PairBuffer);
}

int32_t b2ProxyBroadPhase::AddProxy(const b2Bounds& bounds, void* userData)
{
    int32_t proxyId = m_Tree.InsertProxy(bounds, userData);
    ++m_ProxyCount;
    RequeueProxy(proxyId);
    return proxyId;
}

void b2ProxyBroadPhase::RemoveProxy(int32_t proxyId)
{
    // Runs to the end because a proxy may be queued more than once. CollectPairs skips the blanked
    // entries and would otherwise query a removed id.
    for (int32_t i = 0; i < m_MoveCount; ++i)
    {
        if (m_MoveBuffer[i] == proxyId)
            m_MoveBuffer[i] = b2AabbTree::kNullNode;
    }
    --m_ProxyCount;
    m_Tree.RemoveProxy(proxyId);
}

void b2ProxyBroadPhase::UpdateProxy(int32_t proxyId, const b2Bounds& bounds, const b2Vec2& displacement)
{
    if (m_Tree.UpdateProxy(proxyId, bounds, displacement))
        RequeueProxy(proxyId);
}

void b2ProxyBroadPhase::RequeueProxy(int32_t proxyId)
{
    if (m_MoveCount == m_MoveCapacity)
    {
        m_MoveBuffer = GrowSolverArray(m_MoveBuffer, m_MoveCount, m_MoveCapacity * 2);
        m_MoveCapacity *= 2;
    }
    m_MoveBuffer[m_MoveCount++] = proxyId;
}

void b2ProxyBroadPhase::AppendPair(int32_t proxyId)
{
    if (m_PairCount == m_PairCapacity)
    {
        m_PairBuffer = GrowSolverArray(m_PairBuffer, m_PairCount, m_PairCapacity * 2);
        m_PairCapacity *= 2;
    }
    Pair& pair = m_PairBuffer[m_PairCount++];
    // The smaller id goes first, so 3 finding 7 and 7 finding 3 both give (3, 7).
    pair.proxyIdA = proxyId < m_QueryProxyId ? proxyId : m_QueryProxyId;
    pair.proxyIdB = proxyId < m_QueryProxyId ? m_QueryProxyId : proxyId;
}

void b2ProxyBroadPhase::CollectPairs(b2ProxyPairReceiver* receiver)
{
    m_PairCount = 0;
    BroadPhasePairCollector collector = {this};
    for (int32_t i = 0; i < m_MoveCount; ++i)
    {
        m_QueryProxyId = m_MoveBuffer[i];
        if (m_QueryProxyId == b2AabbTree::kNullNode)
            continue;
        m_Tree.Query(m_Tree.GetFatBounds(m_QueryProxyId), collector);
    }
    // Emptied before the callbacks, so a proxy requeued by the receiver waits for the next call.
    m_MoveCount = 0;

    // Sorting puts duplicates side by side and makes the callback order follow the ids, not the
    // order of the queries.
    std::sort(m_PairBuffer, m_PairBuffer + m_PairCount, [](const Pair& a, const Pair& b) {
        return a.proxyIdA < b.proxyIdA || (a.proxyIdA == b.proxyIdA && a.proxyIdB < b.proxyIdB);
    });

    int32_t i = 0;
    while (i < m_PairCount)
    {
        const Pair pair = m_PairBuffer[i];
        receiver->OnProxyPair(m_Tree.GetUserData(pair.proxyIdA), m_Tree.GetUserData(pair.proxyIdB));
        ++i;
        // Two moved proxies can find each other, so (3, 7), (3, 7), (3, 9) gives two callbacks.
        while (i < m_PairCount && m_PairBuffer[i].proxyIdA == pair.proxyIdA && m_PairBuffer[i].proxyIdB == pair.proxyIdB)
            ++i;
    }
}
} // namespace solver2d
