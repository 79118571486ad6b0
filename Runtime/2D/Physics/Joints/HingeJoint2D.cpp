/*
 * Turns stored motor and limit settings, kept in degrees, into a solver revolute joint that works
 * in radians. CreateJoint writes them all into a definition; afterwards the setters change the
 * live joint through PushMotor and PushLimits without a rebuild. The getters for angle, speed and
 * torque read the solver joint and convert back where needed. The reference angle is saved in
 * DestroyJoint and resolved again in CreateJoint, so the angles keep their zero point across a
 * rebuild.
 */
#include "Runtime/2D/Physics/Joints/HingeJoint2D.h"

#include <algorithm>
#include <type_traits>

#include "Runtime/2D/Physics/Joints/JointValueRange2D.h"
#include "Runtime/2D/Solver/Joints/RevoluteJoint.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(HingeJoint2D, 233)

namespace
{
// Checks each value on its own, so one bad number does not discard the other. The fallback is the
// default motor when stored data is checked and the current motor when a setter is called.
JointMotor2D HingeMotorInRange(const JointMotor2D& motor, const JointMotor2D& fallback)
{
    JointMotor2D kept;
    kept.m_MotorSpeed =
        JointValueInRange(motor.m_MotorSpeed, -kJointLargestMagnitude, kJointLargestMagnitude, fallback.m_MotorSpeed);
    // The torque is a magnitude and starts at 0; the direction comes from the sign of the speed.
    kept.m_MaximumMotorForce =
        JointValueInRange(motor.m_MaximumMotorForce, 0.0f, kJointLargestMagnitude, fallback.m_MaximumMotorForce);
    return kept;
}

// Clamps the two angles separately and does not sort them: limits of 30 and -45 stay in that order
// in the component.
JointAngleLimits2D HingeLimitsInRange(const JointAngleLimits2D& limits, const JointAngleLimits2D& fallback)
{
    JointAngleLimits2D kept;
    kept.m_LowerAngle =
        JointValueInRange(limits.m_LowerAngle, -kJointLargestMagnitude, kJointLargestMagnitude, fallback.m_LowerAngle);
    kept.m_UpperAngle =
        JointValueInRange(limits.m_UpperAngle, -kJointLargestMagnitude, kJointLargestMagnitude, fallback.m_UpperAngle);
    return kept;
}
} // namespace

HingeJoint2D::HingeJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

HingeJoint2D::~HingeJoint2D() = default;

void HingeJoint2D::Reset()
{
    Super::Reset();
    // The flags are off while motor and limits take their defaults, so turning a flag on later
    // starts from usable values.
    m_UseMotor = false;
    m_Motor = JointMotor2D();
    m_UseLimits = false;
    m_AngleLimits = JointAngleLimits2D();
}

void HingeJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Motor = HingeMotorInRange(m_Motor, JointMotor2D());
    m_AngleLimits = HingeLimitsInRange(m_AngleLimits, JointAngleLimits2D());
}

template<class TransferFunction>
void HingeJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
    {
        // Each flag is stored before its values and padded by Align; this order is the data
        // layout.
        transfer.Transfer(m_UseMotor, "m_UseMotor");
        transfer.Align();
        transfer.Transfer(m_Motor, "m_Motor");
        transfer.Transfer(m_UseLimits, "m_UseLimits");
        transfer.Align();
        transfer.Transfer(m_AngleLimits, "m_AngleLimits");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(HingeJoint2D)

solver2d::b2RevoluteJoint* HingeJoint2D::GetRevolute() const
{
    // Looks the joint up on each call, since a rebuild replaces the solver joint and a kept
    // pointer would dangle.
    solver2d::b2Joint* joint = GetSolverJoint();
    return joint != nullptr && joint->GetKind() == solver2d::kJointRevolute
               ? static_cast<solver2d::b2RevoluteJoint*>(joint)
               : nullptr;
}

void HingeJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    solver2d::b2RevoluteJointDef definition;
    definition.enableMotor = m_UseMotor;
    // A speed of 180 degrees per second reaches the solver as about 3.14 radians per second. The
    // torque below is passed on unconverted.
    definition.motorSpeed = m_Motor.m_MotorSpeed * kJointDegreesToRadians;
    definition.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    definition.enableLimit = m_UseLimits;
    const float lower = m_AngleLimits.m_LowerAngle * kJointDegreesToRadians;
    const float upper = m_AngleLimits.m_UpperAngle * kJointDegreesToRadians;
    // The solver needs lower <= upper. Stored limits of 30 and -45 degrees become about -0.785 and
    // 0.524 radians.
    definition.lowerAngle = std::min(lower, upper);
    definition.upperAngle = std::max(lower, upper);
    definition.referenceAngle = m_KeptReferenceAngle.Resolve(GetOwnSolverBody(), GetConnectedSolverBody());
    Vector2f anchorA, anchorB;
    ConfigureAnchors(anchorA, anchorB);
    definition.localAnchorA = {anchorA.x, anchorA.y};
    definition.localAnchorB = {anchorB.x, anchorB.y};
    CreateSolverJoint(definition);
}

