#pragma once
// Finds the pairs of proxies whose fat boxes may overlap, so contacts are made only for those.
// Proxies that moved (or were requeued) since the last collection are searched against the tree;
// the pairs come out sorted and de-duplicated. One thread.
#include <cstdint>

#include "Runtime/2D/Solver/Collision/AabbTree.h"

namespace solver2d
{
/// Hears each new pair once, with the two proxies' user data (the lower proxy id's first).
class b2ProxyPairReceiver
{
public:
    virtual ~b2ProxyPairReceiver() = default;
    virtual void OnProxyPair(void* userDataA, void* userDataB) = 0;
};

class b2ProxyBroadPhase
{
public:
    struct Pair
    {
        int32_t proxyIdA;
        int32_t proxyIdB;
    };

    b2ProxyBroadPhase();
    ~b2ProxyBroadPhase();
    b2ProxyBroadPhase(const b2ProxyBroadPhase&) = delete;
    b2ProxyBroadPhase& operator=(const b2ProxyBroadPhase&) = delete;

    int32_t AddProxy(const b2Bounds& bounds, void* userData);
    void RemoveProxy(int32_t proxyId);
    void UpdateProxy(int32_t proxyId, const b2Bounds& bounds, const b2Vec2& displacement);
    /// Searches the proxy's pairs again at the next collection although its box did not change.
    void RequeueProxy(int32_t proxyId);
    /// Forgets every recorded move (the pair manager's clearing of all contacts).
    void ClearMoves() { m_MoveCount = 0; }
    void CollectPairs(b2ProxyPairReceiver* receiver);

    void* GetUserData(int32_t proxyId) const { return m_Tree.GetUserData(proxyId); }
    const b2Bounds& GetFatBounds(int32_t proxyId) const { return m_Tree.GetFatBounds(proxyId); }
    bool FatBoundsOverlap(int32_t proxyIdA, int32_t proxyIdB) const
    {
        return BoundsOverlap(m_Tree.GetFatBounds(proxyIdA), m_Tree.GetFatBounds(proxyIdB));
    }
    int32_t GetProxyCount() const { return m_ProxyCount; }
    int32_t GetMoveCount() const { return m_MoveCount; }
    const int32_t* GetMoveBuffer() const { return m_MoveBuffer; }
    const b2AabbTree& GetTree() const { return m_Tree; }

    template <typename Callback>
    void Query(const b2Bounds& bounds, Callback& callback) const { m_Tree.Query(bounds, callback); }
    template <typename Callback>
    void CastRay(const b2RayCastRequest& request, Callback& callback) const { m_Tree.CastRay(request, callback); }

private:
    friend struct BroadPhasePairCollector;
    void AppendPair(int32_t proxyId);

    b2AabbTree m_Tree;
    int32_t m_ProxyCount = 0;
    int32_t* m_MoveBuffer;
    int32_t m_MoveCapacity;
    int32_t m_MoveCount;
    Pair* m_PairBuffer;
    int32_t m_PairCapacity;
    int32_t m_PairCount;
    int32_t m_QueryProxyId;
};
} // namespace solver2d
