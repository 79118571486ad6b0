/*
 * Keeps the twist, swing, spring and projection settings of a joint and copies them onto a
 * six-axis kit joint. Values come in through Transfer or the setters; a limit or spring setter
 * validates its value, stores it, and pushes it on only while a live kit joint exists. Create
 * locks the linear axes, limits the rotational ones and then runs those same setters on the stored
 * values. The setters read the kit's current limit, change their own part and write it back, so
 * the order in which Create calls them is part of the result.
 */
#include "Runtime/Physics/Joints/CharacterJoint.h"

#include <cmath>

#include "Runtime/Math/VectorUtilities.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Physics/Joints/JointTransfers.h"
#include "Runtime/Physics/Joints/JointValueRanges.h"
#include "Runtime/Physics/Kit/KitD6Joint.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(CharacterJoint, 144)

namespace
{
// Degrees. Twist limits are held within 177 either way, and a swing limit that is not zero is held
// between 3 and 177.
constexpr float kCharacterLargestAngle = 177.0f;
constexpr float kCharacterSmallestSwing = 3.0f;
// A quarter turn in radians, the cone angle given for a swing axis whose limit is 0 and which is
// locked anyway.
constexpr float kCharacterHalfPi = 1.5707964f;

// NaN becomes 0 before the clamp, since comparisons with NaN are false and cannot put it in range.
float ClampCharacterBounciness(float value)
{
    return std::isnan(value) ? 0.0f : ClampJointValue(value, 0.0f, 1.0f);
}

float ClampCharacterAngle(float value)
{
    return std::isnan(value) ? 0.0f : ClampJointValue(value, -kCharacterLargestAngle, kCharacterLargestAngle);
}

// The contact distance a limit gets: 1e-5 when it bounces, else at least 0.2.
float CharacterContactRule(float restitution, float contact)
{
    return restitution > 0.0f ? kJointBouncyContactDistance : std::fmax(0.2f, contact);
}

// A contact distance given in degrees is converted; 0 means derive one from the width of the pair.
// For -20 to 70 the width is 1.571 radians, 0.49 of it is 0.77, and the cap makes that 0.1.
// CharacterContactRule then raises it to 0.2 when the limit does not bounce.
float CharacterTwistContact(const SoftJointLimit& limit, const KitJointAngularLimitPair& pair)
{
    return limit.contactDistance > 0.0f ? JointRadians(limit.contactDistance) : std::fmin(0.1f, 0.49f * (pair.upper - pair.lower));
}

// Version 1 kept each limit's own spring; the shared spring takes the stronger of each pair.
SoftJointLimitSpring MergedCharacterSpring(const OldSoftJointLimit& a, const OldSoftJointLimit& b)
{
    // Spring and damper are picked separately, so the result can mix the two: (5, 2) and (8, 1)
    // give (8, 2).
    return SoftJointLimitSpring{std::fmax(a.spring, b.spring), std::fmax(a.damper, b.damper)};
}

// The old record has no contact distance. The 0 stored here makes the limit setters derive one.
SoftJointLimit NewCharacterLimit(const OldSoftJointLimit& old)
{
    return SoftJointLimit{old.limit, old.bounciness, 0.0f};
}
} // namespace

// Returns one end of the pair. The angle may come from either record, but bounciness and contact
// distance stay with the end asked for: low 50 with high 30 returns 30 for the low end, still with
// the low record's bounciness. A setter therefore cannot move its end past the other one.
SoftJointLimit ValidateTwistLimits(const SoftJointLimit& low, const SoftJointLimit& high, bool returnHigh)
{
    SoftJointLimit a = low;
    SoftJointLimit b = high;
    // Both copies are cleaned before they are compared, so a NaN limit takes part as 0.
    for (SoftJointLimit* limit : {&a, &b})
    {
        limit->bounciness = ClampCharacterBounciness(limit->bounciness);
        limit->contactDistance = ClampNonNegative(limit->contactDistance);
        limit->limit = ClampCharacterAngle(limit->limit);
    }
    if (returnHigh)
        return SoftJointLimit{std::fmax(a.limit, b.limit), b.bounciness, b.contactDistance};
    return SoftJointLimit{std::fmin(a.limit, b.limit), a.bounciness, a.contactDistance};
}

