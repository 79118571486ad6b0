/*
 * Runs a one-axis joint on one of two kit joints: a D6 when a spring is wanted without a motor, a
 * revolute otherwise. Create, SetUseMotor and SetUseSpring put the choice in m_UseD6; a rebuild
 * then goes through CreateRevoluteOrD6, ApplySettings and FinalizeCreate in that order. The other
 * setters store first and touch the kit joint only when it is live. Angles and speeds are kept in
 * degrees, with the opposite sign to the kit's radians.
 */
#include "Runtime/Physics/Joints/HingeJoint.h"

#include <cmath>

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Physics/Joints/JointTransfers.h"
#include "Runtime/Physics/Joints/JointValueRanges.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitD6Joint.h"
#include "Runtime/Physics/Kit/KitRevoluteJoint.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(HingeJoint, 59)

namespace
{
constexpr float kHingeLargestLimitAngle = 177.0f;

// The kit's limit ends: the signs flip, so the stored maximum gives the lower end.
void HingeLimitEnds(const JointLimits& limits, float& lower, float& upper)
{
    // The clamp follows the sign flip: limits of -30 and 200 give -177 as the lower end and 30 as
    // the upper, both then turned into radians.
    lower = JointRadians(ClampJointValue(-limits.max, -kHingeLargestLimitAngle, kHingeLargestLimitAngle));
    upper = JointRadians(ClampJointValue(-limits.min, -kHingeLargestLimitAngle, kHingeLargestLimitAngle));
}
} // namespace

JointMotor ValidateJointMotor(const JointMotor& motor)
{
    JointMotor result = motor;
    result.targetVelocity = ClampFloatRange(motor.targetVelocity);
    result.force = ClampNonNegative(motor.force);
    return result;
}

JointSpring ValidateJointSpring(const JointSpring& spring)
{
    JointSpring result = spring;
    result.spring = ClampNonNegative(spring.spring);
    result.damper = ClampNonNegative(spring.damper);
    // A NaN target becomes 0; 270 becomes 180, as the value is clamped and not wrapped.
    result.targetPosition = std::isnan(spring.targetPosition) ? 0.0f : ClampJointValue(spring.targetPosition, -180.0f, 180.0f);
    return result;
}

JointLimits ValidateJointLimits(const JointLimits& limits)
{
    JointLimits result = limits;
    result.min = ClampFloatRange(limits.min);
    result.max = ClampFloatRange(limits.max);
    // A pair of 50 and 10 is stored as 10 and 50. This order keeps the lower end from
    // HingeLimitEnds at or below the upper, so ApplyLimits can use their difference as a width.
    if (result.max < result.min)
    {
        const float swap = result.min;
        result.min = result.max;
        result.max = swap;
    }
    result.bounciness = ClampNonNegative(limits.bounciness);
    result.bounceMinVelocity = ClampNonNegative(limits.bounceMinVelocity);
    result.contactDistance = ClampNonNegative(limits.contactDistance);
    return result;
}

HingeJoint::HingeJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Joint(label, mode) {}

HingeJoint::~HingeJoint() = default;

void HingeJoint::CheckConsistency()
{
    Super::CheckConsistency();
    m_Motor = ValidateJointMotor(m_Motor);
    m_Limits = ValidateJointLimits(m_Limits);
    m_Spring = ValidateJointSpring(m_Spring);
}

template<class TransferFunction>
void HingeJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferLeadingFields(transfer, true, true);
    // The hinge's own settings hold no object references, so a pointer remapping pass skips them.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(m_UseSpring, "m_UseSpring");
        transfer.Align();
        transfer.Transfer(m_Spring, "m_Spring");
        transfer.Transfer(m_UseMotor, "m_UseMotor");
        transfer.Align();
        transfer.Transfer(m_Motor, "m_Motor");
        transfer.Transfer(m_UseLimits, "m_UseLimits");
        transfer.Align();
        transfer.Transfer(m_Limits, "m_Limits");
    }
    TransferTrailingFields(transfer);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(HingeJoint)

bool HingeJoint::KitIsD6() const
{
    return KitD6Joint::Cast(m_KitJoint) != nullptr;
}

