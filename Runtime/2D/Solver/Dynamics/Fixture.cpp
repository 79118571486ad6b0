/*
 * Ties a copied shape to a body and mirrors it in the broad phase. Initialize allocates one entry
 * per shape child, but proxies exist only between AddProxies and RemoveProxies, and m_ProxyCount
 * says how many are live. The broad phase is handed pointers to these entries, so proxies must be
 * removed before Release frees the array.
 */
#include "Runtime/2D/Solver/Dynamics/Fixture.h"

#include "Runtime/2D/Solver/Collision/ProxyBroadPhase.h"
#include "Runtime/2D/Solver/Common/SmallBlockPool.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/PairContact.h"
#include "Runtime/2D/Solver/Dynamics/PhysicsWorld.h"

namespace solver2d
{
bool FiltersAllowPair(const b2Fixture* fixtureA, const b2Fixture* fixtureB)
{
    const b2CollisionFilter& a = fixtureA->m_Filter;
    const b2CollisionFilter& b = fixtureB->m_Filter;
    // Two fixtures in group -2 never collide and two in group 3 always do; groups 3 and 0 fall
    // through to the bits.
    if (a.groupIndex == b.groupIndex && a.groupIndex != 0)
        return a.groupIndex > 0;
    // One refusal is enough: category 2 with mask 0xFFFF against category 1 with mask 1 fails,
    // since 1 & 2 is 0.
    return (b.categoryBits & a.maskBits) != 0 && (b.maskBits & a.categoryBits) != 0;
}

void b2Fixture::Initialize(SmallBlockPool* pool, b2Body* body, const b2FixtureDef& def)
{
    m_Owner = def.owner;
    m_Friction = def.friction;
    m_Restitution = def.restitution;
    m_Filter = def.filter;
    m_IsSensor = def.isSensor;
    m_Body = body;
    m_Next = nullptr;
    m_Shape = def.shape->Duplicate(pool);
    int32_t childCount = m_Shape->ChildCount();
    m_Children = static_cast<b2FixtureChildEntry*>(
        pool->Allocate(childCount * static_cast<int32_t>(sizeof(b2FixtureChildEntry))));
    for (int32_t i = 0; i < childCount; ++i)
    {
        m_Children[i].fixture = nullptr;
        m_Children[i].proxyId = b2AabbTree::kNullNode;
    }
    // Stays zero until AddProxies, so the loops of the other proxy methods do nothing for an
    // inactive body.
    m_ProxyCount = 0;
    m_Density = def.density;
    m_MassCache = {};
}

void b2Fixture::Release(SmallBlockPool* pool)
{
    // Free needs the block's size, which comes from the shape, so the shape has to be destroyed
    // last.
    int32_t childCount = m_Shape->ChildCount();
    pool->Free(m_Children, childCount * static_cast<int32_t>(sizeof(b2FixtureChildEntry)));
    m_Children = nullptr;
    DestroyShape(m_Shape, pool);
    m_Shape = nullptr;
}

void b2Fixture::AddProxies(b2ProxyBroadPhase* broadPhase, const b2Pose& pose)
{
    // Call only while no proxies exist, because the loop overwrites each proxyId and the earlier
    // proxies could no longer be removed.
    m_ProxyCount = m_Shape->ChildCount();
    for (int32_t i = 0; i < m_ProxyCount; ++i)
    {
        b2FixtureChildEntry& entry = m_Children[i];
        m_Shape->ComputeBounds(&entry.bounds, pose, i, true);
        entry.proxyId = broadPhase->AddProxy(entry.bounds, &entry);
        entry.childIndex = i;
        entry.fixture = this;
    }
}

void b2Fixture::RemoveProxies(b2ProxyBroadPhase* broadPhase)
{
    for (int32_t i = 0; i < m_ProxyCount; ++i)
    {
        b2FixtureChildEntry& entry = m_Children[i];
        broadPhase->RemoveProxy(entry.proxyId);
        entry.proxyId = b2AabbTree::kNullNode;
    }
    m_ProxyCount = 0;
}

void b2Fixture::UpdateProxies(b2ProxyBroadPhase* broadPhase, const b2Pose& pose1, const b2Pose& pose2)
{
    for (int32_t i = 0; i < m_ProxyCount; ++i)
    {
        b2FixtureChildEntry& entry = m_Children[i];
        b2Bounds bounds1, bounds2;
        m_Shape->ComputeBounds(&bounds1, pose1, entry.childIndex, true);
        m_Shape->ComputeBounds(&bounds2, pose2, entry.childIndex, true);
        // Covers both ends of the motion: x ranges 0 to 1 and 5 to 6 give 0 to 6.
        entry.bounds = Union(bounds1, bounds2);
        b2Vec2 displacement = pose2.position - pose1.position;
        broadPhase->UpdateProxy(entry.proxyId, entry.bounds, displacement);
    }
}

void b2Fixture::RequestRefilter()
{
    if (m_Body == nullptr)
        return;
    for (b2ContactLink* link = m_Body->m_ContactList; link != nullptr; link = link->next)
    {
        b2PairContact* contact = link->contact;
        if (contact->m_FixtureA == this || contact->m_FixtureB == this)
            contact->m_Flags |= b2PairContact::kNeedsFiltering;
    }
    b2PhysicsWorld* world = m_Body->m_World;
    if (world == nullptr)
        return;
    // Flagging reaches only existing contacts; a pair refused earlier has none and must be found
    // anew.
    for (int32_t i = 0; i < m_ProxyCount; ++i)
        world->m_PairManager.m_BroadPhase.RequeueProxy(m_Children[i].proxyId);
}
} // namespace solver2d