// Zero is kept apart from small angles because SetSwingLimit locks the axis for it. Otherwise 1
// and -10 both become 3, 200 becomes 177, and NaN becomes 0 and so locks.
SoftJointLimit ValidateSwingLimit(const SoftJointLimit& limit)
{
    SoftJointLimit result = limit;
    result.bounciness = ClampCharacterBounciness(limit.bounciness);
    result.contactDistance = ClampNonNegative(limit.contactDistance);
    if (std::isnan(limit.limit))
        result.limit = 0.0f;
    else if (limit.limit != 0.0f)
        result.limit = ClampJointValue(limit.limit < kCharacterSmallestSwing ? kCharacterSmallestSwing : limit.limit, kCharacterSmallestSwing, kCharacterLargestAngle);
    return result;
}

SoftJointLimitSpring ValidateLimitSpring(const SoftJointLimitSpring& spring)
{
    return SoftJointLimitSpring{ClampNonNegative(spring.spring), ClampNonNegative(spring.damper)};
}

CharacterJoint::CharacterJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Joint(label, mode) {}

CharacterJoint::~CharacterJoint() = default;

void CharacterJoint::Reset()
{
    Super::Reset();
    m_TwistLimitSpring = SoftJointLimitSpring();
    m_LowTwistLimit = SoftJointLimit{-20.0f, 0.0f, 0.0f};
    m_HighTwistLimit = SoftJointLimit{70.0f, 0.0f, 0.0f};
    m_SwingLimitSpring = SoftJointLimitSpring();
    m_Swing1Limit = SoftJointLimit{40.0f, 0.0f, 0.0f};
    m_Swing2Limit = SoftJointLimit{40.0f, 0.0f, 0.0f};
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180.0f;
}

// The steps below change stored fields only. The kit joint sees the corrected values when Create
// or a setter next pushes them.
void CharacterJoint::CheckConsistency()
{
    Super::CheckConsistency();
    m_LowTwistLimit = ValidateTwistLimits(m_LowTwistLimit, m_HighTwistLimit, false);
    m_HighTwistLimit = ValidateTwistLimits(m_LowTwistLimit, m_HighTwistLimit, true);
    m_Swing1Limit = ValidateSwingLimit(m_Swing1Limit);
    m_Swing2Limit = ValidateSwingLimit(m_Swing2Limit);
    m_TwistLimitSpring = ValidateLimitSpring(m_TwistLimitSpring);
    m_SwingLimitSpring = ValidateLimitSpring(m_SwingLimitSpring);
    m_ProjectionDistance = ClampNonNegative(m_ProjectionDistance);
    // NaN is replaced first; other values are held to half a turn, which is also the default.
    m_ProjectionAngle = std::isnan(m_ProjectionAngle) ? 0.0f : ClampJointValue(m_ProjectionAngle, 0.0f, 180.0f);
}

