/*
 * Turns stored suspension and motor values into a solver wheel joint and keeps a live one in step
 * with them. CreateJoint copies the fields into a definition; later motor changes are pushed
 * straight into the live joint, while a suspension change rebuilds it through RecreateJoint.
 * Pushes and readings find the joint through GetWheel, so without a wheel they do nothing or
 * return 0. Fields hold degrees and the solver radians, converted at each crossing.
 */
#include "Runtime/2D/Physics/Joints/WheelJoint2D.h"

#include <cmath>
#include <type_traits>

#include "Runtime/2D/Physics/Joints/JointValueRange2D.h"
#include "Runtime/2D/Solver/Joints/WheelJoint.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(WheelJoint2D, 235)

WheelJoint2D::WheelJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

WheelJoint2D::~WheelJoint2D() = default;

void WheelJoint2D::Reset()
{
    Super::Reset();
    m_Suspension = JointSuspension2D();
    m_UseMotor = false;
    m_Motor = JointMotor2D();
}

void WheelJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    // Freshly built values supply the fallbacks, so the defaults stay defined in the value types
    // alone.
    const JointMotor2D motor;
    const JointSuspension2D suspension;
    m_Motor.m_MotorSpeed =
        JointValueInRange(m_Motor.m_MotorSpeed, -kJointLargestMagnitude, kJointLargestMagnitude, motor.m_MotorSpeed);
    m_Motor.m_MaximumMotorForce =
        JointValueInRange(m_Motor.m_MaximumMotorForce, 0.0f, kJointLargestMagnitude, motor.m_MaximumMotorForce);
    m_Suspension.m_DampingRatio =
        JointValueInRange(m_Suspension.m_DampingRatio, 0.0f, 1.0f, suspension.m_DampingRatio);
    m_Suspension.m_Frequency =
        JointValueInRange(m_Suspension.m_Frequency, 0.0f, kJointLargestMagnitude, suspension.m_Frequency);
    m_Suspension.m_Angle =
        JointValueInRange(m_Suspension.m_Angle, -kJointLargestMagnitude, kJointLargestMagnitude, suspension.m_Angle);
}

template<class TransferFunction>
void WheelJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A remap pass is only after object references, and the suspension and motor hold none.
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
    {
        transfer.Transfer(m_Suspension, "m_Suspension");
        transfer.Transfer(m_UseMotor, "m_UseMotor");
        // Field order and this alignment after the one-byte flag are part of the stored layout;
        // changing either would misread data already saved.
        transfer.Align();
        transfer.Transfer(m_Motor, "m_Motor");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(WheelJoint2D)

solver2d::b2WheelJoint* WheelJoint2D::GetWheel() const
{
    solver2d::b2Joint* joint = GetSolverJoint();
    // The base hands back a plain solver joint, so its kind is checked before the cast.
    return joint != nullptr && joint->GetKind() == solver2d::kJointWheel ? static_cast<solver2d::b2WheelJoint*>(joint)
                                                                          : nullptr;
}

void WheelJoint2D::CreateJoint()
{
    // A wheel needs a second rigid body: the ground will not do.
    if (!CanCreateJoint() || GetConnectedRigidbody() == nullptr)
        return;
    solver2d::b2WheelJointDef definition;
    definition.enableMotor = m_UseMotor;
    // Despite its name, the stored force limit serves as a torque limit.
    definition.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    definition.motorSpeed = m_Motor.m_MotorSpeed * kJointDegreesToRadians;
    definition.frequencyHz = m_Suspension.m_Frequency;
    definition.dampingRatio = m_Suspension.m_DampingRatio;
    // The axis is a unit vector in the own body's space: the default 90 gives 90 / 360 * 2 *
    // 3.1415927 = 1.5708 radians, so about (0, 1), straight up.
    const float radians = m_Suspension.m_Angle / 360.0f * 2.0f * 3.1415927f;
    definition.localAxisA = {std::cos(radians), std::sin(radians)};
    Vector2f anchorA, anchorB;
    ScaleAnchors(anchorA, anchorB);
    definition.localAnchorA = {anchorA.x, anchorA.y};
    definition.localAnchorB = {anchorB.x, anchorB.y};
    CreateSolverJoint(definition);
}

void WheelJoint2D::SetUseMotor(bool useMotor)
{
    m_UseMotor = useMotor;
    if (solver2d::b2WheelJoint* joint = GetWheel())
        joint->SetEnableMotor(useMotor);
}

void WheelJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor.m_MotorSpeed = JointFiniteValue(motor.m_MotorSpeed, m_Motor.m_MotorSpeed);
    m_Motor.m_MaximumMotorForce = JointFiniteValue(motor.m_MaximumMotorForce, m_Motor.m_MaximumMotorForce);
    m_UseMotor = true;
    if (solver2d::b2WheelJoint* joint = GetWheel())
    {
        joint->SetEnableMotor(true);
        joint->SetMotorSpeed(m_Motor.m_MotorSpeed * kJointDegreesToRadians);
        joint->SetMaxMotorTorque(m_Motor.m_MaximumMotorForce);
    }
}