void HingeJoint::Create()
{
    // Must be set before CreateRevoluteOrD6, which reads it. The motor wins: spring and motor
    // together give a revolute joint.
    m_UseD6 = m_UseSpring && !m_UseMotor;
    KitTransform frame0, frame1;
    if (m_KitJoint != nullptr)
    {
        // The frames have to be read now, since CreateRevoluteOrD6 releases this joint;
        // ApplySettings gives them to the replacement.
        frame0 = m_KitJoint->GetLocalPose(0);
        frame1 = m_KitJoint->GetLocalPose(1);
    }
    CreateRevoluteOrD6();
    if (m_KitJoint == nullptr)
        return;
    ApplySettings(frame0, frame1);
    FinalizeCreate(false);
    Quaternionf q0, q1;
    GetActorRotations(q0, q1);
    // With this value the product in GetAngle reduces to the identity, so the pose at Create reads
    // as 0 degrees.
    m_ReferenceRotation = q1 * Inverse(q0);
}

void HingeJoint::CreateRevoluteOrD6()
{
    KitActor* previous[2] = {nullptr, nullptr};
    const bool hadJoint = m_KitJoint != nullptr;
    if (hadJoint)
    {
        m_KitJoint->GetActors(previous[0], previous[1]);
        m_KitJoint->Release();
        m_KitJoint = nullptr;
    }
    KitPhysics* physics = GetKitPhysics();
    KitActor* own = PrepareOwnActor();
    // Any earlier joint is already released and m_KitJoint is null, so callers must test it before
    // applying settings.
    if (physics == nullptr || own == nullptr)
        return;
    KitActor* connected = PrepareConnectedActor();
    if (m_UseD6)
    {
        KitD6Joint* d6 = KitD6Joint::Create(*physics, own, KitTransform(), connected, KitTransform());
        d6->SetMotion(kKitD6AxisTwist, m_UseLimits ? kKitD6Limited : kKitD6Free);
        m_KitJoint = d6;
    }
    else
        m_KitJoint = KitRevoluteJoint::Create(*physics, own, KitTransform(), connected, KitTransform());
    // A swap of kind between the same two bodies does not raise the flag here, and the frames
    // saved by the caller still fit.
    if (!hadJoint || previous[0] != own || previous[1] != connected)
        m_FramesPending = true;
    WakeBodies();
}

void HingeJoint::ApplySettings(const KitTransform& frame0, const KitTransform& frame1)
{
    ApplyLimitSwitch();
    if (m_UseLimits)
        ApplyLimits();
    if (m_UseD6)
        ApplySpringDrive();
    if (KitRevoluteJoint* revolute = KitRevoluteJoint::Cast(m_KitJoint))
    {
        if (m_UseMotor)
        {
            revolute->SetRevoluteJointFlag(kKitRevoluteDriveEnabled, true);
            WakeBodies();
        }
        // Runs with the motor off too, so the drive values are in place if SetUseMotor later only
        // raises the enable flag.
        ApplyMotor();
    }
    m_KitJoint->SetLocalPose(0, frame0);
    m_KitJoint->SetLocalPose(1, frame1);
    WakeBodies();
}

void HingeJoint::ApplyLimitSwitch()
{
    if (KitD6Joint* d6 = KitD6Joint::Cast(m_KitJoint))
    {
        if (m_UseLimits)
            ApplyTwistMotion();
        else
            d6->SetMotion(kKitD6AxisTwist, kKitD6Free);
    }
    else if (KitRevoluteJoint* revolute = KitRevoluteJoint::Cast(m_KitJoint))
        revolute->SetRevoluteJointFlag(kKitRevoluteLimitEnabled, m_UseLimits);
    WakeBodies();
}

void HingeJoint::ApplyTwistMotion()
{
    KitD6Joint* d6 = KitD6Joint::Cast(m_KitJoint);
    if (d6 == nullptr)
        return;
    float lower, upper;
    HingeLimitEnds(m_Limits, lower, upper);
    // Equal ends lock the twist instead of leaving a limited range of zero width. The clamp can
    // cause this as well: limits of 180 and 200 both end at -177.
    d6->SetMotion(kKitD6AxisTwist, lower == upper ? kKitD6Locked : kKitD6Limited);
}

