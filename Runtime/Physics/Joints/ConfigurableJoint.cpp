/*
 * Holds the full set of motions, limits, springs, drives and targets of a six-axis joint and
 * writes them to the kit. Most setters validate and store one value and then call Reapply, which
 * rebuilds the kit's settings from the stored fields through ApplyD6Settings. The four drive
 * target setters skip that and change just their part of the kit's drive pose or velocity, then
 * wake the bodies. Settings that affect the joint frames go through UpdateLocalFrames or Create
 * instead. Create applies the settings first and finalises the frames last.
 */
#include "Runtime/Physics/Joints/ConfigurableJoint.h"

#include <cmath>

#include "Runtime/Math/VectorUtilities.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Physics/Joints/JointTransfers.h"
#include "Runtime/Physics/Joints/JointValueRanges.h"
#include "Runtime/Physics/Kit/KitD6Joint.h"
#include "Runtime/Serialization/MathTypes/QuaternionTransfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(ConfigurableJoint, 153)

namespace
{
// Degrees for the angles, and scene distance for the linear limit. The two smallest values apply
// to limits that are not zero, because zero itself has a meaning of its own: hold the axis.
constexpr float kConfigurableLargestAngle = 177.0f;
constexpr float kConfigurableSmallestSwing = 3.0f;
constexpr float kConfigurableSmallestLinearLimit = 0.001f;
// A quarter turn in radians, used in the cone for a swing limit of 0.
constexpr float kConfigurableHalfPi = 1.5707964f;

float ClampConfigurableBounciness(float value)
{
    return std::isnan(value) ? 0.0f : ClampJointValue(value, 0.0f, 1.0f);
}

// Zero passes through unchanged, since ApplyD6Settings tests for it to lock limited axes. Other
// values are kept at 0.001 or more: 0.0004 and -2 both become 0.001, and NaN becomes 0.
SoftJointLimit ValidateLinearLimit(const SoftJointLimit& limit)
{
    SoftJointLimit result = limit;
    result.bounciness = ClampConfigurableBounciness(limit.bounciness);
    result.contactDistance = ClampNonNegative(limit.contactDistance);
    if (std::isnan(limit.limit))
        result.limit = 0.0f;
    else if (limit.limit != 0.0f)
        result.limit = ClampJointValue(limit.limit, kConfigurableSmallestLinearLimit, kLargestJointValue);
    return result;
}

// The same rule in degrees: 0 stays 0 and later locks a limited axis, 1 becomes 3, 200 becomes
// 177, and NaN becomes 0.
SoftJointLimit ValidateConfigurableSwing(const SoftJointLimit& limit)
{
    SoftJointLimit result = limit;
    result.bounciness = ClampConfigurableBounciness(limit.bounciness);
    result.contactDistance = ClampNonNegative(limit.contactDistance);
    if (std::isnan(limit.limit))
        result.limit = 0.0f;
    else if (limit.limit != 0.0f)
        result.limit = ClampJointValue(limit.limit, kConfigurableSmallestSwing, kConfigurableLargestAngle);
    return result;
}

SoftJointLimitSpring ValidateConfigurableSpring(const SoftJointLimitSpring& spring)
{
    return SoftJointLimitSpring{ClampNonNegative(spring.spring), ClampNonNegative(spring.damper)};
}

// Spring, damper and force limit are clamped one by one, so a negative damper does not disturb the
// other two.
JointDrive ValidateDrive(const JointDrive& drive)
{
    return JointDrive{ClampNonNegative(drive.positionSpring), ClampNonNegative(drive.positionDamper), ClampNonNegative(drive.maximumForce)};
}

// A NaN component stores as the largest value, as the setters have always kept it.
Vector3f ValidateTarget(const Vector3f& v)
{
    Vector3f result;
    for (int i = 0; i < 3; ++i)
        result[i] = std::isnan(v[i]) ? kLargestJointValue : ClampJointValue(v[i], -kLargestJointValue, kLargestJointValue);
    return result;
}

// One component that is not finite discards the whole rotation, as the other three mean nothing
// without it. The length is not checked here: a zero quaternion is stored as it is and replaced by
// the identity only on its way to the kit.
Quaternionf ValidateTargetRotation(const Quaternionf& q)
{
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
        return Quaternionf::kIdentity;
    return q;
}

// A number outside the known range frees the axis, so unknown data never locks a body by accident.
int32_t ValidateMotion(int32_t motion)
{
    return motion >= ConfigurableJoint::kLocked && motion <= ConfigurableJoint::kFree ? motion : ConfigurableJoint::kFree;
}

// The cone has one restitution and one contact distance for both angles, and they are taken from
// the y record; z adds only its angle.
KitJointLimitCone ConfigurableCone(const SoftJointLimit& y, const SoftJointLimit& z, const SoftJointLimitSpring& spring)
{
    KitJointLimitCone cone;
    cone.yAngle = y.limit == 0.0f ? kConfigurableHalfPi : JointRadians(y.limit);
    cone.zAngle = z.limit == 0.0f ? kConfigurableHalfPi : JointRadians(z.limit);
    cone.restitution = y.bounciness;
    cone.bounceThreshold = 0.5f;
    cone.stiffness = spring.spring;
    cone.damping = spring.damper;
    // Bounce decides first and ignores the stored distance. Without it 0.2 radians is the floor:
    // 20 degrees is 0.349 and is kept, while 5 degrees is 0.087 and becomes 0.2.
    if (y.bounciness > 0.0f)
        cone.contactDistance = kJointBouncyContactDistance;
    else if (y.contactDistance > 0.0f)
        cone.contactDistance = std::fmax(0.2f, JointRadians(y.contactDistance));
    else
        cone.contactDistance = 0.2f;
    return cone;
}
} // namespace

