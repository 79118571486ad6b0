/*
 * Welds two bodies through the solver's weld joint and passes its spring tuning on. CreateJoint
 * fills a definition from the stored values, and the setters later write the same values into the
 * live joint, which GetWeld finds. The reference angle lives in the solver joint, so DestroyJoint
 * has to save it before the base class removes that joint, and the next CreateJoint takes it up
 * again.
 */
#include "Runtime/2D/Physics/Joints/FixedJoint2D.h"

#include <type_traits>

#include "Runtime/2D/Physics/Joints/JointValueRange2D.h"
#include "Runtime/2D/Solver/Joints/WeldJoint.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(FixedJoint2D, 255)

FixedJoint2D::FixedJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

FixedJoint2D::~FixedJoint2D() = default;

void FixedJoint2D::Reset()
{
    Super::Reset();
    // Both zeros together describe a rigid weld; the damping ratio matters only once the frequency
    // is above 0.
    m_DampingRatio = 0.0f;
    m_Frequency = 0.0f;
}

void FixedJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_DampingRatio = JointValueInRange(m_DampingRatio, 0.0f, 1.0f, 0.0f);
    m_Frequency = JointValueInRange(m_Frequency, 0.0f, kJointLargestMagnitude, 0.0f);
}

template<class TransferFunction>
void FixedJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
    {
        transfer.Transfer(m_DampingRatio, "m_DampingRatio");
        transfer.Transfer(m_Frequency, "m_Frequency");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(FixedJoint2D)

solver2d::b2WeldJoint* FixedJoint2D::GetWeld() const
{
    // Returns null both without a solver joint and for another kind, so callers need a single test
    // before they use the cast pointer.
    solver2d::b2Joint* joint = GetSolverJoint();
    return joint != nullptr && joint->GetKind() == solver2d::kJointWeld ? static_cast<solver2d::b2WeldJoint*>(joint)
                                                                         : nullptr;
}

void FixedJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    solver2d::b2WeldJointDef definition;
    Vector2f anchorA, anchorB;
    ConfigureAnchors(anchorA, anchorB);
    definition.localAnchorA = {anchorA.x, anchorA.y};
    definition.localAnchorB = {anchorB.x, anchorB.y};
    // Uses the angle kept by an earlier DestroyJoint if there is one, so a rebuild does not take
    // the bodies' present rotation as the new rest pose.
    definition.referenceAngle = m_KeptReferenceAngle.Resolve(GetOwnSolverBody(), GetConnectedSolverBody());
    definition.frequencyHz = m_Frequency;
    definition.dampingRatio = m_DampingRatio;
    CreateSolverJoint(definition);
}

void FixedJoint2D::DestroyJoint(bool forgetState)
{
    // Has to come before Super::DestroyJoint, which removes the solver joint that the angle is
    // read from.
    m_KeptReferenceAngle.KeepOrForget(forgetState, GetWeld());
    Super::DestroyJoint(forgetState);
}

void FixedJoint2D::SetDampingRatio(float ratio)
{
    // A ratio of 1.5 is stored as 1; NaN leaves the old ratio in place.
    m_DampingRatio = JointValueInRange(ratio, 0.0f, 1.0f, m_DampingRatio);
    if (solver2d::b2WeldJoint* joint = GetWeld())
        joint->m_DampingRatio = m_DampingRatio;
}

void FixedJoint2D::SetFrequency(float frequency)
{
    m_Frequency = JointValueInRange(frequency, 0.0f, kJointLargestMagnitude, m_Frequency);
    if (solver2d::b2WeldJoint* joint = GetWeld())
        joint->m_FrequencyHz = m_Frequency;
}

float FixedJoint2D::GetReferenceAngle() const
{
    const solver2d::b2WeldJoint* joint = GetWeld();
    return joint != nullptr ? joint->m_ReferenceAngle * kJointRadiansToDegrees : 0.0f;
}

void FixedJoint2D::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    if ((mode & 0x10) == 0)
        return;
    // The setters are called with the members' own values to clamp them and write them into the
    // live joint in one step.
    SetDampingRatio(m_DampingRatio);
    SetFrequency(m_Frequency);
}
