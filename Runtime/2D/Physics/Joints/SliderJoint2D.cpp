/*
 * Lets the connected body slide along one axis of the own body, with an optional motor and
 * translation limits, through a solver prismatic joint. CreateJoint gathers fields, anchors,
 * reference angle and axis into the definition. Motor and limit changes go straight to the live
 * joint, while a new axis angle needs a rebuild. The reference angle is saved when the solver
 * joint is removed and used again at the next build, unless the caller asks for it to be
 * forgotten.
 */
#include "Runtime/2D/Physics/Joints/SliderJoint2D.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/2D/Physics/Joints/JointValueRange2D.h"
#include "Runtime/2D/Solver/Joints/PrismaticJoint.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(SliderJoint2D, 234)

namespace
{
float SliderMagnitude(float value, float fallback)
{
    return JointValueInRange(value, -kJointLargestMagnitude, kJointLargestMagnitude, fallback);
}

// Each member falls back separately, so a bad speed does not discard a good force. A maximum force
// of -5 becomes 0, while NaN takes the fallback's force.
JointMotor2D SliderMotorInRange(const JointMotor2D& motor, const JointMotor2D& fallback)
{
    JointMotor2D kept;
    kept.m_MotorSpeed = SliderMagnitude(motor.m_MotorSpeed, fallback.m_MotorSpeed);
    kept.m_MaximumMotorForce =
        JointValueInRange(motor.m_MaximumMotorForce, 0.0f, kJointLargestMagnitude, fallback.m_MaximumMotorForce);
    return kept;
}

JointTranslationLimits2D SliderLimitsInRange(
    const JointTranslationLimits2D& limits, const JointTranslationLimits2D& fallback)
{
    JointTranslationLimits2D kept;
    kept.m_LowerTranslation = SliderMagnitude(limits.m_LowerTranslation, fallback.m_LowerTranslation);
    // The upper limit is raised to the lower one when they cross, so (5, 2) is kept as (5, 5). The
    // comparison comes after both fallbacks: with (0, 5) stored, a request of (8, NaN) falls back
    // to 5 and ends as (8, 8).
    kept.m_UpperTranslation =
        std::max(kept.m_LowerTranslation, SliderMagnitude(limits.m_UpperTranslation, fallback.m_UpperTranslation));
    return kept;
}
} // namespace

SliderJoint2D::SliderJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

SliderJoint2D::~SliderJoint2D() = default;

void SliderJoint2D::Reset()
{
    Super::Reset();
    // Set after the base reset, so that this value stands whatever the base class chose.
    m_AutoConfigureConnectedAnchor = false;
    m_AutoConfigureAngle = true;
    m_Angle = 0.0f;
    m_UseMotor = false;
    m_Motor = JointMotor2D();
    m_UseLimits = false;
    m_TranslationLimits = JointTranslationLimits2D();
}

void SliderJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    // The fallback is a default-constructed record, not the current one, because the current one
    // is the data being checked.
    m_Motor = SliderMotorInRange(m_Motor, JointMotor2D());
    m_TranslationLimits = SliderLimitsInRange(m_TranslationLimits, JointTranslationLimits2D());
    m_Angle = SliderMagnitude(m_Angle, 0.0f);
}

