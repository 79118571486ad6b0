/*
 * Finds the smallest separation between two colliders by trying each shape child of one against
 * each shape child of the other. A pair whose cores are further apart than their radii is answered
 * from the closest points; any other pair goes through a temporary contact, which can measure
 * penetration as a negative distance. Both routes fill the same per-pair record, and the lowest
 * distance wins, so a deep overlap beats a shallow one and an overlap beats a gap.
 */
#include "Runtime/2D/Physics/Queries/ColliderDistance2D.h"

#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Queries/Physics2DQueryOpening.h"
#include "Runtime/2D/Physics/Queries/QueryVectors2D.h"
#include "Runtime/2D/Solver/Collision/Distance.h"
#include "Runtime/2D/Solver/Collision/Manifold.h"
#include "Runtime/2D/Solver/Common/SmallBlockPool.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Dynamics/PairContact.h"

namespace Physics2DQueries
{
namespace
{
struct ChildSeparation2D
{
    solver2d::b2Vec2 pointA;
    solver2d::b2Vec2 pointB;
    solver2d::b2Vec2 normal;
    float distance;
};

// Two children apart beyond their radii: the closest points moved out onto the rounded surfaces.
ChildSeparation2D SeparationApart(const solver2d::b2DistanceResult& result, float radiusA, float radiusB)
{
    // The normal runs from B to A, so A's point moves back along it and B's point moves forward.
    // For circles of radius 1 with A at x = 5 and B at x = 0, the normal is (1, 0), the points are
    // x = 4 and x = 1, and the distance is 5 - 1 - 1 = 3.
    solver2d::b2Vec2 n = result.pointA - result.pointB;
    if (n.Length() >= solver2d::kSolverEpsilon)
        n.Normalize();
    return {result.pointA - radiusA * n, result.pointB + radiusB * n, n, result.distance - radiusA - radiusB};
}

// Two children touching or overlapping: the deepest point of a throw-away contact. False when the
// pair has no contact type or the contact finds no point.
bool SeparationInContact(solver2d::b2Fixture* fixtureA, int32_t childA, solver2d::b2Fixture* fixtureB, int32_t childB,
    solver2d::SmallBlockPool& pool, ChildSeparation2D& separation)
{
    solver2d::b2PairContact* contact = solver2d::b2PairContact::Make(fixtureA, childA, fixtureB, childB, &pool);
    if (contact == nullptr)
        return false;
    // The contact may hold the two fixtures in the opposite order. The poses and radii follow the
    // contact's order, and only the normal has to be turned back to the caller's.
    const bool swapped = contact->GetFixtureA() != fixtureA;
    const solver2d::b2Pose& poseA = contact->GetFixtureA()->GetBody()->m_Pose;
    const solver2d::b2Pose& poseB = contact->GetFixtureB()->GetBody()->m_Pose;
    solver2d::b2ContactManifold manifold;
    contact->ComputeManifold(&manifold, poseA, poseB);
    const bool found = manifold.pointCount > 0;
    if (found)
    {
        solver2d::b2WorldContactManifold world;
        solver2d::b2BuildWorldManifold(&world, manifold, poseA, contact->m_RadiusA, poseB, contact->m_RadiusB);
        const solver2d::b2Vec2 n = swapped ? -world.normal : world.normal;
        solver2d::b2Vec2 p = world.points[0];
        float s = world.separations[0];
        // Two contact points are merged into their midpoint and mean depth: separations of -0.1
        // and -0.3 give -0.2.
        if (manifold.pointCount > 1)
        {
            p = 0.5f * (world.points[0] + world.points[1]);
            s = 0.5f * (world.separations[0] + world.separations[1]);
        }
        // The point lies midway between the surfaces, so each side is half the separation away.
        // With p = (0, 0), n = (1, 0) and s = -0.2, A's point is (0.1, 0) and B's is (-0.1, 0).
        separation = {p - (0.5f * s) * n, p + (0.5f * s) * n, n, s};
    }
    // Without points the discard wakes neither body: a query never disturbs the world.
    contact->m_Manifold.pointCount = 0;
    solver2d::b2PairContact::Discard(contact, &pool);
    return found;
}
} // namespace

void Distance(ColliderSeparation2D& result, const Collider2D& colliderA, const Collider2D& colliderB)
{
    result = ColliderSeparation2D();
    if (colliderA.GetShapes().empty() || colliderB.GetShapes().empty())
        return;
    // Opening the query can synchronise the world and rebuild a collider, so the fixtures are
    // checked again before they are used.
    if (OpenPhysics2DQuery() == nullptr || colliderA.GetShapes().empty() || colliderB.GetShapes().empty())
        return;

    // One pool serves every temporary contact of this call; each contact is discarded into it
    // before the next pair is tried.
    solver2d::SmallBlockPool pool;
    ChildSeparation2D best = {};
    best.distance = solver2d::kSolverMaxFloat;
    bool any = false;
    for (solver2d::b2Fixture* fixtureA : colliderA.GetShapes())
    {
        const solver2d::b2Shape* shapeA = fixtureA->GetShape();
        for (int32_t childA = 0, countA = shapeA->ChildCount(); childA < countA; ++childA)
        {
            for (solver2d::b2Fixture* fixtureB : colliderB.GetShapes())
            {
                const solver2d::b2Shape* shapeB = fixtureB->GetShape();
                for (int32_t childB = 0, countB = shapeB->ChildCount(); childB < countB; ++childB)
                {
                    solver2d::b2DistanceRequest request;
                    request.proxyA.Set(shapeA, childA);
                    request.proxyB.Set(shapeB, childB);
                    request.poseA = fixtureA->GetBody()->m_Pose;
                    request.poseB = fixtureB->GetBody()->m_Pose;
                    // The distance is measured between the cores because SeparationApart subtracts
                    // the radii itself; including them here would count them twice.
                    request.includeRadii = false;
                    solver2d::b2GjkCache cache;
                    solver2d::b2DistanceResult distance;
                    solver2d::b2ShapeDistance(&distance, &cache, request);
                    const float radiusA = shapeA->m_radius;
                    const float radiusB = shapeB->m_radius;
                    ChildSeparation2D separation;
                    // The epsilon test matters when both radii are nearly zero: cores that
                    // coincide give no direction to normalise, so they take the contact route.
                    if (distance.distance > radiusA + radiusB && distance.distance > solver2d::kSolverEpsilon)
                        separation = SeparationApart(distance, radiusA, radiusB);
                    else if (!SeparationInContact(fixtureA, childA, fixtureB, childB, pool, separation))
                        continue;
                    // The comparison is strict, so of equal distances the first pair found is
                    // kept.
                    if (separation.distance < best.distance)
                    {
                        best = separation;
                        any = true;
                    }
                }
            }
        }
    }
    // No pair of children gave a value (overlapping edges, a pair without a contact type): that is
    // no answer, not a distance of 0.
    if (!any)
        return;
    result.pointA = ToEngine(best.pointA);
    result.pointB = ToEngine(best.pointB);
    result.normal = ToEngine(best.normal);
    result.distance = best.distance;
    result.valid = 1;
}
} // namespace Physics2DQueries