// Gives back one end of the twist pair. Both angles are cleaned and compared, but bounciness and
// contact distance come from the record of the end asked for. With a at 50 and b at 30, the low
// end is 30 with a's bounciness, and the high end is 50 with b's.
SoftJointLimit CombineTwistLimits(const SoftJointLimit& a, const SoftJointLimit& b, bool keepHigh)
{
    const auto angle = [](float value) { return std::isnan(value) ? 0.0f : ClampJointValue(value, -kConfigurableLargestAngle, kConfigurableLargestAngle); };
    const float low = angle(a.limit);
    const float high = angle(b.limit);
    if (keepHigh)
        return SoftJointLimit{std::fmax(low, high), ClampConfigurableBounciness(b.bounciness), ClampNonNegative(b.contactDistance)};
    return SoftJointLimit{std::fmin(low, high), ClampConfigurableBounciness(a.bounciness), ClampNonNegative(a.contactDistance)};
}

ConfigurableJoint::ConfigurableJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Joint(label, mode) {}

ConfigurableJoint::~ConfigurableJoint() = default;

// A reset joint holds nothing: the six motions are free, and the limits matter only once a motion
// is set to limited.
void ConfigurableJoint::Reset()
{
    Super::Reset();
    for (int32_t& motion : m_Motions)
        motion = kFree;
    m_LinearLimitSpring = SoftJointLimitSpring();
    m_LinearLimit = SoftJointLimit();
    m_AngularXLimitSpring = SoftJointLimitSpring();
    m_LowAngularXLimit = SoftJointLimit();
    m_HighAngularXLimit = SoftJointLimit();
    m_AngularYZLimitSpring = SoftJointLimitSpring();
    m_AngularYLimit = SoftJointLimit();
    m_AngularZLimit = SoftJointLimit();
    for (JointDrive& drive : m_Drives)
        drive = JointDrive();
    m_ProjectionMode = 0;
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180.0f;
    m_RotationDriveMode = 0;
    m_ConfiguredInWorldSpace = false;
    m_SwapBodies = false;
    m_TargetPosition = Vector3f();
    m_TargetRotation = Quaternionf::kIdentity;
    m_TargetVelocity = Vector3f();
    m_TargetAngularVelocity = Vector3f();
    m_SecondaryAxis = Vector3f(0.0f, 1.0f, 0.0f);
}