template<class TransferFunction>
void SliderJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
    {
        transfer.Transfer(m_AutoConfigureAngle, "m_AutoConfigureAngle");
        transfer.Align();
        transfer.Transfer(m_Angle, "m_Angle");
        transfer.Transfer(m_UseMotor, "m_UseMotor");
        transfer.Align();
        transfer.Transfer(m_Motor, "m_Motor");
        transfer.Transfer(m_UseLimits, "m_UseLimits");
        transfer.Align();
        transfer.Transfer(m_TranslationLimits, "m_TranslationLimits");
        // Conversion runs after all the fields are read, as it rewrites loaded values. Other
        // transfer kinds skip it, so a value already in the current form is not shifted again: an
        // angle of 90 from version 1 loads as 0.
        if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
        {
            if (transfer.IsVersionAtMost(1))
                m_Angle -= 90.0f;
            else if (transfer.IsVersionAtMost(3))
            {
                m_AutoConfigureAngle = false;
                m_Motor.m_MotorSpeed *= kJointDegreesToRadians;
            }
        }
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(SliderJoint2D)

solver2d::b2PrismaticJoint* SliderJoint2D::GetPrismatic() const
{
    solver2d::b2Joint* joint = GetSolverJoint();
    return joint != nullptr && joint->GetKind() == solver2d::kJointPrismatic
               ? static_cast<solver2d::b2PrismaticJoint*>(joint)
               : nullptr;
}

void SliderJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    solver2d::b2PrismaticJointDef definition;
    definition.enableLimit = m_UseLimits;
    // The solver receives an ordered pair even if the fields are crossed at this moment: (3, -1)
    // goes in as -1 and 3. The fields themselves stay as they are.
    definition.lowerTranslation =
        std::min(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    definition.upperTranslation =
        std::max(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    definition.enableMotor = m_UseMotor;
    definition.maxMotorForce = m_Motor.m_MaximumMotorForce;
    definition.motorSpeed = m_Motor.m_MotorSpeed;
    const solver2d::b2Body* own = GetOwnSolverBody();
    const solver2d::b2Body* connected = GetConnectedSolverBody();
    // A kept angle wins over the current poses, so a rebuild for a setting change does not take a
    // body's present rotation as the new rest angle.
    definition.referenceAngle = m_KeptReferenceAngle.Resolve(own, connected);
    Vector2f anchorA, anchorB;
    // Must come before the automatic angle below, which is measured between these two anchors.
    ConfigureAnchors(anchorA, anchorB);
    definition.localAnchorA = {anchorA.x, anchorA.y};
    definition.localAnchorB = {anchorB.x, anchorB.y};
    if (m_AutoConfigureAngle && !WasCreatedWhilePlaying() && own != nullptr && connected != nullptr)
    {
        const solver2d::b2Vec2 a = solver2d::Apply(own->m_Pose, definition.localAnchorA);
        const solver2d::b2Vec2 b = solver2d::Apply(connected->m_Pose, definition.localAnchorB);
        // The axis points from the own anchor to the connected one: anchors at (0, 0) and (0, 2)
        // in the world give 90 degrees. Coinciding anchors give 0. The result overwrites the
        // stored angle, so GetAngle-style readers and later saves see the measured value.
        m_Angle = SliderMagnitude(std::atan2(b.y - a.y, b.x - a.x) * kJointRadiansToDegrees, m_Angle);
    }
    const float radians = m_Angle * kJointDegreesToRadians;
    // Cosine and sine of one angle give an axis of unit length, so no normalising is needed.
    definition.localAxisA = {std::cos(radians), std::sin(radians)};
    CreateSolverJoint(definition);
}

void SliderJoint2D::DestroyJoint(bool forgetState)
{
    // Has to precede the base call, which removes the solver joint the angle is read from. If no
    // prismatic joint exists, an angle kept earlier stays.
    m_KeptReferenceAngle.KeepOrForget(forgetState, GetPrismatic());
    Super::DestroyJoint(forgetState);
}

void SliderJoint2D::SetAngle(float degrees)
{
    m_Angle = SliderMagnitude(degrees, m_Angle);
    // The axis enters the solver through the definition, so a live joint is rebuilt. Passing true
    // drops the kept reference angle, and the rebuild measures it from the bodies' present
    // rotations.
    if (GetSolverJoint() != nullptr)
        RecreateJoint(true);
}

void SliderJoint2D::SetUseMotor(bool useMotor)
{
    m_UseMotor = useMotor;
    if (solver2d::b2PrismaticJoint* joint = GetPrismatic())
        joint->SetEnableMotor(useMotor);
}

void SliderJoint2D::SetUseLimits(bool useLimits)
{
    m_UseLimits = useLimits;
    if (solver2d::b2PrismaticJoint* joint = GetPrismatic())
        joint->SetEnableLimit(useLimits);
}

void SliderJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = SliderMotorInRange(motor, m_Motor);
    // Assigning a motor also switches it on; code that wants to change the values alone must
    // restore the flag afterwards, as ApplyLoadedState does.
    m_UseMotor = true;
    if (solver2d::b2PrismaticJoint* joint = GetPrismatic())
    {
        joint->SetEnableMotor(true);
        joint->SetMotorSpeed(m_Motor.m_MotorSpeed);
        joint->SetMaxMotorForce(m_Motor.m_MaximumMotorForce);
    }
}

void SliderJoint2D::SetLimits(const JointTranslationLimits2D& limits)
{
    // The previous limits are the fallback, so a component that is not finite leaves its old value
    // in place, subject to the ordering of the pair.
    m_TranslationLimits = SliderLimitsInRange(limits, m_TranslationLimits);
    m_UseLimits = true;
    if (solver2d::b2PrismaticJoint* joint = GetPrismatic())
    {
        joint->SetEnableLimit(true);
        joint->SetLimits(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    }
}

void SliderJoint2D::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    if ((mode & 0x10) == 0)
        return;
    // SetMotor and SetLimits both turn their feature on, so the two flags are saved first and put
    // back last. Without this, animating a motor speed would start a motor that is switched off.
    const bool useMotor = m_UseMotor;
    const bool useLimits = m_UseLimits;
    SetMotor(m_Motor);
    SetLimits(m_TranslationLimits);
    SetUseMotor(useMotor);
    SetUseLimits(useLimits);
}

int32_t SliderJoint2D::GetLimitState() const
{
    const solver2d::b2PrismaticJoint* joint = GetPrismatic();
    // The solver's own limit state as a number; 0 also stands for having no solver joint.
    return joint != nullptr ? int32_t(joint->m_LimitState) : 0;
}

float SliderJoint2D::GetReferenceAngle() const
{
    const solver2d::b2PrismaticJoint* joint = GetPrismatic();
    return joint != nullptr ? joint->m_ReferenceAngle * kJointRadiansToDegrees : 0.0f;
}

float SliderJoint2D::GetJointTranslation() const
{
    const solver2d::b2PrismaticJoint* joint = GetPrismatic();
    return joint != nullptr ? joint->GetJointTranslation() : 0.0f;
}

float SliderJoint2D::GetJointSpeed() const
{
    const solver2d::b2PrismaticJoint* joint = GetPrismatic();
    return joint != nullptr ? joint->GetJointSpeed() * kJointRadiansToDegrees : 0.0f;
}

float SliderJoint2D::GetMotorForce(float step) const
{
    const solver2d::b2PrismaticJoint* joint = GetPrismatic();
    // Written as a negated comparison so that a NaN step is turned away too, along with zero and
    // negative ones.
    if (joint == nullptr || !(step >= kMinimumReactionStep))
        return 0.0f;
    // The solver wants the inverse step: 0.02 seconds is passed as 50.
    return joint->GetMotorForce(1.0f / step);
}
