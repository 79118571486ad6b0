#pragma once
// The six-axis kit joint: each of the three linear axes and the twist (x), swing 1 (y) and
// swing 2 (z) turns of actor 1's frame against actor 0's is locked, limited or free; springs
// drive them towards a target pose and velocity.
//
// Where Bullet's six-axis constraint differs from a cone and a sphere: the swing limit bounds the
// y and z turns each on its own (a box of angles, not an elliptic cone), the y turn never passes
// 90 degrees (the middle angle of Bullet's x-y-z decomposition), a limited linear axis is bounded
// on its own ([-value, value] per axis, not a sphere), the slerp drive is a spring on each of the
// three turns, a drive's force limit bounds its velocity part only (Bullet's springs have no
// bound), a drive's target position and velocity are kept within 1e6, and projection tolerances
// are stored and answered. Main thread.
#include "Runtime/Physics/Kit/KitJoint.h"
#include "Runtime/Physics/Kit/KitJointLimits.h"

enum KitD6Axis : uint32_t
{
    kKitD6AxisX = 0,
    kKitD6AxisY = 1,
    kKitD6AxisZ = 2,
    kKitD6AxisTwist = 3,
    kKitD6AxisSwing1 = 4,
    kKitD6AxisSwing2 = 5,
};

enum KitD6Motion : int32_t
{
    kKitD6Locked = 0,
    kKitD6Limited = 1,
    kKitD6Free = 2,
};

enum KitD6Drive : uint32_t
{
    kKitD6DriveX = 0,
    kKitD6DriveY = 1,
    kKitD6DriveZ = 2,
    kKitD6DriveSwing = 3,
    kKitD6DriveTwist = 4,
    kKitD6DriveSlerp = 5,
};

class KitD6Joint final : public KitJoint
{
public:
    /// The joint as this kind, or null for another kind or none.
    static KitD6Joint* Cast(KitJoint* joint)
    {
        return joint != nullptr && joint->GetJointType() == kKitJointD6 ? static_cast<KitD6Joint*>(joint) : nullptr;
    }
    /// Every axis starts locked, as a new six-axis joint does.
    static KitD6Joint* Create(KitPhysics& physics, KitActor* actor0, const KitTransform& pose0, KitActor* actor1,
        const KitTransform& pose1);

    KitD6Motion GetMotion(KitD6Axis axis) const { return m_Motions[axis % 6]; }
    /// A motion outside 0-2 is refused (reported).
    void SetMotion(KitD6Axis axis, KitD6Motion motion);

    const KitJointLinearLimit& GetLinearLimit() const { return m_LinearLimit; }
    const KitJointAngularLimitPair& GetTwistLimit() const { return m_TwistLimit; }
    const KitJointLimitCone& GetSwingLimit() const { return m_SwingLimit; }
    /// Records with a value that is not finite are refused (reported); so is a negative linear
    /// value, a twist pair out of order and a negative swing angle.
    void SetLinearLimit(const KitJointLinearLimit& limit);
    void SetTwistLimit(const KitJointAngularLimitPair& limit);
    void SetSwingLimit(const KitJointLimitCone& limit);

    const KitD6JointDrive& GetDrive(KitD6Drive index) const { return m_Drives[index % 6]; }
    /// Stiffness, damping and force limit must not be negative or NaN (else reported).
    void SetDrive(KitD6Drive index, const KitD6JointDrive& drive);
    const KitTransform& GetDrivePosition() const { return m_DrivePosition; }
    /// A pose that is not finite is refused; the rotation is normalised.
    void SetDrivePosition(const KitTransform& pose);
    void GetDriveVelocity(Vector3f& linear, Vector3f& angular) const;
    void SetDriveVelocity(const Vector3f& linear, const Vector3f& angular);

    float GetProjectionLinearTolerance() const { return m_ProjectionLinearTolerance; }
    float GetProjectionAngularTolerance() const { return m_ProjectionAngularTolerance; }
    void SetProjectionLinearTolerance(float tolerance) { m_ProjectionLinearTolerance = tolerance; }
    void SetProjectionAngularTolerance(float tolerance) { m_ProjectionAngularTolerance = tolerance; }

private:
    KitD6Joint(KitPhysics& physics, KitActor* actor0, const KitTransform& pose0, KitActor* actor1, const KitTransform& pose1);
    btTypedConstraint* BuildConstraint(btRigidBody& bodyA, btRigidBody& bodyB, const btTransform& frameA,
        const btTransform& frameB) override;
    void ApplySettings() override;
    void ApplyFrames(const btTransform& frameA, const btTransform& frameB) override;

    KitD6Motion m_Motions[6] = {kKitD6Locked, kKitD6Locked, kKitD6Locked, kKitD6Locked, kKitD6Locked, kKitD6Locked};
    KitJointLinearLimit m_LinearLimit;
    KitJointAngularLimitPair m_TwistLimit;
    KitJointLimitCone m_SwingLimit;
    KitD6JointDrive m_Drives[6];
    KitTransform m_DrivePosition;
    Vector3f m_DriveLinearVelocity;
    Vector3f m_DriveAngularVelocity;
    float m_ProjectionLinearTolerance = 1e10f;
    float m_ProjectionAngularTolerance = 3.1415927f;
};
