// The physics query object's closest point and penetration of colliders at chosen poses.
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"
#include "Runtime/Physics/Colliders/MeshCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Kit/KitGeometryQuery.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Queries/PhysicsQuery.h"

namespace
{
// Unlike the scene queries, the geometry queries below need no scene, so only the Transforms are
// synced.
void SyncBeforeGeometryQuery()
{
    if (PhysicsManager* manager = GetPhysicsManagerIfExists())
        manager->AutoSyncTransforms();
}

// Compares the exact class name, so a derived class with another name does not match.
bool IsClassNamed(const Collider& collider, const char* name)
{
    return std::strcmp(collider.GetTypeRecord()->className, name) == 0;
}
} // namespace

// Gives the pose of the collider's shape as if the collider stood at the given position and
// rotation. A type other than box, sphere or capsule keeps the default centre and turn.
KitTransform PhysicsQuery::GetColliderPoseAt(const Collider& collider, const Vector3f& position, const Quaternionf& rotation)
{
    Vector3f centre;
    Quaternionf turn;
    if (collider.IsDerivedFrom(*BoxCollider::GetClassTypeRecord()))
        centre = static_cast<const BoxCollider&>(collider).GetCenter();
    else if (collider.IsDerivedFrom(*SphereCollider::GetClassTypeRecord()))
        centre = static_cast<const SphereCollider&>(collider).GetCenter();
    else if (collider.IsDerivedFrom(*CapsuleCollider::GetClassTypeRecord()))
    {
        const CapsuleCollider& capsule = static_cast<const CapsuleCollider&>(collider);
        centre = capsule.GetCenter();
        // The kit's capsule lies along x; this turns it to the axis chosen on the collider.
        turn = capsule.GetDirectionRotation();
    }
    KitTransform pose;
    // The centre is local to the collider, so it is rotated before being added. With position
    // (10,0,0), a quarter turn about z and centre (1,0,0), the pose lies at (10,1,0).
    pose.p = position + RotateVectorByQuat(rotation, centre);
    // The order matters: the capsule's own turn applies first, then the collider's rotation.
    pose.q = rotation * turn;
    return pose;
}

// Measures against the given pose, not the collider's current one. An unsupported collider, or one
// without a shape, gives the point back.
Vector3f PhysicsQuery::ClosestPoint(const Vector3f& point, const Collider& collider, const Vector3f& position, const Quaternionf& rotation)
{
    // Wheels, terrain and concave meshes have no closed surface to measure to.
    const bool concave = collider.IsDerivedFrom(*MeshCollider::GetClassTypeRecord()) && !static_cast<const MeshCollider&>(collider).GetConvex();
    if (IsClassNamed(collider, "WheelCollider") || IsClassNamed(collider, "TerrainCollider") || concave)
    {
        ReportLogEntry("Physics.ClosestPoint can only be used with a BoxCollider, SphereCollider, CapsuleCollider and a convex MeshCollider.",
            0, "", 0, kLogModeWarning, 0);
        return point;
    }
    // Without a shape there is nothing to sync for. The shape is fetched again afterwards, since
    // the sync may change it.
    if (collider.GetShape() == nullptr)
        return point;
    SyncBeforeGeometryQuery();
    const KitShape* shape = collider.GetShape();
    if (shape == nullptr)
        return point;
    Vector3f closest;
    const float distance = KitPointDistance(point, shape->GetGeometry(), GetColliderPoseAt(collider, position, rotation), closest);
    // A distance of 0 or less means no separation, as for a point inside, which is then its own
    // closest point.
    return distance > 0.0f ? closest : point;
}

// Tests the two shapes at the given poses. Without both shapes it returns false and leaves
// direction and distance unwritten.
bool PhysicsQuery::ComputePenetration(const Collider& colliderA, const Vector3f& positionA, const Quaternionf& rotationA,
    const Collider& colliderB, const Vector3f& positionB, const Quaternionf& rotationB, Vector3f& direction, float& distance)
{
    if (colliderA.GetShape() == nullptr || colliderB.GetShape() == nullptr)
        return false;
    SyncBeforeGeometryQuery();
    // Repeated because the sync may have changed either collider's shape.
    if (colliderA.GetShape() == nullptr || colliderB.GetShape() == nullptr)
        return false;
    return KitComputePenetration(direction, distance, colliderA.GetShape()->GetGeometry(), GetColliderPoseAt(colliderA, positionA, rotationA),
        colliderB.GetShape()->GetGeometry(), GetColliderPoseAt(colliderB, positionB, rotationB));
}