void WheelJoint2D::SetSuspension(const JointSuspension2D& suspension)
{
    m_Suspension.m_DampingRatio = JointFiniteValue(suspension.m_DampingRatio, m_Suspension.m_DampingRatio);
    m_Suspension.m_Frequency = JointFiniteValue(suspension.m_Frequency, m_Suspension.m_Frequency);
    m_Suspension.m_Angle = JointFiniteValue(suspension.m_Angle, m_Suspension.m_Angle);
    if (GetSolverJoint() != nullptr)
        RecreateJoint(false);
}

void WheelJoint2D::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    if ((mode & 0x10) == 0)
        return;
    // The motor is switched on while the values go in and then set back to the stored flag, so a
    // motor that is off still receives the new speed and torque.
    const bool useMotor = m_UseMotor;
    if (solver2d::b2WheelJoint* joint = GetWheel())
    {
        joint->SetEnableMotor(true);
        joint->SetMotorSpeed(m_Motor.m_MotorSpeed * kJointDegreesToRadians);
        joint->SetMaxMotorTorque(m_Motor.m_MaximumMotorForce);
        joint->SetEnableMotor(useMotor);
    }
    m_UseMotor = useMotor;
}

float WheelJoint2D::GetJointTranslation() const
{
    const solver2d::b2WheelJoint* joint = GetWheel();
    return joint != nullptr ? joint->GetJointTranslation() : 0.0f;
}

float WheelJoint2D::GetJointLinearSpeed() const
{
    const solver2d::b2WheelJoint* joint = GetWheel();
    return joint != nullptr ? joint->GetJointLinearSpeed() : 0.0f;
}

float WheelJoint2D::GetJointSpeed() const
{
    const solver2d::b2WheelJoint* joint = GetWheel();
    if (joint == nullptr)
        return 0.0f;
    // With B turning at 3 radians per second and A at 1, the result is 2 radians, about 114.6
    // degrees per second.
    return (joint->GetBodyB()->m_AngularVelocity - joint->GetBodyA()->m_AngularVelocity) * kJointRadiansToDegrees;
}

float WheelJoint2D::GetJointAngle() const
{
    const solver2d::b2WheelJoint* joint = GetWheel();
    if (joint == nullptr)
        return 0.0f;
    return (joint->GetBodyB()->GetAngle() - joint->GetBodyA()->GetAngle()) * kJointRadiansToDegrees;
}

float WheelJoint2D::GetMotorTorque(float step) const
{
    const solver2d::b2WheelJoint* joint = GetWheel();
    // The negated comparison also turns away a step that is not a number, and keeps zero out of
    // the division below. The solver takes the inverse step: 0.02 becomes 50.
    if (joint == nullptr || !(step >= kMinimumReactionStep))
        return 0.0f;
    return joint->GetMotorTorque(1.0f / step);
}