// Works on the stored fields alone and pushes nothing to the kit in the steps below.
// ApplyD6Settings repeats the clamping on copies, so it does not depend on this having run.
void ConfigurableJoint::CheckConsistency()
{
    Super::CheckConsistency();
    for (int32_t& motion : m_Motions)
        motion = ValidateMotion(motion);
    m_LinearLimit = ValidateLinearLimit(m_LinearLimit);
    m_LowAngularXLimit = CombineTwistLimits(m_LowAngularXLimit, m_HighAngularXLimit, false);
    m_HighAngularXLimit = CombineTwistLimits(m_LowAngularXLimit, m_HighAngularXLimit, true);
    m_AngularYLimit = ValidateConfigurableSwing(m_AngularYLimit);
    m_AngularZLimit = ValidateConfigurableSwing(m_AngularZLimit);
    m_LinearLimitSpring = ValidateConfigurableSpring(m_LinearLimitSpring);
    m_AngularXLimitSpring = ValidateConfigurableSpring(m_AngularXLimitSpring);
    m_AngularYZLimitSpring = ValidateConfigurableSpring(m_AngularYZLimitSpring);
    for (JointDrive& drive : m_Drives)
        drive = ValidateDrive(drive);
    m_ProjectionDistance = ClampNonNegative(m_ProjectionDistance);
    m_ProjectionAngle = std::isnan(m_ProjectionAngle) ? 0.0f : ClampJointValue(m_ProjectionAngle, 0.0f, 180.0f);
    m_TargetPosition = ValidateTarget(m_TargetPosition);
    m_TargetRotation = ValidateTargetRotation(m_TargetRotation);
    m_TargetVelocity = ValidateTarget(m_TargetVelocity);
    m_TargetAngularVelocity = ValidateTarget(m_TargetAngularVelocity);
}

