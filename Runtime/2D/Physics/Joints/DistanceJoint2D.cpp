/*
 * Builds either a rigid rod or a rope in the solver from one stored distance and keeps the live
 * joint in step with it. CreateJoint picks the solver type from m_MaxDistanceOnly, so a change of
 * that flag needs a rebuild, while a new length goes through PushDistance into the joint that
 * already exists. Setters, measurements and animated values are clamped before the solver gets
 * them.
 */
#include "Runtime/2D/Physics/Joints/DistanceJoint2D.h"

#include <type_traits>

#include "Runtime/2D/Physics/Joints/JointValueRange2D.h"
#include "Runtime/2D/Solver/Joints/DistanceJoint.h"
#include "Runtime/2D/Solver/Joints/RopeJoint.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(DistanceJoint2D, 232)

DistanceJoint2D::DistanceJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

DistanceJoint2D::~DistanceJoint2D() = default;

void DistanceJoint2D::Reset()
{
    Super::Reset();
    // Must follow Super::Reset, which turns this flag on.
    m_AutoConfigureConnectedAnchor = false;
    m_Distance = 1.0f;
    m_MaxDistanceOnly = false;
    m_AutoConfigureDistance = true;
}

void DistanceJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    // A stored 0 becomes 0.005, so the solver is not given a zero length.
    m_Distance = JointValueInRange(m_Distance, kMinDistance, kMaxDistance, 1.0f);
}

template<class TransferFunction>
void DistanceJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
    {
        transfer.Transfer(m_AutoConfigureDistance, "m_AutoConfigureDistance");
        transfer.Align();
        transfer.Transfer(m_Distance, "m_Distance");
        transfer.Transfer(m_MaxDistanceOnly, "m_MaxDistanceOnly");
        // The order of the calls and the Align after each bool are the stored layout; moving one
        // breaks existing data.
        transfer.Align();
        // Older data measured nothing itself.
        if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
            if (transfer.IsVersionAtMost(3))
                m_AutoConfigureDistance = false;
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(DistanceJoint2D)

void DistanceJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    solver2d::b2RopeJointDef rope;
    solver2d::b2DistanceJointDef rod;
    Vector2f anchorA, anchorB;
    // May move the connected anchor, so it has to run before the distance is measured.
    ConfigureAnchors(anchorA, anchorB);
    // The measurement replaces the stored distance. Anchors at the same point give 0.005, and a
    // result that is not finite keeps the old value.
    if (m_AutoConfigureDistance && !WasCreatedWhilePlaying())
        m_Distance = JointValueInRange(MeasureAnchorDistance(anchorA, anchorB), kMinDistance, kMaxDistance, m_Distance);
    if (m_MaxDistanceOnly)
    {
        rope.localAnchorA = {anchorA.x, anchorA.y};
        rope.localAnchorB = {anchorB.x, anchorB.y};
        rope.maxLength = m_Distance;
        CreateSolverJoint(rope);
        return;
    }
    rod.localAnchorA = {anchorA.x, anchorA.y};
    rod.localAnchorB = {anchorB.x, anchorB.y};
    rod.length = m_Distance;
    // A rigid rod: no spring.
    rod.frequencyHz = 0.0f;
    rod.dampingRatio = 1.0f;
    CreateSolverJoint(rod);
}

void DistanceJoint2D::PushDistance()
{
    solver2d::b2Joint* joint = GetSolverJoint();
    if (joint == nullptr)
        return;
    // The kind decides which cast is valid; the two solver types hold the length in different
    // fields.
    if (joint->GetKind() == solver2d::kJointRope)
        static_cast<solver2d::b2RopeJoint*>(joint)->m_MaxLength = m_Distance;
    else if (joint->GetKind() == solver2d::kJointDistance)
        static_cast<solver2d::b2DistanceJoint*>(joint)->m_Length = m_Distance;
}

void DistanceJoint2D::SetDistance(float distance)
{
    m_Distance = JointValueInRange(distance, kMinDistance, kMaxDistance, m_Distance);
    PushDistance();
}

void DistanceJoint2D::SetMaxDistanceOnly(bool maxDistanceOnly)
{
    if (maxDistanceOnly == m_MaxDistanceOnly)
        return;
    m_MaxDistanceOnly = maxDistanceOnly;
    if (GetSolverJoint() != nullptr)
        RecreateJoint(false);
}

void DistanceJoint2D::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    if ((mode & 0x10) == 0)
        return;
    // Falls back to 1 and not to m_Distance as the setter does, because here m_Distance is itself
    // the value being checked.
    m_Distance = JointValueInRange(m_Distance, kMinDistance, kMaxDistance, 1.0f);
    PushDistance();
}