// The order of the calls is the order of the fields in the data: the base's leading fields, the
// fields of this class, then the base's trailing fields. Moving a line changes the layout.
template<class TransferFunction>
void CharacterJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TransferLeadingFields(transfer, true, true);
    // The values in this block are vectors, numbers and a flag, with no object references, so a
    // pass that remaps references skips them and still visits the base's fields.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        TransferWithNodeFlag(transfer, m_SwingAxis, "m_SwingAxis", kJointVectorNodeFlag);
        bool converted = false;
        // Decided at compile time, so the old-version branch is built only for the reader that
        // checks stored types.
        if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
        {
            // Version 1 used the same field names for a larger record that held the spring as
            // well, so the data must be read into the old type and then split.
            if (transfer.IsVersionAtMost(1))
            {
                OldSoftJointLimit low, high, swing1, swing2;
                transfer.Transfer(low, "m_LowTwistLimit");
                transfer.Transfer(high, "m_HighTwistLimit");
                transfer.Transfer(swing1, "m_Swing1Limit");
                transfer.Transfer(swing2, "m_Swing2Limit");
                m_LowTwistLimit = NewCharacterLimit(low);
                m_HighTwistLimit = NewCharacterLimit(high);
                m_TwistLimitSpring = MergedCharacterSpring(low, high);
                m_Swing1Limit = NewCharacterLimit(swing1);
                m_Swing2Limit = NewCharacterLimit(swing2);
                m_SwingLimitSpring = MergedCharacterSpring(swing1, swing2);
                converted = true;
            }
        }
        // After a conversion these reads must not run, or they would go over the same names again
        // with the new record type.
        if (!converted)
        {
            transfer.Transfer(m_TwistLimitSpring, "m_TwistLimitSpring");
            transfer.Transfer(m_LowTwistLimit, "m_LowTwistLimit");
            transfer.Transfer(m_HighTwistLimit, "m_HighTwistLimit");
            transfer.Transfer(m_SwingLimitSpring, "m_SwingLimitSpring");
            transfer.Transfer(m_Swing1Limit, "m_Swing1Limit");
            transfer.Transfer(m_Swing2Limit, "m_Swing2Limit");
        }
        transfer.Transfer(m_EnableProjection, "m_EnableProjection");
        // A bool takes one byte; aligning here puts the floats that follow on their boundary.
        transfer.Align();
        transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
        transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    }
    TransferTrailingFields(transfer);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(CharacterJoint)

void CharacterJoint::GetWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    ComputeWorldFrame(GetUsableAxis(), m_SwingAxis, false, anchor, axis, normal);
}

// Can run again on a joint that is already live, so it sets motions, limits and springs anew
// instead of relying on earlier state.
void CharacterJoint::Create()
{
    KitD6Joint* made = nullptr;
    if (!EnsureKitJoint(&made))
        return;
    // A successful call can still leave this pointer null, in which case the visualization flag is
    // not touched.
    if (made != nullptr)
        made->SetConstraintFlag(kKitConstraintVisualization, true);
    KitD6Joint* d6 = KitD6Joint::Cast(m_KitJoint);
    if (d6 == nullptr)
        return;
    // Locked linear axes hold the anchors together; the limits below act on rotation alone.
    for (KitD6Axis axis : {kKitD6AxisX, kKitD6AxisY, kKitD6AxisZ})
        d6->SetMotion(axis, kKitD6Locked);
    for (KitD6Axis axis : {kKitD6AxisTwist, kKitD6AxisSwing1, kKitD6AxisSwing2})
        d6->SetMotion(axis, kKitD6Limited);
    d6->SetProjectionLinearTolerance(ClampNonNegative(m_ProjectionDistance));
    d6->SetProjectionAngularTolerance(JointRadians(ClampJointValue(m_ProjectionAngle, 0.0f, 180.0f)));
    d6->SetConstraintFlag(kKitConstraintProjection, m_EnableProjection);
    // Low goes before high. If the kit still holds -20 to 30 and the stored pair is 50 to 70, the
    // low setter lifts the upper end to 50 and locks the axis for a moment; the high setter then
    // sets 70 and makes it limited again.
    SetLowTwistLimit(m_LowTwistLimit);
    SetHighTwistLimit(m_HighTwistLimit);
    SetSwing1Limit(m_Swing1Limit);
    SetSwing2Limit(m_Swing2Limit);
    // The springs come after the limits and change stiffness and damping without moving the angles
    // just set.
    SetTwistLimitSpring(m_TwistLimitSpring);
    SetSwingLimitSpring(m_SwingLimitSpring);
    FinalizeCreate(false);
}