void HingeJoint::ApplyLimits()
{
    float lower, upper;
    HingeLimitEnds(m_Limits, lower, upper);
    float contact = 0.0f;
    if (m_Limits.contactDistance > 0.0f)
        contact = ClampJointValue(JointRadians(m_Limits.contactDistance), 0.0f, upper - lower);
    else
        contact = std::fmin(0.1f, 0.49f * (upper - lower));
    KitJointAngularLimitPair pair;
    pair.restitution = m_Limits.bounciness;
    pair.bounceThreshold = m_Limits.bounceMinVelocity;
    pair.stiffness = 0.0f;
    pair.damping = 0.0f;
    // A bouncy limit takes a fixed contact distance. Otherwise the floor is 0.2 radians: 5 degrees
    // is about 0.087 and is raised to 0.2, while 20 degrees, about 0.349, stays if the range is
    // that wide.
    pair.contactDistance = m_Limits.bounciness > 0.0f ? kJointBouncyContactDistance : std::fmax(0.2f, contact);
    pair.upper = upper;
    pair.lower = lower;
    if (KitD6Joint* d6 = KitD6Joint::Cast(m_KitJoint))
    {
        ApplyTwistMotion();
        d6->SetTwistLimit(pair);
    }
    else if (KitRevoluteJoint* revolute = KitRevoluteJoint::Cast(m_KitJoint))
        revolute->SetLimit(pair);
    WakeBodies();
}

void HingeJoint::ApplySpringDrive()
{
    KitD6Joint* d6 = KitD6Joint::Cast(m_KitJoint);
    if (d6 == nullptr)
        return;
    KitD6JointDrive drive;
    drive.forceLimit = 3.4028235e38f;
    // A D6 can outlive its spring, because SetUseSpring keeps it when spring and motor are both
    // off. The drive is then set without the stored spring and damper.
    if (m_UseD6)
    {
        drive.stiffness = m_Spring.spring;
        drive.damping = m_Spring.damper;
        d6->SetDrive(kKitD6DriveTwist, drive);
        const float angle = JointRadians(-m_Spring.targetPosition);
        KitTransform target;
        // A half-angle quaternion about x, the twist axis. A target of 90 degrees makes the angle
        // -pi/2 and the quaternion about (-0.707, 0, 0, 0.707).
        target.q = Quaternionf(std::sin(angle * 0.5f), 0.0f, 0.0f, std::cos(angle * 0.5f));
        d6->SetDrivePosition(target);
    }
    else
        d6->SetDrive(kKitD6DriveTwist, drive);
    WakeBodies();
}

void HingeJoint::ApplyMotor()
{
    KitRevoluteJoint* revolute = KitRevoluteJoint::Cast(m_KitJoint);
    if (revolute == nullptr)
        return;
    // Degrees per second become radians per second with the sign flipped: 90 gives about -1.571.
    revolute->SetDriveVelocity(JointRadians(-m_Motor.targetVelocity));
    revolute->SetDriveForceLimit(m_Motor.force);
    revolute->SetRevoluteJointFlag(kKitRevoluteDriveFreeSpin, m_Motor.freeSpin != 0);
    WakeBodies();
}

void HingeJoint::SetMotor(const JointMotor& motor)
{
    m_Motor = ValidateJointMotor(motor);
    if (HasLiveKitJoint())
        ApplyMotor();
}

void HingeJoint::SetSpring(const JointSpring& spring)
{
    m_Spring = ValidateJointSpring(spring);
    if (HasLiveKitJoint() && KitIsD6())
        ApplySpringDrive();
}

void HingeJoint::SetLimits(const JointLimits& limits)
{
    m_Limits = ValidateJointLimits(limits);
    if (!HasLiveKitJoint())
        return;
    ApplyLimits();
    // Has to come last: on a D6, ApplyLimits makes the twist limited or locked whatever
    // m_UseLimits says, and this call frees it again when limits are off.
    ApplyLimitSwitch();
}

void HingeJoint::SetUseLimits(bool on)
{
    m_UseLimits = on;
    if (HasLiveKitJoint())
        ApplyLimitSwitch();
}

void HingeJoint::SetUseMotor(bool on)
{
    m_UseMotor = on;
    m_UseD6 = m_UseSpring && !m_UseMotor;
    if (!HasLiveKitJoint())
        return;
    // The first test holds only when motor and spring are both off, as a motor forces m_UseD6 to
    // false; either kind then serves and the live joint stays. With the spring on, switching the
    // motor on finds a D6 where a revolute is wanted, so the joint is rebuilt below.
    if (m_UseMotor == m_UseD6 || m_UseD6 == KitIsD6())
    {
        if (KitRevoluteJoint* revolute = KitRevoluteJoint::Cast(m_KitJoint))
        {
            revolute->SetRevoluteJointFlag(kKitRevoluteDriveEnabled, m_UseMotor);
            WakeBodies();
        }
        return;
    }
    const KitTransform frame0 = m_KitJoint->GetLocalPose(0);
    const KitTransform frame1 = m_KitJoint->GetLocalPose(1);
    CreateRevoluteOrD6();
    if (m_KitJoint == nullptr)
        return;
    ApplySettings(frame0, frame1);
    // Unlike Create, this path does not record m_ReferenceRotation again, so GetAngle keeps its
    // zero across the swap.
    FinalizeCreate(false);
}

