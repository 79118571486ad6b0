/*
 * Asks the 2D ray query for the single nearest hit and copies it into a record of plain floats and
 * instance ids, taking the depth from the ray because a 2D point has no z.
 */
#include "Runtime/2D/Physics/Queries/CameraRayIntersection2D.h"

#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Queries/RayQueries2D.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"

namespace Physics2DQueries
{
bool GetCameraRayIntersection(const float origin[3], const float direction[3], uint32_t layerMask, float length,
    PhysicsRayHit& hit)
{
    const Vector3f rayOrigin(origin[0], origin[1], origin[2]);
    const Vector3f rayDirection(direction[0], direction[1], direction[2]);
    RaycastHit2D nearest;
    if (GetRayIntersection(rayOrigin, rayDirection, int32_t(layerMask), nullptr, &nearest, 1, length) == 0)
        return false;
    // The intersection measures along the unit direction.
    const float directionLength = Magnitude(rayDirection);
    // A zero direction gives a zero unit vector rather than a division by zero. With origin z -10,
    // direction (0, 0, 2) and distance 10 the depth is 0, where the raw direction would give 10.
    const Vector3f unit = directionLength > 0.0f ? rayDirection / directionLength : Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f point = rayOrigin + unit * nearest.distance;
    hit.point[0] = nearest.point.x;
    hit.point[1] = nearest.point.y;
    hit.point[2] = point.z;
    hit.normal[0] = nearest.normal.x;
    hit.normal[1] = nearest.normal.y;
    hit.normal[2] = 0.0f;
    hit.distance = nearest.distance;
    hit.colliderInstanceID = nearest.collider->GetInstanceID();
    hit.gameObjectInstanceID = nearest.collider->GetGameObjectInstanceID();
    return true;
}
} // namespace Physics2DQueries