void CharacterJoint::SetSwingAxis(const Vector3f& axis)
{
    // The axis is stored as given. Without a live kit joint on an active object nothing more
    // happens, and GetWorldFrame reads the new axis when it is next called.
    m_SwingAxis = axis;
    if (IsActiveInHierarchy() && HasLiveKitJoint())
        UpdateLocalFrames(1);
}

void CharacterJoint::SetLowTwistLimit(const SoftJointLimit& limit)
{
    // The argument may be the stored member itself, as in Create. That works because the validated
    // record is returned by value before it is assigned.
    m_LowTwistLimit = ValidateTwistLimits(limit, m_HighTwistLimit, false);
    KitD6Joint* d6 = HasLiveKitJoint() ? KitD6Joint::Cast(m_KitJoint) : nullptr;
    if (d6 == nullptr)
        return;
    // Starting from the kit's own pair keeps the other end, the stiffness and the damping as they
    // were.
    KitJointAngularLimitPair pair = d6->GetTwistLimit();
    // The pair has one restitution for both ends, so the twist setter that ran last decides it.
    pair.restitution = m_LowTwistLimit.bounciness;
    pair.lower = JointRadians(m_LowTwistLimit.limit);
    // The kit keeps a pair in order: the high end follows until its own setter runs.
    if (pair.upper < pair.lower)
        pair.upper = pair.lower;
    pair.contactDistance = CharacterContactRule(pair.restitution, CharacterTwistContact(m_LowTwistLimit, pair));
    // An earlier call may have locked the axis, so it is made limited again before the new pair is
    // judged.
    d6->SetMotion(kKitD6AxisTwist, kKitD6Limited);
    d6->SetTwistLimit(pair);
    // A pair with no width leaves no room to turn, and the axis is locked instead of limited.
    if (pair.upper == pair.lower)
        d6->SetMotion(kKitD6AxisTwist, kKitD6Locked);
}

// The mirror of SetLowTwistLimit: a high limit below the stored low one is raised to it, and here
// the kit's lower end gives way when the pair would cross.
void CharacterJoint::SetHighTwistLimit(const SoftJointLimit& limit)
{
    m_HighTwistLimit = ValidateTwistLimits(m_LowTwistLimit, limit, true);
    KitD6Joint* d6 = HasLiveKitJoint() ? KitD6Joint::Cast(m_KitJoint) : nullptr;
    if (d6 == nullptr)
        return;
    KitJointAngularLimitPair pair = d6->GetTwistLimit();
    pair.restitution = m_HighTwistLimit.bounciness;
    pair.upper = JointRadians(m_HighTwistLimit.limit);
    if (pair.lower > pair.upper)
        pair.lower = pair.upper;
    pair.contactDistance = CharacterContactRule(pair.restitution, CharacterTwistContact(m_HighTwistLimit, pair));
    d6->SetMotion(kKitD6AxisTwist, kKitD6Limited);
    d6->SetTwistLimit(pair);
    if (pair.upper == pair.lower)
        d6->SetMotion(kKitD6AxisTwist, kKitD6Locked);
}

void CharacterJoint::SetSwing1Limit(const SoftJointLimit& limit)
{
    SetSwingLimit(limit, true);
}

void CharacterJoint::SetSwing2Limit(const SoftJointLimit& limit)
{
    SetSwingLimit(limit, false);
}