void HingeJoint::SetUseSpring(bool on)
{
    m_UseSpring = on;
    m_UseD6 = m_UseSpring && !m_UseMotor;
    if (!HasLiveKitJoint())
        return;
    // With the motor on, the spring switch changes nothing in the kit: m_UseD6 stays false and a
    // live revolute joint already matches it.
    if (m_UseMotor == m_UseD6 || m_UseD6 == KitIsD6())
    {
        if (KitIsD6())
            ApplySpringDrive();
        return;
    }
    const KitTransform frame0 = m_KitJoint->GetLocalPose(0);
    const KitTransform frame1 = m_KitJoint->GetLocalPose(1);
    CreateRevoluteOrD6();
    if (m_KitJoint == nullptr)
        return;
    ApplySettings(frame0, frame1);
    FinalizeCreate(false);
}

void HingeJoint::GetActorRotations(Quaternionf& q0, Quaternionf& q1) const
{
    q0 = Quaternionf::kIdentity;
    q1 = Quaternionf::kIdentity;
    if (m_KitJoint == nullptr)
        return;
    KitActor* actors[2];
    m_KitJoint->GetActors(actors[0], actors[1]);
    if (actors[0] != nullptr)
        q0 = actors[0]->GetGlobalPose().q;
    if (actors[1] != nullptr)
        q1 = actors[1]->GetGlobalPose().q;
}

Vector3f HingeJoint::WorldHingeAxis(const Quaternionf& q0) const
{
    return RotateVectorByQuat(q0, m_Axis);
}

float HingeJoint::GetAngle() const
{
    if (m_KitJoint == nullptr)
        return 0.0f;
    Quaternionf q0, q1;
    GetActorRotations(q0, q1);
    // The turn between the bodies since Create: if only the first body has turned, by R in world
    // space, the product is R.
    const Quaternionf e = q0 * Inverse(q1) * m_ReferenceRotation;
    const Vector3f vector(e.x, e.y, e.z);
    const float s2 = SqrMagnitude(vector);
    Vector3f axis(1.0f, 0.0f, 0.0f);
    float angle = 0.0f;
    if (s2 >= 1e-16f)
    {
        const float s = std::sqrt(s2);
        axis = vector / s;
        angle = std::fabs(e.w) < 1e-8f ? kJointPi : 2.0f * std::atan2(s, e.w);
    }
    float degrees = angle * 0.5f / kJointPi * 360.0f;
    // So far the angle runs from 0 to 360 about the quaternion's own axis. A turn of -30 arrives
    // as 30 about the opposed axis, becomes 330 here and -30 below, so results lie above -180 and
    // up to 180. A zero turn still gives 0 when the default x axis opposes the hinge, as 360 minus
    // 360.
    if (Dot(WorldHingeAxis(q0), axis) < 0.0f)
        degrees = 360.0f - degrees;
    if (degrees > 180.0f)
        degrees -= 360.0f;
    return degrees;
}

float HingeJoint::GetVelocity() const
{
    if (m_KitJoint == nullptr)
        return 0.0f;
    KitActor* actors[2];
    m_KitJoint->GetActors(actors[0], actors[1]);
    const auto spin = [](KitActor* actor) {
        return actor != nullptr && actor->GetType() == kKitActorRigidDynamic ? static_cast<KitRigidDynamic*>(actor)->GetAngularVelocity()
                                                                               : Vector3f();
    };
    Quaternionf q0, q1;
    GetActorRotations(q0, q1);
    // The first body's spin relative to the second, along the hinge; 1 radian per second reads as
    // about 57.3. Null or non-dynamic actors count as still.
    return Dot(spin(actors[0]) - spin(actors[1]), WorldHingeAxis(q0)) * 0.5f / kJointPi * 360.0f;
}
