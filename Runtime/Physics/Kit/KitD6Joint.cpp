#include "Runtime/Physics/Kit/KitD6Joint.h"

#include <cmath>
#include <new>

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Physics/Kit/KitBullet.h"
#include "Runtime/Physics/Kit/KitJointRowBlock.h"
#include "Runtime/Physics/Kit/KitPhysics.h"

namespace
{
// Bullet turns limits into positions per step: past this they overflow, so the largest floats the
// engine passes for "no limit" stop here.
constexpr float kKitLargestLinearLimit = 1e18f;
// The middle turn of Bullet's x-y-z angles stays short of 90 degrees.
constexpr float kKitLargestMiddleAngle = 1.5607964f;

bool KitD6IsFiniteDrive(const KitD6JointDrive& drive)
{
    return drive.stiffness >= 0.0f && drive.damping >= 0.0f && drive.forceLimit >= 0.0f && std::isfinite(drive.stiffness) &&
           std::isfinite(drive.damping);
}

bool KitD6DriveActs(const KitD6JointDrive& drive)
{
    return drive.stiffness > 0.0f || drive.damping > 0.0f;
}

void KitD6ApplyDrive(btGeneric6DofSpring2Constraint& constraint, int index, const KitD6JointDrive& drive, float target,
    float targetVelocity)
{
    const bool acts = KitD6DriveActs(drive);
    constraint.enableSpring(index, acts && drive.stiffness > 0.0f);
    // Bullet's spring is explicit: one too stiff or too damped for the step gains energy every
    // step until the bodies' poses overflow. Bullet softens only such a spring (its angular
    // frequency past a quarter of the step rate, or damping past the mass per step); a spring the
    // step can follow keeps the stiffness it was given.
    constraint.setStiffness(index, drive.stiffness, true);
    constraint.setDamping(index, drive.damping, true);
    target = std::fmax(-kKitLargestDriveTarget, std::fmin(target, kKitLargestDriveTarget));
    targetVelocity = std::fmax(-kKitLargestDriveTarget, std::fmin(targetVelocity, kKitLargestDriveTarget));
    constraint.setEquilibriumPoint(index, target);
    // A velocity target is a motor whose strength the damping gives.
    const bool motor = acts && drive.damping > 0.0f && targetVelocity != 0.0f;
    constraint.enableMotor(index, motor);
    constraint.setTargetVelocity(index, targetVelocity);
    constraint.setMaxMotorForce(index, std::fmin(drive.forceLimit, kKitLargestDriveForce));
}
} // namespace

KitD6Joint* KitD6Joint::Create(KitPhysics& physics, KitActor* actor0, const KitTransform& pose0, KitActor* actor1,
    const KitTransform& pose1)
{
    MutexAutoLock lock(KitLock());
    void* memory = AllocateMemory(sizeof(KitD6Joint), 16, kMemPhysics);
    KitD6Joint* joint = new (memory) KitD6Joint(physics, actor0, pose0, actor1, pose1);
    joint->Build();
    return joint;
}

KitD6Joint::KitD6Joint(KitPhysics& physics, KitActor* actor0, const KitTransform& pose0, KitActor* actor1,
    const KitTransform& pose1)
    : KitJoint(physics, kKitJointD6, actor0, pose0, actor1, pose1)
{
}

btTypedConstraint* KitD6Joint::BuildConstraint(btRigidBody& bodyA, btRigidBody& bodyB, const btTransform& frameA,
    const btTransform& frameB)
{
    return new KitJointRowBlock<btGeneric6DofSpring2Constraint>(bodyA, bodyB, frameA, frameB, RO_XYZ);
}

void KitD6Joint::ApplyFrames(const btTransform& frameA, const btTransform& frameB)
{
    static_cast<btGeneric6DofSpring2Constraint*>(GetConstraint())->setFrames(frameA, frameB);
}

void KitD6Joint::ApplySettings()
{
    auto& constraint = *static_cast<btGeneric6DofSpring2Constraint*>(GetConstraint());
    // Bullet reads a lower end above the upper end as a free axis, equal ends as a locked one.
    const auto apply = [&constraint](int index, KitD6Motion motion, float lower, float upper, float restitution) {
        if (motion == kKitD6Locked)
            constraint.setLimit(index, 0.0f, 0.0f);
        else if (motion == kKitD6Free)
            constraint.setLimit(index, 1.0f, -1.0f);
        else
            constraint.setLimit(index, lower, upper);
        constraint.setBounce(index, restitution);
    };
    const float linear = std::fmin(m_LinearLimit.value, kKitLargestLinearLimit);
    for (int axis = 0; axis < 3; ++axis)
        apply(axis, m_Motions[axis], -linear, linear, m_LinearLimit.restitution);
    apply(3, m_Motions[3], m_TwistLimit.lower, m_TwistLimit.upper, m_TwistLimit.restitution);
    const float y = std::fmin(m_SwingLimit.yAngle, kKitLargestMiddleAngle);
    apply(4, m_Motions[4], -y, y, m_SwingLimit.restitution);
    apply(5, m_Motions[5], -m_SwingLimit.zAngle, m_SwingLimit.zAngle, m_SwingLimit.restitution);

    btVector3 angles(0.0f, 0.0f, 0.0f);
    btGeneric6DofSpring2Constraint::matrixToEulerXYZ(btMatrix3x3(ToBullet(m_DrivePosition.q)), angles);
    for (int axis = 0; axis < 3; ++axis)
        KitD6ApplyDrive(constraint, axis, m_Drives[axis], m_DrivePosition.p[axis], m_DriveLinearVelocity[axis]);
    const bool slerp = KitD6DriveActs(m_Drives[kKitD6DriveSlerp]);
    const KitD6JointDrive& twist = slerp ? m_Drives[kKitD6DriveSlerp] : m_Drives[kKitD6DriveTwist];
    const KitD6JointDrive& swing = slerp ? m_Drives[kKitD6DriveSlerp] : m_Drives[kKitD6DriveSwing];
    // Bullet's turning motors move the first body against the second, the opposite of the
    // angles' sense (its linear motors follow the positions').
    KitD6ApplyDrive(constraint, 3, twist, angles.x(), -m_DriveAngularVelocity.x);
    KitD6ApplyDrive(constraint, 4, swing, angles.y(), -m_DriveAngularVelocity.y);
    KitD6ApplyDrive(constraint, 5, swing, angles.z(), -m_DriveAngularVelocity.z);
}