// Both swing limits share one cone in the kit, so this one method serves both and writes only the
// angle it was asked for.
void CharacterJoint::SetSwingLimit(const SoftJointLimit& limit, bool first)
{
    SoftJointLimit& stored = first ? m_Swing1Limit : m_Swing2Limit;
    stored = ValidateSwingLimit(limit);
    KitD6Joint* d6 = HasLiveKitJoint() ? KitD6Joint::Cast(m_KitJoint) : nullptr;
    if (d6 == nullptr)
        return;
    KitJointLimitCone cone = d6->GetSwingLimit();
    cone.restitution = stored.bounciness;
    // A limit of 0 is not sent as a zero angle. The cone gets a quarter turn and the lock at the
    // end of the method does the holding.
    const float angle = stored.limit == 0.0f ? kCharacterHalfPi : JointRadians(stored.limit);
    (first ? cone.yAngle : cone.zAngle) = angle;
    // Without an explicit distance the narrower of the two angles counts: 40 degrees is 0.698
    // radians, 0.49 of it is 0.342, and the cap gives 0.1.
    const float contact = stored.contactDistance > 0.0f ? JointRadians(stored.contactDistance)
                                                        : std::fmin(0.1f, 0.49f * std::fmin(cone.yAngle, cone.zAngle));
    cone.contactDistance = CharacterContactRule(cone.restitution, contact);
    const KitD6Axis axis = first ? kKitD6AxisSwing1 : kKitD6AxisSwing2;
    // Limited first, so that going from 0 to 30 releases the lock left by the earlier call.
    d6->SetMotion(axis, kKitD6Limited);
    d6->SetSwingLimit(cone);
    if (stored.limit == 0.0f)
        d6->SetMotion(axis, kKitD6Locked);
}

// The pair is read back so that its angles and restitution survive the change of spring.
void CharacterJoint::SetTwistLimitSpring(const SoftJointLimitSpring& spring)
{
    m_TwistLimitSpring = ValidateLimitSpring(spring);
    KitD6Joint* d6 = HasLiveKitJoint() ? KitD6Joint::Cast(m_KitJoint) : nullptr;
    if (d6 == nullptr)
        return;
    KitJointAngularLimitPair pair = d6->GetTwistLimit();
    pair.stiffness = m_TwistLimitSpring.spring;
    pair.damping = m_TwistLimitSpring.damper;
    pair.contactDistance = CharacterContactRule(pair.restitution, CharacterTwistContact(m_LowTwistLimit, pair));
    d6->SetTwistLimit(pair);
}

// Only stiffness and damping change; the angles, restitution and contact distance set by
// SetSwingLimit are written back as read.
void CharacterJoint::SetSwingLimitSpring(const SoftJointLimitSpring& spring)
{
    m_SwingLimitSpring = ValidateLimitSpring(spring);
    KitD6Joint* d6 = HasLiveKitJoint() ? KitD6Joint::Cast(m_KitJoint) : nullptr;
    if (d6 == nullptr)
        return;
    KitJointLimitCone cone = d6->GetSwingLimit();
    cone.stiffness = m_SwingLimitSpring.spring;
    cone.damping = m_SwingLimitSpring.damper;
    d6->SetSwingLimit(cone);
}

// The flag is set through the plain kit joint pointer, so no cast to the six-axis type is needed.
void CharacterJoint::SetEnableProjection(bool on)
{
    m_EnableProjection = on;
    if (HasLiveKitJoint())
        m_KitJoint->SetConstraintFlag(kKitConstraintProjection, on);
}

void CharacterJoint::SetProjectionDistance(float distance)
{
    m_ProjectionDistance = std::isnan(distance) ? 0.0f : std::fmax(distance, 0.0f);
    if (KitD6Joint* d6 = HasLiveKitJoint() ? KitD6Joint::Cast(m_KitJoint) : nullptr)
        d6->SetProjectionLinearTolerance(m_ProjectionDistance);
}

// The stored value stays in degrees and only the kit gets radians: 180 is passed on as 3.1416.
void CharacterJoint::SetProjectionAngle(float degrees)
{
    m_ProjectionAngle = std::isnan(degrees) ? 0.0f : ClampJointValue(degrees, 0.0f, 180.0f);
    if (KitD6Joint* d6 = HasLiveKitJoint() ? KitD6Joint::Cast(m_KitJoint) : nullptr)
        d6->SetProjectionAngularTolerance(JointRadians(m_ProjectionAngle));
}