// Field order is the data layout, so lines here cannot be moved freely. The leading and trailing
// fields of the base enclose those of this class.
template<class TransferFunction>
void ConfigurableJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferLeadingFields(transfer, true, true);
    // Nothing in this block refers to another object, so a pass that remaps references has no work
    // here.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.SetVersion(2);
        TransferWithNodeFlag(transfer, m_SecondaryAxis, "m_SecondaryAxis", kJointVectorNodeFlag);
        // This table fixes what an index into m_Motions means: 0 to 2 are the linear axes, 3 is
        // the rotation about X, 4 about Y and 5 about Z. ApplyD6Settings relies on the same order.
        static const char* const kMotionNames[6] = {"m_XMotion", "m_YMotion", "m_ZMotion", "m_AngularXMotion", "m_AngularYMotion", "m_AngularZMotion"};
        for (int axis = 0; axis < 6; ++axis)
            transfer.Transfer(m_Motions[axis], kMotionNames[axis]);
        bool converted = false;
        // Only the reader that checks stored types gets this branch, so the version query is not
        // compiled for the other transfers.
        if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
        {
            if (transfer.IsVersionAtMost(1))
            {
                // In version 1 a limit carried its own spring and damper under the same field
                // name, so it is read into the old record first.
                OldSoftJointLimit linear, low, high, y, z;
                transfer.Transfer(linear, "m_LinearLimit");
                transfer.Transfer(low, "m_LowAngularXLimit");
                transfer.Transfer(high, "m_HighAngularXLimit");
                transfer.Transfer(y, "m_AngularYLimit");
                transfer.Transfer(z, "m_AngularZLimit");
                // The old record has no contact distance; the 0 stored here selects the default of
                // 0.2 when the limit is applied without bounce.
                m_LinearLimit = SoftJointLimit{linear.limit, linear.bounciness, 0.0f};
                // The linear limit was a single record, so its spring moves over unchanged. The
                // angular pairs below must merge two into one.
                m_LinearLimitSpring = SoftJointLimitSpring{linear.spring, linear.damper};
                m_LowAngularXLimit = SoftJointLimit{low.limit, low.bounciness, 0.0f};
                m_HighAngularXLimit = SoftJointLimit{high.limit, high.bounciness, 0.0f};
                // The larger spring and the larger damper win separately: (10, 1) with (4, 3)
                // gives (10, 3).
                m_AngularXLimitSpring = SoftJointLimitSpring{std::fmax(low.spring, high.spring), std::fmax(low.damper, high.damper)};
                m_AngularYLimit = SoftJointLimit{y.limit, y.bounciness, 0.0f};
                m_AngularZLimit = SoftJointLimit{z.limit, z.bounciness, 0.0f};
                m_AngularYZLimitSpring = SoftJointLimitSpring{std::fmax(y.spring, z.spring), std::fmax(y.damper, z.damper)};
                converted = true;
            }
        }
        // Skipped after a conversion, because the same names would otherwise be read a second time
        // as the new record.
        if (!converted)
        {
            transfer.Transfer(m_LinearLimitSpring, "m_LinearLimitSpring");
            transfer.Transfer(m_LinearLimit, "m_LinearLimit");
            transfer.Transfer(m_AngularXLimitSpring, "m_AngularXLimitSpring");
            transfer.Transfer(m_LowAngularXLimit, "m_LowAngularXLimit");
            transfer.Transfer(m_HighAngularXLimit, "m_HighAngularXLimit");
            transfer.Transfer(m_AngularYZLimitSpring, "m_AngularYZLimitSpring");
            transfer.Transfer(m_AngularYLimit, "m_AngularYLimit");
            transfer.Transfer(m_AngularZLimit, "m_AngularZLimit");
        }
        TransferWithNodeFlag(transfer, m_TargetPosition, "m_TargetPosition", kJointVectorNodeFlag);
        TransferWithNodeFlag(transfer, m_TargetVelocity, "m_TargetVelocity", kJointVectorNodeFlag);
        // The drives are not stored in one run. Indices 0 to 2 are the linear axes, and 3 to 5,
        // further down, are the X, YZ and slerp rotation drives.
        transfer.Transfer(m_Drives[0], "m_XDrive");
        transfer.Transfer(m_Drives[1], "m_YDrive");
        transfer.Transfer(m_Drives[2], "m_ZDrive");
        TransferWithNodeFlag(transfer, m_TargetRotation, "m_TargetRotation", kJointVectorNodeFlag);
        TransferWithNodeFlag(transfer, m_TargetAngularVelocity, "m_TargetAngularVelocity", kJointVectorNodeFlag);
        transfer.Transfer(m_RotationDriveMode, "m_RotationDriveMode");
        transfer.Transfer(m_Drives[3], "m_AngularXDrive");
        transfer.Transfer(m_Drives[4], "m_AngularYZDrive");
        transfer.Transfer(m_Drives[5], "m_SlerpDrive");
        transfer.Transfer(m_ProjectionMode, "m_ProjectionMode");
        transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
        transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
        transfer.Transfer(m_ConfiguredInWorldSpace, "m_ConfiguredInWorldSpace");
        transfer.Transfer(m_SwapBodies, "m_SwapBodies");
        // The two bools before this take a byte each, so the stream is brought back to its
        // boundary before the base's trailing fields.
        transfer.Align();
    }
    TransferTrailingFields(transfer);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(ConfigurableJoint)

void ConfigurableJoint::GetWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    // Unlike the character joint, this one passes on a flag that says whether the axes are already
    // given in world space.
    ComputeWorldFrame(GetUsableAxis(), m_SecondaryAxis, m_ConfiguredInWorldSpace, anchor, axis, normal);
}

