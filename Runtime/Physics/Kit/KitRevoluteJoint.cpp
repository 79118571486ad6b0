/*
 * Builds a hinge on Bullet's six-axis spring constraint by locking five axes and leaving the turn
 * about x to a limit and a motor. The setters check and store a value under the kit lock, then
 * call the base class's SettingsChanged; ApplySettings is what writes the stored values into the
 * constraint. A refused value is reported and leaves the joint as it was.
 */
#include "Runtime/Physics/Kit/KitRevoluteJoint.h"

#include <cmath>
#include <new>

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Physics/Kit/KitBullet.h"
#include "Runtime/Physics/Kit/KitJointRowBlock.h"
#include "Runtime/Physics/Kit/KitPhysics.h"

KitRevoluteJoint* KitRevoluteJoint::Create(KitPhysics& physics, KitActor* actor0, const KitTransform& pose0,
    KitActor* actor1, const KitTransform& pose1)
{
    MutexAutoLock lock(KitLock());
    void* memory = AllocateMemory(sizeof(KitRevoluteJoint), 16, kMemPhysics);
    // The joint is fully constructed before Build runs, because a virtual call made from the base
    // constructor could not reach this class's overrides.
    KitRevoluteJoint* joint = new (memory) KitRevoluteJoint(physics, actor0, pose0, actor1, pose1);
    joint->Build();
    return joint;
}

KitRevoluteJoint::KitRevoluteJoint(KitPhysics& physics, KitActor* actor0, const KitTransform& pose0, KitActor* actor1,
    const KitTransform& pose1)
    : KitJoint(physics, kKitJointRevolute, actor0, pose0, actor1, pose1)
{
}

btTypedConstraint* KitRevoluteJoint::BuildConstraint(btRigidBody& bodyA, btRigidBody& bodyB, const btTransform& frameA,
    const btTransform& frameB)
{
    return new KitJointRowBlock<btGeneric6DofSpring2Constraint>(bodyA, bodyB, frameA, frameB, RO_XYZ);
}

void KitRevoluteJoint::ApplyFrames(const btTransform& frameA, const btTransform& frameB)
{
    static_cast<btGeneric6DofSpring2Constraint*>(GetConstraint())->setFrames(frameA, frameB);
}

void KitRevoluteJoint::ApplySettings()
{
    auto* constraint = static_cast<btGeneric6DofSpring2Constraint*>(GetConstraint());
    // Axes 0 to 2 are the linear ones and 3 to 5 the angular ones. Equal ends lock an axis, so
    // only axis 3, the turn about x, stays open.
    for (int axis = 0; axis < 3; ++axis)
        constraint->setLimit(axis, 0.0f, 0.0f);
    constraint->setLimit(4, 0.0f, 0.0f);
    constraint->setLimit(5, 0.0f, 0.0f);
    // Bullet reads a lower end above the upper end as a free axis.
    if ((m_RevoluteFlags & kKitRevoluteLimitEnabled) != 0)
        constraint->setLimit(3, m_Limit.lower, m_Limit.upper);
    else
        constraint->setLimit(3, 1.0f, -1.0f);
    constraint->setBounce(3, m_Limit.restitution);
    const bool drive = (m_RevoluteFlags & kKitRevoluteDriveEnabled) != 0;
    constraint->enableMotor(3, drive);
    // Bullet's motor turns the first body against the second: the opposite of the angle's sense.
    constraint->setTargetVelocity(3, -std::fmax(-kKitLargestDriveTarget, std::fmin(m_DriveVelocity, kKitLargestDriveTarget)));
    // SetDriveForceLimit accepts infinity and the default is the largest float, so the force is
    // capped here; the getter still answers the stored value.
    constraint->setMaxMotorForce(3, std::fmin(m_DriveForceLimit, kKitLargestDriveForce));
}

void KitRevoluteJoint::SetLimit(const KitJointAngularLimitPair& limit)
{
    MutexAutoLock lock(KitLock());
    const bool finite = std::isfinite(limit.lower) && std::isfinite(limit.upper) && std::isfinite(limit.restitution) &&
                        std::isfinite(limit.bounceThreshold) && std::isfinite(limit.contactDistance);
    // Equal ends pass and lock the angle, just as the other axes are locked.
    if (!finite || limit.lower > limit.upper)
    {
        GetPhysics()->ReportError(kKitErrorInvalidParameter, "KitRevoluteJoint::SetLimit: the limit is not finite or not ordered", __FILE__, __LINE__);
        return;
    }
    m_Limit = limit;
    SettingsChanged();
}

void KitRevoluteJoint::SetDriveVelocity(float velocity)
{
    MutexAutoLock lock(KitLock());
    if (!std::isfinite(velocity))
    {
        GetPhysics()->ReportError(kKitErrorInvalidParameter, "KitRevoluteJoint::SetDriveVelocity: the velocity is not finite", __FILE__, __LINE__);
        return;
    }
    m_DriveVelocity = velocity;
    SettingsChanged();
}

void KitRevoluteJoint::SetDriveForceLimit(float limit)
{
    MutexAutoLock lock(KitLock());
    // The test is negated so that NaN, which fails every comparison, is refused along with
    // negative values; 0 passes.
    if (!(limit >= 0.0f))
    {
        GetPhysics()->ReportError(kKitErrorInvalidParameter, "KitRevoluteJoint::SetDriveForceLimit: the limit must not be negative", __FILE__, __LINE__);
        return;
    }
    m_DriveForceLimit = limit;
    SettingsChanged();
}

void KitRevoluteJoint::SetRevoluteJointFlag(KitRevoluteJointFlags flag, bool on)
{
    MutexAutoLock lock(KitLock());
    // The other flags keep their bits: with limit and drive both on (3), switching the drive (2)
    // off leaves 1.
    m_RevoluteFlags = on ? (m_RevoluteFlags | flag) : (m_RevoluteFlags & ~static_cast<uint32_t>(flag));
    SettingsChanged();
}
