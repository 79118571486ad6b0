/*
 * Public entry points of the overlap queries. Each array form rejects unusable input, opens the
 * world, builds the matching collector on the stack and returns what its Run reports. Each single
 * form calls its array form with a scratch array and keeps the first entry, so the two cannot
 * disagree about what overlaps. The point test on one collider stands apart: it reads the fixtures
 * directly and opens no query.
 */
#include "Runtime/2D/Physics/Queries/OverlapQueries2D.h"

#include <cmath>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Queries/OverlapCollector2D.h"
#include "Runtime/2D/Physics/Queries/Physics2DQueryOpening.h"
#include "Runtime/2D/Physics/Queries/QueryScratch2D.h"
#include "Runtime/2D/Physics/Queries/QueryVectors2D.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"

namespace Physics2DQueries
{
namespace
{
// The single forms: the whole query into scratch, the nearest in depth kept.
template<class Query>
Collider2D* FirstOverlap(const Query& query)
{
    QueryScratch2D<Collider2D*, 16> scratch;
    // The array form has sorted its results by depth, so entry 0 is the nearest. The count is
    // tested first because an empty array has no entry to read.
    return query(scratch.Get()) > 0 ? scratch.Get()[0] : nullptr;
}
} // namespace

int32_t OverlapPointAll(const Vector2f& point, const QueryFilter2D& filter, const Collider2D* ignoreCollider,
    dynamic_array<Collider2D*>& results)
{
    // Infinities are refused as well as NaN, and this happens before the world is opened, so a bad
    // shape causes no synchronisation.
    if (!IsFiniteVector(point))
        return 0;
    const solver2d::b2PhysicsWorld* world = OpenPhysics2DQuery();
    if (world == nullptr)
        return 0;
    // The collector keeps a reference to the results and appends to them, so entries already there
    // survive and count towards the returned size.
    OverlapPointCollector2D collector(ToSolver(point), filter, ignoreCollider, results);
    return collector.Run(*world);
}

Collider2D* OverlapPoint(const Vector2f& point, const QueryFilter2D& filter, const Collider2D* ignoreCollider)
{
    // The lambda captures by reference, which holds because FirstOverlap calls it before
    // returning.
    return FirstOverlap([&](dynamic_array<Collider2D*>& found) {
        return OverlapPointAll(point, filter, ignoreCollider, found);
    });
}

int32_t OverlapCircleAll(const Vector2f& centre, float radius, const QueryFilter2D& filter,
    const Collider2D* ignoreCollider, dynamic_array<Collider2D*>& results)
{
    // Only finiteness is checked; a negative radius passes and the collector treats it as a point.
    if (!IsFiniteVector(centre) || !std::isfinite(radius))
        return 0;
    const solver2d::b2PhysicsWorld* world = OpenPhysics2DQuery();
    if (world == nullptr)
        return 0;
    OverlapCircleCollector2D collector(ToSolver(centre), radius, filter, ignoreCollider, results);
    return collector.Run(*world);
}

Collider2D* OverlapCircle(const Vector2f& centre, float radius, const QueryFilter2D& filter,
    const Collider2D* ignoreCollider)
{
    return FirstOverlap([&](dynamic_array<Collider2D*>& found) {
        return OverlapCircleAll(centre, radius, filter, ignoreCollider, found);
    });
}

int32_t OverlapBoxAll(const Vector2f& centre, const Vector2f& size, float angle, const QueryFilter2D& filter,
    const Collider2D* ignoreCollider, dynamic_array<Collider2D*>& results)
{
    if (!IsFiniteVector(centre) || !IsFiniteVector(size) || !std::isfinite(angle))
        return 0;
    const solver2d::b2PhysicsWorld* world = OpenPhysics2DQuery();
    if (world == nullptr)
        return 0;
    // Callers give degrees and the solver shapes take radians, so 90 becomes about 1.5708. The
    // size is passed on whole, and the collector halves and clamps it.
    OverlapBoxCollector2D collector(ToSolver(centre), ToSolver(size), angle * kRadiansPerDegree, filter,
        ignoreCollider, results);
    return collector.Run(*world);
}

Collider2D* OverlapBox(const Vector2f& centre, const Vector2f& size, float angle, const QueryFilter2D& filter,
    const Collider2D* ignoreCollider)
{
    return FirstOverlap([&](dynamic_array<Collider2D*>& found) {
        return OverlapBoxAll(centre, size, angle, filter, ignoreCollider, found);
    });
}

int32_t OverlapCapsuleAll(const Vector2f& centre, const Vector2f& size, int32_t direction, float angle,
    const QueryFilter2D& filter, const Collider2D* ignoreCollider, dynamic_array<Collider2D*>& results)
{
    if (!IsFiniteVector(centre) || !IsFiniteVector(size) || !std::isfinite(angle))
        return 0;
    const solver2d::b2PhysicsWorld* world = OpenPhysics2DQuery();
    if (world == nullptr)
        return 0;
    // The direction is not validated: 0 is vertical, and any other value, including a negative
    // one, is horizontal.
    OverlapCapsuleCollector2D collector(ToSolver(centre), ToSolver(size), direction, angle * kRadiansPerDegree,
        filter, ignoreCollider, results);
    return collector.Run(*world);
}

Collider2D* OverlapCapsule(const Vector2f& centre, const Vector2f& size, int32_t direction, float angle,
    const QueryFilter2D& filter, const Collider2D* ignoreCollider)
{
    return FirstOverlap([&](dynamic_array<Collider2D*>& found) {
        return OverlapCapsuleAll(centre, size, direction, angle, filter, ignoreCollider, found);
    });
}

int32_t OverlapCollider(Collider2D& collider, Rigidbody2D* rigidbody, const QueryFilter2D& filter,
    dynamic_array<Collider2D*>& results)
{
    // A collider without fixtures has no shape to search with, so it is turned away before the
    // world is opened.
    if (collider.GetShapes().empty())
        return 0;
    const solver2d::b2PhysicsWorld* world = OpenPhysics2DQuery();
    if (world == nullptr)
        return 0;
    // The synchronisation may have rebuilt the collider.
    if (collider.GetShapes().empty())
        return int32_t(results.size());
    // Without a rigid body there is no body to ignore, and colliders sharing the query's own body
    // can be reported. If the results hold 2 colliders and the search accepts 3, one of them
    // already listed, the return value is 4.
    OverlapColliderCollector2D collector(collider, rigidbody != nullptr ? rigidbody->GetBody() : nullptr, filter,
        results);
    return collector.Run(*world);
}

// The shapes are combined as a union: the first fixture that contains the point settles the
// answer, and a collider without fixtures contains nothing.
bool ColliderContainsPoint(const Collider2D& collider, const Vector2f& point)
{
    const solver2d::b2Vec2 p = ToSolver(point);
    for (const solver2d::b2Fixture* fixture : collider.GetShapes())
        if (fixture->GetShape()->ContainsPoint(fixture->GetBody()->m_Pose, p))
            return true;
    return false;
}
} // namespace Physics2DQueries