void ConfigurableJoint::Create()
{
    // Without a kit joint there is nothing to configure, and the stored fields simply wait for the
    // next Create.
    if (!EnsureKitJoint<KitD6Joint>())
        return;
    // Motions, limits and drives are in place before the joint is finalised.
    ApplyD6Settings();
    FinalizeCreateSwapped();
}

void ConfigurableJoint::FinalizeCreateSwapped()
{
    // The own body's frame is written to the swapped slot whenever frames are computed, so a live
    // joint finalised again, or a moved anchor, keeps the frames with their bodies.
    FinalizeCreate(m_SwapBodies);
}

// Writes the settings from the stored fields instead of patching what the kit holds, so it can be
// run any number of times with the same result. Within it the motions must come first, because the
// limit steps below replace some of them with a lock.
void ConfigurableJoint::ApplyD6Settings()
{
    KitD6Joint* d6 = KitD6Joint::Cast(m_KitJoint);
    if (d6 == nullptr || !HasLiveKitJoint())
        return;
    // Loaded values may not have been checked yet: what reaches the kit is clamped here too.
    const SoftJointLimit linear = ValidateLinearLimit(m_LinearLimit);
    const SoftJointLimit low = CombineTwistLimits(m_LowAngularXLimit, m_HighAngularXLimit, false);
    const SoftJointLimit high = CombineTwistLimits(low, m_HighAngularXLimit, true);
    const SoftJointLimit y = ValidateConfigurableSwing(m_AngularYLimit);
    const SoftJointLimit z = ValidateConfigurableSwing(m_AngularZLimit);

    // The kit lists its axes in another order than m_Motions, and the two tables pair them up. At
    // i = 3, Swing1 takes m_Motions[4], the rotation about Y; at i = 5, Twist takes m_Motions[3],
    // the rotation about X.
    static const KitD6Axis kOrder[6] = {kKitD6AxisX, kKitD6AxisY, kKitD6AxisZ, kKitD6AxisSwing1, kKitD6AxisSwing2, kKitD6AxisTwist};
    static const int kSource[6] = {0, 1, 2, 4, 5, 3};
    // Setting the six motions again also clears locks from an earlier run, so an axis locked for a
    // zero limit is released once the limit grows. The cast needs the stored motion numbers to
    // match those of the kit.
    for (int i = 0; i < 6; ++i)
        d6->SetMotion(kOrder[i], static_cast<KitD6Motion>(ValidateMotion(m_Motions[kSource[i]])));

    // One limit value serves the three linear axes. In the zero case only axes set to limited are
    // locked; free ones stay free.
    if (linear.limit != 0.0f)
    {
        KitJointLinearLimit limit;
        limit.restitution = linear.bounciness;
        limit.bounceThreshold = 0.0f;
        limit.stiffness = ClampNonNegative(m_LinearLimitSpring.spring);
        limit.damping = ClampNonNegative(m_LinearLimitSpring.damper);
        // A bouncing limit uses the tiny contact distance. Otherwise the distance is at least 0.2:
        // 0.05 becomes 0.2 and 0.5 is kept. No conversion is needed, as this is a length and not
        // an angle.
        if (linear.bounciness > 0.0f)
            limit.contactDistance = kJointBouncyContactDistance;
        else
            limit.contactDistance = linear.contactDistance > 0.0f ? std::fmax(0.2f, linear.contactDistance) : 0.2f;
        limit.value = linear.limit;
        d6->SetLinearLimit(limit);
    }
    else
    {
        // No distance to keep: a limited linear axis is held where it is.
        for (int axis = 0; axis < 3; ++axis)
            if (m_Motions[axis] == kLimited)
                d6->SetMotion(static_cast<KitD6Axis>(axis), kKitD6Locked);
    }

    d6->SetSwingLimit(ConfigurableCone(y, z, ValidateConfigurableSpring(m_AngularYZLimitSpring)));
    // The stored motion is asked, not the kit's, so a free axis with a zero limit is left free.
    if (y.limit == 0.0f && m_Motions[4] == kLimited)
        d6->SetMotion(kKitD6AxisSwing1, kKitD6Locked);
    if (z.limit == 0.0f && m_Motions[5] == kLimited)
        d6->SetMotion(kKitD6AxisSwing2, kKitD6Locked);

    // The pair has one restitution and one contact distance, both taken from the low record. The
    // high record adds only its angle.
    KitJointAngularLimitPair twist;
    twist.lower = JointRadians(low.limit);
    twist.upper = JointRadians(high.limit);
    twist.restitution = low.bounciness;
    twist.bounceThreshold = 0.5f;
    twist.stiffness = ClampNonNegative(m_AngularXLimitSpring.spring);
    twist.damping = ClampNonNegative(m_AngularXLimitSpring.damper);
    // In radians, like the contact distance it caps. For -30 to 30 the range is 1.047, so a
    // contact distance of 90 degrees (1.571) is cut to 1.047; one of 5 degrees (0.087) is raised
    // to 0.2.
    const float range = twist.upper - twist.lower;
    if (low.bounciness > 0.0f)
        twist.contactDistance = kJointBouncyContactDistance;
    else if (low.contactDistance > 0.0f)
        twist.contactDistance = std::fmax(0.2f, std::fmin(range, JointRadians(low.contactDistance)));
    else
        twist.contactDistance = 0.2f;
    d6->SetTwistLimit(twist);
    // The clamped degrees are compared, not the converted radians. Equal ends such as 15 and 15
    // leave no room to turn, so a limited axis is locked.
    if (low.limit == high.limit && m_Motions[3] == kLimited)
        d6->SetMotion(kKitD6AxisTwist, kKitD6Locked);

    // Clamps again while converting, for drives that were loaded but not yet checked. The flags
    // are set to 0 for every drive built here.
    const auto kitDrive = [](const JointDrive& drive) {
        const JointDrive valid = ValidateDrive(drive);
        KitD6JointDrive result;
        result.stiffness = valid.positionSpring;
        result.damping = valid.positionDamper;
        result.forceLimit = valid.maximumForce;
        result.flags = 0;
        return result;
    };
    d6->SetDrive(kKitD6DriveX, kitDrive(m_Drives[0]));
    d6->SetDrive(kKitD6DriveY, kitDrive(m_Drives[1]));
    d6->SetDrive(kKitD6DriveZ, kitDrive(m_Drives[2]));
    // Any mode other than 0 selects the single slerp drive; 0 selects separate twist and swing
    // drives.
    if (m_RotationDriveMode != 0)
        d6->SetDrive(kKitD6DriveSlerp, kitDrive(m_Drives[5]));
    else
    {
        d6->SetDrive(kKitD6DriveTwist, kitDrive(m_Drives[3]));
        d6->SetDrive(kKitD6DriveSwing, kitDrive(m_Drives[4]));
        // A slerp drive left from the other mode would overrule the twist and swing drives.
        d6->SetDrive(kKitD6DriveSlerp, KitD6JointDrive());
    }
    // Position and rotation go to the kit as one pose, so both are filled in before the call.
    KitTransform target;
    target.p = ValidateTarget(m_TargetPosition);
    target.q = ValidateTargetRotation(m_TargetRotation);
    // The kit wants a rotation it can normalise; a zero one stands for none.
    if (SqrMagnitude(target.q) == 0.0f)
        target.q = Quaternionf::kIdentity;
    d6->SetDrivePosition(target);
    // The linear and angular targets also travel together, which is why their setters have to read
    // the pair back.
    d6->SetDriveVelocity(ValidateTarget(m_TargetVelocity), ValidateTarget(m_TargetAngularVelocity));
    d6->SetProjectionLinearTolerance(ClampNonNegative(m_ProjectionDistance));
    d6->SetProjectionAngularTolerance(JointRadians(std::isnan(m_ProjectionAngle) ? 0.0f : ClampJointValue(m_ProjectionAngle, 0.0f, 180.0f)));
    // Only mode 1 switches projection on. Other numbers, unknown ones included, switch it off.
    d6->SetConstraintFlag(kKitConstraintProjection, m_ProjectionMode == 1);
}

