/*
 * Holds the settings of a distance joint and copies them into a KitDistanceRow, the constraint
 * that Bullet's solver works on. The overrides make the row, move its pivots and fill its
 * settings. A number setter takes the kit lock, checks the value through Accept and stores it in
 * the joint; SettingsChanged follows where the row uses the value. The joint's own fields are the
 * source, and the row only has a copy.
 */
#include "Runtime/Physics/Kit/KitDistanceJoint.h"

#include <cmath>
#include <new>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Physics/Kit/KitBullet.h"
#include "Runtime/Physics/Kit/KitDistanceRow.h"
#include "Runtime/Physics/Kit/KitPhysics.h"


KitDistanceJoint* KitDistanceJoint::Create(KitPhysics& physics, KitActor* actor0, const KitTransform& pose0,
    KitActor* actor1, const KitTransform& pose1)
{
    MutexAutoLock lock(KitLock());
    void* memory = AllocateMemory(sizeof(KitDistanceJoint), 16, kMemPhysics);
    KitDistanceJoint* joint = new (memory) KitDistanceJoint(physics, actor0, pose0, actor1, pose1);
    // Build waits until the object is complete: during the base constructor a virtual call would
    // not reach this class's overrides.
    joint->Build();
    return joint;
}

KitDistanceJoint::KitDistanceJoint(KitPhysics& physics, KitActor* actor0, const KitTransform& pose0, KitActor* actor1,
    const KitTransform& pose1)
    : KitJoint(physics, kKitJointDistance, actor0, pose0, actor1, pose1)
{
}

btTypedConstraint* KitDistanceJoint::BuildConstraint(btRigidBody& bodyA, btRigidBody& bodyB, const btTransform& frameA,
    const btTransform& frameB)
{
    // Only the origins matter to a distance, so the rotations of the frames are dropped.
    return new KitDistanceRow(bodyA, bodyB, frameA.getOrigin(), frameB.getOrigin());
}

void KitDistanceJoint::ApplyFrames(const btTransform& frameA, const btTransform& frameB)
{
    // The cast relies on BuildConstraint making no other type. The pointer is used untested, so a
    // constraint must exist by now.
    auto* row = static_cast<KitDistanceRow*>(GetConstraint());
    row->m_PivotA = frameA.getOrigin();
    row->m_PivotB = frameB.getOrigin();
}

void KitDistanceJoint::ApplySettings()
{
    // Needs an existing row, as ApplyFrames does. The whole set is copied whichever value changed;
    // a new setting has to be added here or the row never sees it.
    auto* row = static_cast<KitDistanceRow*>(GetConstraint());
    row->settings.minDistance = m_MinDistance;
    row->settings.maxDistance = m_MaxDistance;
    row->settings.stiffness = m_Stiffness;
    row->settings.damping = m_Damping;
    row->settings.flags = m_DistanceFlags;
}

bool KitDistanceJoint::Accept(float value, bool finite, const char* message)
{
    // NaN fails the comparison with zero, so it is refused even when `finite` is false and
    // infinity passes. Zero is accepted.
    if (value >= 0.0f && (!finite || std::isfinite(value)))
        return true;
    GetPhysics()->ReportError(kKitErrorInvalidParameter, message, __FILE__, __LINE__);
    return false;
}

void KitDistanceJoint::SetMinDistance(float distance)
{
    MutexAutoLock lock(KitLock());
    if (!Accept(distance, true, "KitDistanceJoint::SetMinDistance: the distance must be finite and not negative"))
        return;
    m_MinDistance = distance;
    SettingsChanged();
}

// The two distances are not compared with each other, so they can be set in either order.
void KitDistanceJoint::SetMaxDistance(float distance)
{
    MutexAutoLock lock(KitLock());
    if (!Accept(distance, true, "KitDistanceJoint::SetMaxDistance: the distance must be finite and not negative"))
        return;
    m_MaxDistance = distance;
    SettingsChanged();
}

void KitDistanceJoint::SetStiffness(float stiffness)
{
    MutexAutoLock lock(KitLock());
    if (!Accept(stiffness, true, "KitDistanceJoint::SetStiffness: the stiffness must be finite and not negative"))
        return;
    m_Stiffness = stiffness;
    SettingsChanged();
}

void KitDistanceJoint::SetDamping(float damping)
{
    MutexAutoLock lock(KitLock());
    if (!Accept(damping, true, "KitDistanceJoint::SetDamping: the damping must be finite and not negative"))
        return;
    m_Damping = damping;
    SettingsChanged();
}

void KitDistanceJoint::SetTolerance(float tolerance)
{
    MutexAutoLock lock(KitLock());
    if (!Accept(tolerance, true, "KitDistanceJoint::SetTolerance: the tolerance must be finite and not negative"))
        return;
    // No SettingsChanged here, since the row's settings hold no tolerance.
    m_Tolerance = tolerance;
}

void KitDistanceJoint::SetDistanceJointFlag(KitDistanceJointFlags flag, bool on)
{
    MutexAutoLock lock(KitLock());
    // Other bits stay as they were: from 2, turning 8 on gives 10, and turning 2 off then leaves
    // 8. The casts undo the promotion to int.
    m_DistanceFlags = on ? static_cast<uint16_t>(m_DistanceFlags | flag) : static_cast<uint16_t>(m_DistanceFlags & ~flag);
    SettingsChanged();
}

float KitDistanceJoint::GetDistance() const
{
    MutexAutoLock lock(KitLock());
    const auto* row = static_cast<const KitDistanceRow*>(GetConstraint());
    return row != nullptr ? row->Distance() : 0.0f;
}
