#pragma once
// The ball-and-socket joint of ragdolls (class 144): the bodies stay together at the anchor and
// their rotation is limited, a twist about the axis between a low and a high limit and a swing
// about the swing axis and the third axis, each group softened by its spring. Always a six-axis
// kit joint with its linear axes locked. Values are clamped silently. Main thread.
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Physics/Joints/Joint.h"
#include "Runtime/Physics/Joints/JointRecords.h"

class CharacterJoint : public Joint
{
    QUELT_DECLARE_OBJECT_CLASS(CharacterJoint, Joint)

public:
    CharacterJoint(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CharacterJoint() override;

    /// Twist -20 to 70, swings 40, projection 0.1 and 180 degrees.
    void Reset() override;
    void CheckConsistency() override;
    /// A live kit joint is reconfigured in place; a broken one is replaced.
    void Create() override;
    /// The axis (or (1, 0, 0) when too short) and the swing axis, orthonormalised, in world space.
    void GetWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const override;

    /// The base's leading fields, "m_SwingAxis", the limits and springs, the projection, then the
    /// base's trailing fields; version 2 (version 1 kept a spring in each limit).
    QUELT_DECLARE_OBJECT_TRANSFERS

    const Vector3f& GetSwingAxis() const { return m_SwingAxis; }
    void SetSwingAxis(const Vector3f& axis);
    const SoftJointLimitSpring& GetTwistLimitSpring() const { return m_TwistLimitSpring; }
    const SoftJointLimitSpring& GetSwingLimitSpring() const { return m_SwingLimitSpring; }
    const SoftJointLimit& GetLowTwistLimit() const { return m_LowTwistLimit; }
    const SoftJointLimit& GetHighTwistLimit() const { return m_HighTwistLimit; }
    const SoftJointLimit& GetSwing1Limit() const { return m_Swing1Limit; }
    const SoftJointLimit& GetSwing2Limit() const { return m_Swing2Limit; }
    void SetTwistLimitSpring(const SoftJointLimitSpring& spring);
    void SetSwingLimitSpring(const SoftJointLimitSpring& spring);
    void SetLowTwistLimit(const SoftJointLimit& limit);
    void SetHighTwistLimit(const SoftJointLimit& limit);
    void SetSwing1Limit(const SoftJointLimit& limit);
    void SetSwing2Limit(const SoftJointLimit& limit);
    bool GetEnableProjection() const { return m_EnableProjection; }
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    float GetProjectionAngle() const { return m_ProjectionAngle; }
    void SetEnableProjection(bool on);
    void SetProjectionDistance(float distance);
    /// Degrees, [0, 180].
    void SetProjectionAngle(float degrees);

private:
    void SetSwingLimit(const SoftJointLimit& limit, bool first);

    Vector3f m_SwingAxis = Vector3f(0.0f, 1.0f, 0.0f);
    SoftJointLimitSpring m_TwistLimitSpring;
    SoftJointLimit m_LowTwistLimit;
    SoftJointLimit m_HighTwistLimit;
    SoftJointLimitSpring m_SwingLimitSpring;
    SoftJointLimit m_Swing1Limit;
    SoftJointLimit m_Swing2Limit;
    bool m_EnableProjection = false;
    float m_ProjectionDistance = 0.0f;
    float m_ProjectionAngle = 0.0f;
};

/// The twist pair rule: both limits in [-177, 177], bounciness in [0, 1], contact distance not
/// negative; the smaller limit is the low one. Returns the low record or the high one.
SoftJointLimit ValidateTwistLimits(const SoftJointLimit& low, const SoftJointLimit& high, bool returnHigh);
/// A swing limit: 0 stays 0 (locked), otherwise [3, 177]; bounciness [0, 1].
SoftJointLimit ValidateSwingLimit(const SoftJointLimit& limit);
SoftJointLimitSpring ValidateLimitSpring(const SoftJointLimitSpring& spring);