// Setters call this after storing. Before the kit joint exists it does nothing, and Create applies
// the stored value later.
void ConfigurableJoint::Reapply()
{
    if (HasLiveKitJoint())
        ApplyD6Settings();
}

void ConfigurableJoint::SetMotion(int32_t axis, int32_t motion)
{
    // The index wraps instead of running off the array. In C++ the remainder of a negative number
    // is not positive, hence the added 6: -1 gives 5 and 7 gives 1.
    m_Motions[((axis % 6) + 6) % 6] = ValidateMotion(motion);
    Reapply();
}

void ConfigurableJoint::SetLinearLimit(const SoftJointLimit& limit)
{
    m_LinearLimit = ValidateLinearLimit(limit);
    Reapply();
}

void ConfigurableJoint::SetLowAngularXLimit(const SoftJointLimit& limit)
{
    // A low limit above the stored high one is cut to it: asking for 50 with the high end at 30
    // stores 30.
    m_LowAngularXLimit = CombineTwistLimits(limit, m_HighAngularXLimit, false);
    Reapply();
}

void ConfigurableJoint::SetHighAngularXLimit(const SoftJointLimit& limit)
{
    // The other direction: asking for 10 with the low end at 30 stores 30. To move both ends
    // upwards, set the high one first.
    m_HighAngularXLimit = CombineTwistLimits(m_LowAngularXLimit, limit, true);
    Reapply();
}

