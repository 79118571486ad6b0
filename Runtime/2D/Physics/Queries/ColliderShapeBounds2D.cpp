/*
 * Merges the world boxes of a collider's shape children into one box, placing them all with the
 * pose of the first fixture's body.
 */
#include "Runtime/2D/Physics/Queries/ColliderShapeBounds2D.h"

#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"

bool GetColliderShapeBounds2D(const Collider2D& collider, solver2d::b2Bounds& bounds)
{
    const dynamic_array<solver2d::b2Fixture*>& fixtures = collider.GetShapes();
    if (fixtures.empty())
        return false;
    const solver2d::b2Pose& pose = fixtures[0]->GetBody()->m_Pose;
    bool first = true;
    for (const solver2d::b2Fixture* fixture : fixtures)
    {
        const solver2d::b2Shape* shape = fixture->GetShape();
        for (int32_t child = 0, count = shape->ChildCount(); child < count; ++child)
        {
            solver2d::b2Bounds childBounds;
            shape->ComputeBounds(&childBounds, pose, child, false);
            // The first child replaces whatever the caller's box held, so old contents never leak
            // into the union.
            bounds = first ? childBounds : solver2d::Union(bounds, childBounds);
            first = false;
        }
    }
    // Fixtures whose shapes have no children still succeed, with a box of zero size at the body's
    // position.
    if (first)
        bounds = {pose.position, pose.position};
    return true;
}
