// The world's box queries and ray cast: tree traversals with adapters that turn leaves into
// fixtures. Nothing here tests a query box against the shapes themselves.
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Dynamics/PhysicsWorld.h"

namespace solver2d
{
namespace
{
// The broad phase calls this with a proxy, whose user data is a fixture child. A fixture with
// several children in the box can therefore be reported more than once.
struct FixtureQueryAdapter
{
    const b2ProxyBroadPhase* broadPhase;
    b2FixtureQueryReceiver* receiver;
    bool operator()(int32_t proxyId)
    {
        auto* entry = static_cast<b2FixtureChildEntry*>(broadPhase->GetUserData(proxyId));
        return receiver->ReportFixture(entry->fixture);
    }
};

// Hands over the entry itself, so the receiver can still tell which child was found.
struct ChildQueryAdapter
{
    const b2ProxyBroadPhase* broadPhase;
    b2ChildQueryReceiver* receiver;
    bool operator()(int32_t proxyId)
    {
        return receiver->ReportChild(static_cast<b2FixtureChildEntry*>(broadPhase->GetUserData(proxyId)));
    }
};

struct RayCastAdapter
{
    const b2ProxyBroadPhase* broadPhase;
    b2RayCastReceiver* receiver;
    float operator()(const b2RayCastRequest& request, int32_t proxyId)
    {
        auto* entry = static_cast<b2FixtureChildEntry*>(broadPhase->GetUserData(proxyId));
        b2Fixture* fixture = entry->fixture;
        b2RayCastResult result;
        // A miss returns the current limit, which leaves the ray as long as it was. Returning 0
        // would end the cast.
        if (!fixture->m_Shape->CastRay(&result, request, fixture->m_Body->m_Pose, entry->childIndex))
            return request.maxFraction;
        float fraction = result.fraction;
        // The fraction runs along the whole segment from p1 to p2. From (0, 0) to (10, 0), a
        // fraction of 0.25 gives the point (2.5, 0).
        b2Vec2 point = (1.0f - fraction) * request.p1 + fraction * request.p2;
        return receiver->ReportHit(fixture, point, result.normal, fraction);
    }
};
} // namespace

void b2PhysicsWorld::QueryBounds(b2FixtureQueryReceiver* receiver, const b2Bounds& bounds) const
{
    FixtureQueryAdapter adapter = {&m_PairManager.m_BroadPhase, receiver};
    m_PairManager.m_BroadPhase.Query(bounds, adapter);
}

void b2PhysicsWorld::QueryBoundsEntries(b2ChildQueryReceiver* receiver, const b2Bounds& bounds) const
{
    ChildQueryAdapter adapter = {&m_PairManager.m_BroadPhase, receiver};
    m_PairManager.m_BroadPhase.Query(bounds, adapter);
}

void b2PhysicsWorld::CastRay(b2RayCastReceiver* receiver, const b2Vec2& point1, const b2Vec2& point2) const
{
    RayCastAdapter adapter = {&m_PairManager.m_BroadPhase, receiver};
    // A limit of 1 ends the ray at point2, and receivers shorten it by answering smaller
    // fractions.
    b2RayCastRequest request = {point1, point2, 1.0f};
    m_PairManager.m_BroadPhase.CastRay(request, adapter);
}
} // namespace solver2d