void ConfigurableJoint::SetAngularYLimit(const SoftJointLimit& limit)
{
    // 0 is a valid request and locks the axis, provided its motion is limited.
    m_AngularYLimit = ValidateConfigurableSwing(limit);
    Reapply();
}

void ConfigurableJoint::SetAngularZLimit(const SoftJointLimit& limit)
{
    m_AngularZLimit = ValidateConfigurableSwing(limit);
    Reapply();
}

void ConfigurableJoint::SetLinearLimitSpring(const SoftJointLimitSpring& spring)
{
    m_LinearLimitSpring = ValidateConfigurableSpring(spring);
    Reapply();
}

void ConfigurableJoint::SetAngularXLimitSpring(const SoftJointLimitSpring& spring)
{
    // This spring is shared by the low and the high end of the twist.
    m_AngularXLimitSpring = ValidateConfigurableSpring(spring);
    Reapply();
}

void ConfigurableJoint::SetAngularYZLimitSpring(const SoftJointLimitSpring& spring)
{
    // One spring for both swing directions, matching the single cone the kit has for them.
    m_AngularYZLimitSpring = ValidateConfigurableSpring(spring);
    Reapply();
}

void ConfigurableJoint::SetDrive(int32_t index, const JointDrive& drive)
{
    // Wraps like SetMotion, but the index has another meaning: 3 is the angular X drive, 4 the YZ
    // drive and 5 the slerp drive. A drive of the mode not in use is stored and takes effect when
    // the mode changes.
    m_Drives[((index % 6) + 6) % 6] = ValidateDrive(drive);
    Reapply();
}

void ConfigurableJoint::SetRotationDriveMode(int32_t mode)
{
    // Stored without a range check, as ApplyD6Settings only asks whether it is 0.
    m_RotationDriveMode = mode;
    Reapply();
}

void ConfigurableJoint::SetProjectionMode(int32_t mode)
{
    // Stored as given; numbers other than 1 mean no projection when applied.
    m_ProjectionMode = mode;
    Reapply();
}

void ConfigurableJoint::SetProjectionDistance(float distance)
{
    m_ProjectionDistance = ClampNonNegative(distance);
    Reapply();
}

