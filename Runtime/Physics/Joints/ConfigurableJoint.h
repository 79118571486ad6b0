#pragma once
// The six-axis joint (class 153): each linear axis and each turn of the joint frame is locked,
// limited or free, with a linear limit, a twist limit between a low and a high angle, a swing
// limit about the two other axes, springs for the limits, position and velocity drives for every
// axis or one slerp drive for the whole rotation, a drive target, projection, a secondary axis
// that completes the frame, world-space axes and swapped bodies. Values are clamped silently;
// every setting is applied again whenever the kit joint is made. Main thread.
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Physics/Joints/Joint.h"
#include "Runtime/Physics/Joints/JointRecords.h"

class ConfigurableJoint : public Joint
{
    QUELT_DECLARE_OBJECT_CLASS(ConfigurableJoint, Joint)

public:
    enum Motion : int32_t
    {
        kLocked = 0,
        kLimited = 1,
        kFree = 2,
    };

    ConfigurableJoint(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ConfigurableJoint() override;

    void Reset() override;
    void CheckConsistency() override;
    /// A broken kit joint is replaced; the settings are applied to the live one, then the bodies
    /// (swapped when asked) and frames.
    void Create() override;
    /// The axis and the secondary axis orthonormalised, in world space unless configured so.
    void GetWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const override;

    /// The base's leading fields, the configurable fields, then the base's trailing fields;
    /// version 2 (version 1 kept a spring in each limit).
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Axes 0-2 linear x, y, z; 3-5 angular x, y, z.
    int32_t GetMotion(int32_t axis) const { return m_Motions[axis % 6]; }
    void SetMotion(int32_t axis, int32_t motion);
    const SoftJointLimit& GetLinearLimit() const { return m_LinearLimit; }
    const SoftJointLimit& GetLowAngularXLimit() const { return m_LowAngularXLimit; }
    const SoftJointLimit& GetHighAngularXLimit() const { return m_HighAngularXLimit; }
    const SoftJointLimit& GetAngularYLimit() const { return m_AngularYLimit; }
    const SoftJointLimit& GetAngularZLimit() const { return m_AngularZLimit; }
    void SetLinearLimit(const SoftJointLimit& limit);
    void SetLowAngularXLimit(const SoftJointLimit& limit);
    void SetHighAngularXLimit(const SoftJointLimit& limit);
    void SetAngularYLimit(const SoftJointLimit& limit);
    void SetAngularZLimit(const SoftJointLimit& limit);
    const SoftJointLimitSpring& GetLinearLimitSpring() const { return m_LinearLimitSpring; }
    const SoftJointLimitSpring& GetAngularXLimitSpring() const { return m_AngularXLimitSpring; }
    const SoftJointLimitSpring& GetAngularYZLimitSpring() const { return m_AngularYZLimitSpring; }
    void SetLinearLimitSpring(const SoftJointLimitSpring& spring);
    void SetAngularXLimitSpring(const SoftJointLimitSpring& spring);
    void SetAngularYZLimitSpring(const SoftJointLimitSpring& spring);

    /// Drives 0-2 x, y, z; 3 angular x (twist); 4 angular y and z (swing); 5 slerp.
    const JointDrive& GetDrive(int32_t index) const { return m_Drives[index % 6]; }
    void SetDrive(int32_t index, const JointDrive& drive);
    int32_t GetRotationDriveMode() const { return m_RotationDriveMode; }
    void SetRotationDriveMode(int32_t mode);
    int32_t GetProjectionMode() const { return m_ProjectionMode; }
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    float GetProjectionAngle() const { return m_ProjectionAngle; }
    void SetProjectionMode(int32_t mode);
    void SetProjectionDistance(float distance);
    void SetProjectionAngle(float degrees);

    const Vector3f& GetTargetPosition() const { return m_TargetPosition; }
    const Quaternionf& GetTargetRotation() const { return m_TargetRotation; }
    const Vector3f& GetTargetVelocity() const { return m_TargetVelocity; }
    const Vector3f& GetTargetAngularVelocity() const { return m_TargetAngularVelocity; }
    void SetTargetPosition(const Vector3f& position);
    /// A rotation with an infinite or NaN component becomes the identity.
    void SetTargetRotation(const Quaternionf& rotation);
    void SetTargetVelocity(const Vector3f& velocity);
    void SetTargetAngularVelocity(const Vector3f& velocity);

    const Vector3f& GetSecondaryAxis() const { return m_SecondaryAxis; }
    void SetSecondaryAxis(const Vector3f& axis);
    bool GetConfiguredInWorldSpace() const { return m_ConfiguredInWorldSpace; }
    void SetConfiguredInWorldSpace(bool on);
    bool GetSwapBodies() const { return m_SwapBodies; }
    void SetSwapBodies(bool on);

private:
    void ApplyD6Settings();
    void Reapply();
    void FinalizeCreateSwapped();

    int32_t m_Motions[6] = {kFree, kFree, kFree, kFree, kFree, kFree};
    SoftJointLimitSpring m_LinearLimitSpring;
    SoftJointLimit m_LinearLimit;
    SoftJointLimitSpring m_AngularXLimitSpring;
    SoftJointLimit m_LowAngularXLimit;
    SoftJointLimit m_HighAngularXLimit;
    SoftJointLimitSpring m_AngularYZLimitSpring;
    SoftJointLimit m_AngularYLimit;
    SoftJointLimit m_AngularZLimit;
    JointDrive m_Drives[6];
    int32_t m_ProjectionMode = 0;
    float m_ProjectionDistance = 0.1f;
    float m_ProjectionAngle = 180.0f;
    int32_t m_RotationDriveMode = 0;
    bool m_ConfiguredInWorldSpace = false;
    bool m_SwapBodies = false;
    Vector3f m_TargetPosition;
    Quaternionf m_TargetRotation = Quaternionf::kIdentity;
    Vector3f m_TargetVelocity;
    Vector3f m_TargetAngularVelocity;
    Vector3f m_SecondaryAxis = Vector3f(0.0f, 1.0f, 0.0f);
};

/// The twist pair rule: both limits in [-177, 177]; the low side keeps the smaller limit with its
/// own bounciness and contact distance, the high side the larger with its own.
SoftJointLimit CombineTwistLimits(const SoftJointLimit& a, const SoftJointLimit& b, bool keepHigh);