void HingeJoint2D::DestroyJoint(bool forgetState)
{
    // Reads the angle from the live joint, so it must run before the base class destroys it.
    m_KeptReferenceAngle.KeepOrForget(forgetState, GetRevolute());
    Super::DestroyJoint(forgetState);
}

void HingeJoint2D::PushMotor()
{
    // Does nothing without a live joint; CreateJoint reads the same members later.
    if (solver2d::b2RevoluteJoint* joint = GetRevolute())
    {
        joint->SetEnableMotor(m_UseMotor);
        joint->SetMotorSpeed(m_Motor.m_MotorSpeed * kJointDegreesToRadians);
        joint->SetMaxMotorTorque(m_Motor.m_MaximumMotorForce);
    }
}

void HingeJoint2D::PushLimits()
{
    if (solver2d::b2RevoluteJoint* joint = GetRevolute())
    {
        joint->SetEnableLimit(m_UseLimits);
        const float lower = m_AngleLimits.m_LowerAngle * kJointDegreesToRadians;
        const float upper = m_AngleLimits.m_UpperAngle * kJointDegreesToRadians;
        // Sorted in the same way as in CreateJoint, so a live change and a rebuild give the solver
        // the same limits.
        joint->SetLimits(std::min(lower, upper), std::max(lower, upper));
    }
}

void HingeJoint2D::SetUseMotor(bool useMotor)
{
    // Leaves speed and torque alone, so the motor can be switched off and on again with its
    // settings intact.
    m_UseMotor = useMotor;
    if (solver2d::b2RevoluteJoint* joint = GetRevolute())
        joint->SetEnableMotor(useMotor);
}

void HingeJoint2D::SetUseLimits(bool useLimits)
{
    m_UseLimits = useLimits;
    if (solver2d::b2RevoluteJoint* joint = GetRevolute())
        joint->SetEnableLimit(useLimits);
}

void HingeJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = HingeMotorInRange(motor, m_Motor);
    // Set before PushMotor, which sends the flag together with the values.
    m_UseMotor = true;
    PushMotor();
}

void HingeJoint2D::SetLimits(const JointAngleLimits2D& limits)
{
    m_AngleLimits = HingeLimitsInRange(limits, m_AngleLimits);
    m_UseLimits = true;
    PushLimits();
}

void HingeJoint2D::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    if ((mode & 0x10) == 0)
        return;
    // SetMotor and SetLimits turn their features on, so the loaded flags are saved first and put
    // back afterwards. Otherwise an animated hinge with its motor off would start to turn.
    const bool useMotor = m_UseMotor;
    const bool useLimits = m_UseLimits;
    SetMotor(m_Motor);
    SetLimits(m_AngleLimits);
    SetUseMotor(useMotor);
    SetUseLimits(useLimits);
}

int32_t HingeJoint2D::GetLimitState() const
{
    const solver2d::b2RevoluteJoint* joint = GetRevolute();
    return joint != nullptr ? int32_t(joint->m_LimitState) : 0;
}

float HingeJoint2D::GetReferenceAngle() const
{
    const solver2d::b2RevoluteJoint* joint = GetRevolute();
    // Converted back to degrees: a solver angle of about 1.571 is returned as 90.
    return joint != nullptr ? joint->m_ReferenceAngle * kJointRadiansToDegrees : 0.0f;
}

float HingeJoint2D::GetJointAngle() const
{
    const solver2d::b2RevoluteJoint* joint = GetRevolute();
    return joint != nullptr ? joint->GetJointAngle() * kJointRadiansToDegrees : 0.0f;
}

float HingeJoint2D::GetJointSpeed() const
{
    const solver2d::b2RevoluteJoint* joint = GetRevolute();
    return joint != nullptr ? joint->GetJointSpeed() * kJointRadiansToDegrees : 0.0f;
}

float HingeJoint2D::GetMotorTorque(float step) const
{
    const solver2d::b2RevoluteJoint* joint = GetRevolute();
    // Written as a negated comparison so that a NaN step also returns 0.
    if (joint == nullptr || !(step >= kMinimumReactionStep))
        return 0.0f;
    // The solver takes the inverse step: 0.02 seconds is passed as 50.
    return joint->GetMotorTorque(1.0f / step);
}