void ConfigurableJoint::SetProjectionAngle(float degrees)
{
    // Kept in degrees and converted only when applied.
    m_ProjectionAngle = std::isnan(degrees) ? 0.0f : ClampJointValue(degrees, 0.0f, 180.0f);
    Reapply();
}

// Meant to be cheap enough to call often: it changes the drive pose alone and leaves limits,
// motions and drives untouched.
void ConfigurableJoint::SetTargetPosition(const Vector3f& position)
{
    m_TargetPosition = ValidateTarget(position);
    KitD6Joint* d6 = HasLiveKitJoint() ? KitD6Joint::Cast(m_KitJoint) : nullptr;
    if (d6 == nullptr)
        return;
    // The pose is read first because the kit takes position and rotation together, and the
    // rotation target must survive.
    KitTransform pose = d6->GetDrivePosition();
    pose.p = m_TargetPosition;
    d6->SetDrivePosition(pose);
    // A sleeping body is not simulated, so without this a new target could go unnoticed until
    // something else disturbed it.
    WakeBodies();
}

void ConfigurableJoint::SetTargetRotation(const Quaternionf& rotation)
{
    m_TargetRotation = ValidateTargetRotation(rotation);
    KitD6Joint* d6 = HasLiveKitJoint() ? KitD6Joint::Cast(m_KitJoint) : nullptr;
    if (d6 == nullptr)
        return;
    KitTransform pose = d6->GetDrivePosition();
    // A zero quaternion has no direction to normalise, so the kit gets the identity while the
    // getter side keeps what was stored.
    pose.q = SqrMagnitude(m_TargetRotation) > 0.0f ? m_TargetRotation : Quaternionf::kIdentity;
    d6->SetDrivePosition(pose);
    WakeBodies();
}

void ConfigurableJoint::SetTargetVelocity(const Vector3f& velocity)
{
    m_TargetVelocity = ValidateTarget(velocity);
    KitD6Joint* d6 = HasLiveKitJoint() ? KitD6Joint::Cast(m_KitJoint) : nullptr;
    if (d6 == nullptr)
        return;
    Vector3f linear, angular;
    // Reads the pair for its angular half, which is written back unchanged next to the new linear
    // velocity.
    d6->GetDriveVelocity(linear, angular);
    d6->SetDriveVelocity(m_TargetVelocity, angular);
    WakeBodies();
}

void ConfigurableJoint::SetTargetAngularVelocity(const Vector3f& velocity)
{
    m_TargetAngularVelocity = ValidateTarget(velocity);
    KitD6Joint* d6 = HasLiveKitJoint() ? KitD6Joint::Cast(m_KitJoint) : nullptr;
    if (d6 == nullptr)
        return;
    Vector3f linear, angular;
    // The same exchange the other way round: the linear half is kept and the angular one replaced.
    d6->GetDriveVelocity(linear, angular);
    d6->SetDriveVelocity(linear, m_TargetAngularVelocity);
    WakeBodies();
}

void ConfigurableJoint::SetSecondaryAxis(const Vector3f& axis)
{
    m_SecondaryAxis = axis;
    // The secondary axis shapes the joint frame and none of the settings in ApplyD6Settings, so
    // the frames are recomputed instead of calling Reapply.
    if (IsActiveInHierarchy() && HasLiveKitJoint())
        UpdateLocalFrames(1);
}

void ConfigurableJoint::SetConfiguredInWorldSpace(bool on)
{
    m_ConfiguredInWorldSpace = on;
    // Reapply would not be enough, because the flag is used when the frames are computed and not
    // among the kit settings. Create ends with that step. An inactive object only stores the flag.
    if (IsActiveInHierarchy())
        Create();
}

void ConfigurableJoint::SetSwapBodies(bool on)
{
    m_SwapBodies = on;
    // The swap is read in FinalizeCreateSwapped, which decides the slot each body's frame is
    // written to, so Create has to run again.
    if (IsActiveInHierarchy())
        Create();
}