void KitD6Joint::SetMotion(KitD6Axis axis, KitD6Motion motion)
{
    MutexAutoLock lock(KitLock());
    if (axis > kKitD6AxisSwing2 || motion < kKitD6Locked || motion > kKitD6Free)
    {
        GetPhysics()->ReportError(kKitErrorInvalidParameter, "KitD6Joint::SetMotion: no such axis or motion", __FILE__, __LINE__);
        return;
    }
    m_Motions[axis] = motion;
    SettingsChanged();
}

void KitD6Joint::SetLinearLimit(const KitJointLinearLimit& limit)
{
    MutexAutoLock lock(KitLock());
    if (!(limit.value >= 0.0f) || !std::isfinite(limit.restitution) || !std::isfinite(limit.stiffness) ||
        !std::isfinite(limit.damping) || !std::isfinite(limit.contactDistance))
    {
        GetPhysics()->ReportError(kKitErrorInvalidParameter, "KitD6Joint::SetLinearLimit: the limit is not finite or negative", __FILE__, __LINE__);
        return;
    }
    m_LinearLimit = limit;
    SettingsChanged();
}

void KitD6Joint::SetTwistLimit(const KitJointAngularLimitPair& limit)
{
    MutexAutoLock lock(KitLock());
    if (!std::isfinite(limit.lower) || !std::isfinite(limit.upper) || limit.lower > limit.upper ||
        !std::isfinite(limit.restitution) || !std::isfinite(limit.stiffness) || !std::isfinite(limit.damping) ||
        !std::isfinite(limit.contactDistance))
    {
        GetPhysics()->ReportError(kKitErrorInvalidParameter, "KitD6Joint::SetTwistLimit: the limit is not finite or not ordered", __FILE__, __LINE__);
        return;
    }
    m_TwistLimit = limit;
    SettingsChanged();
}

void KitD6Joint::SetSwingLimit(const KitJointLimitCone& limit)
{
    MutexAutoLock lock(KitLock());
    if (!(limit.yAngle >= 0.0f) || !(limit.zAngle >= 0.0f) || !std::isfinite(limit.yAngle) || !std::isfinite(limit.zAngle) ||
        !std::isfinite(limit.restitution) || !std::isfinite(limit.stiffness) || !std::isfinite(limit.damping) ||
        !std::isfinite(limit.contactDistance))
    {
        GetPhysics()->ReportError(kKitErrorInvalidParameter, "KitD6Joint::SetSwingLimit: the limit is not finite or negative", __FILE__, __LINE__);
        return;
    }
    m_SwingLimit = limit;
    SettingsChanged();
}

void KitD6Joint::SetDrive(KitD6Drive index, const KitD6JointDrive& drive)
{
    MutexAutoLock lock(KitLock());
    if (index > kKitD6DriveSlerp || !KitD6IsFiniteDrive(drive))
    {
        GetPhysics()->ReportError(kKitErrorInvalidParameter, "KitD6Joint::SetDrive: no such drive, or a value is negative or NaN", __FILE__, __LINE__);
        return;
    }
    m_Drives[index] = drive;
    SettingsChanged();
}

void KitD6Joint::SetDrivePosition(const KitTransform& pose)
{
    MutexAutoLock lock(KitLock());
    btQuaternion q = ToBullet(pose.q);
    // Scaled to its largest component first: the squared length of a rotation with components
    // near the largest float overflows, and dividing by it would leave no rotation at all.
    const float largest =
        std::fmax(std::fmax(std::fabs(pose.q.x), std::fabs(pose.q.y)), std::fmax(std::fabs(pose.q.z), std::fabs(pose.q.w)));
    if (!IsFinitePose(pose) || !(largest > 0.0f))
    {
        GetPhysics()->ReportError(kKitErrorInvalidParameter, "KitD6Joint::SetDrivePosition: the pose is not finite", __FILE__, __LINE__);
        return;
    }
    q /= largest;
    q.normalize();
    m_DrivePosition.p = pose.p;
    m_DrivePosition.q = FromBullet(q);
    SettingsChanged();
}

void KitD6Joint::GetDriveVelocity(Vector3f& linear, Vector3f& angular) const
{
    linear = m_DriveLinearVelocity;
    angular = m_DriveAngularVelocity;
}

void KitD6Joint::SetDriveVelocity(const Vector3f& linear, const Vector3f& angular)
{
    MutexAutoLock lock(KitLock());
    if (!IsFiniteVector(linear) || !IsFiniteVector(angular))
    {
        GetPhysics()->ReportError(kKitErrorInvalidParameter, "KitD6Joint::SetDriveVelocity: the velocity is not finite", __FILE__, __LINE__);
        return;
    }
    m_DriveLinearVelocity = linear;
    m_DriveAngularVelocity = angular;
    SettingsChanged();
}
