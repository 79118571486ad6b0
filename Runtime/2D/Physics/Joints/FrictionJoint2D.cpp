/*
 * Limits how hard the solver may resist relative motion between two bodies. CreateJoint copies
 * both limits into a friction joint definition, and the setters clamp a new limit, store it and
 * hand it to the live joint through GetFriction. Without a live joint the stored value simply
 * waits for the next CreateJoint.
 */
#include "Runtime/2D/Physics/Joints/FrictionJoint2D.h"

#include <type_traits>

#include "Runtime/2D/Physics/Joints/JointValueRange2D.h"
#include "Runtime/2D/Solver/Joints/FrictionJoint.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(FrictionJoint2D, 256)

FrictionJoint2D::FrictionJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

FrictionJoint2D::~FrictionJoint2D() = default;

void FrictionJoint2D::Reset()
{
    Super::Reset();
    // The same defaults serve as fallbacks in CheckConsistency, so the two places have to change
    // together.
    m_MaxForce = 1.0f;
    m_MaxTorque = 1.0f;
}

void FrictionJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    // The lower bound is 0 because the limit is a magnitude: -3 becomes 0, which means no
    // resistance to sliding.
    m_MaxForce = JointValueInRange(m_MaxForce, 0.0f, kJointLargestMagnitude, 1.0f);
    m_MaxTorque = JointValueInRange(m_MaxTorque, 0.0f, kJointLargestMagnitude, 1.0f);
}

template<class TransferFunction>
void FrictionJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
    {
        transfer.Transfer(m_MaxForce, "m_MaxForce");
        transfer.Transfer(m_MaxTorque, "m_MaxTorque");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(FrictionJoint2D)

solver2d::b2FrictionJoint* FrictionJoint2D::GetFriction() const
{
    solver2d::b2Joint* joint = GetSolverJoint();
    // The kind is checked before the cast, so a null result covers a missing joint as well as one
    // of another type.
    return joint != nullptr && joint->GetKind() == solver2d::kJointFriction
               ? static_cast<solver2d::b2FrictionJoint*>(joint)
               : nullptr;
}

void FrictionJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    solver2d::b2FrictionJointDef definition;
    Vector2f anchorA, anchorB;
    // Fills both anchors in solver scale; with auto configuration it may also change the stored
    // connected anchor.
    ConfigureAnchors(anchorA, anchorB);
    definition.localAnchorA = {anchorA.x, anchorA.y};
    definition.localAnchorB = {anchorB.x, anchorB.y};
    definition.maxForce = m_MaxForce;
    definition.maxTorque = m_MaxTorque;
    CreateSolverJoint(definition);
}

void FrictionJoint2D::SetMaxForce(float force)
{
    // Clamped before the solver sees it: 2000000 is stored and pushed as 1000000.
    m_MaxForce = JointValueInRange(force, 0.0f, kJointLargestMagnitude, m_MaxForce);
    if (solver2d::b2FrictionJoint* joint = GetFriction())
        joint->SetMaxForce(m_MaxForce);
}

void FrictionJoint2D::SetMaxTorque(float torque)
{
    m_MaxTorque = JointValueInRange(torque, 0.0f, kJointLargestMagnitude, m_MaxTorque);
    if (solver2d::b2FrictionJoint* joint = GetFriction())
        joint->SetMaxTorque(m_MaxTorque);
}

void FrictionJoint2D::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    if ((mode & 0x10) == 0)
        return;
    // A load with only bit 0x10 set does not rebuild the joint in the base class, so these calls
    // are what brings animated limits into it.
    SetMaxForce(m_MaxForce);
    SetMaxTorque(m_MaxTorque);
}
