/*
 * Keeps a spring's rest length, damping ratio and frequency in range and hands them to a solver
 * distance joint. CreateJoint copies the fields into a definition, measuring the rest length first
 * when that is automatic and the joint was not created while playing. After that each setter
 * clamps its value and writes it into the live joint if there is one. Animated state takes the
 * same route through the setters, so loaded and set values meet the same limits.
 */
#include "Runtime/2D/Physics/Joints/SpringJoint2D.h"

#include <type_traits>

#include "Runtime/2D/Physics/Joints/JointValueRange2D.h"
#include "Runtime/2D/Solver/Joints/DistanceJoint.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(SpringJoint2D, 231)

namespace
{
float SpringDistanceInRange(float distance, float fallback)
{
    // The fallback decides what a value that is not finite becomes: CheckConsistency passes the
    // default 1, while SetDistance and the measurement in CreateJoint pass the current distance.
    return JointValueInRange(distance, SpringJoint2D::kMinDistance, kJointLargestMagnitude, fallback);
}
} // namespace

SpringJoint2D::SpringJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

SpringJoint2D::~SpringJoint2D() = default;

void SpringJoint2D::Reset()
{
    Super::Reset();
    // Follows the base reset so that this setting stands whatever the base chose.
    m_AutoConfigureConnectedAnchor = false;
    m_AutoConfigureDistance = true;
    m_Distance = 1.0f;
    m_DampingRatio = 0.0f;
    m_Frequency = 1.0f;
}

void SpringJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Distance = SpringDistanceInRange(m_Distance, 1.0f);
    m_Frequency = JointValueInRange(m_Frequency, 0.0f, kJointLargestMagnitude, 1.0f);
    m_DampingRatio = JointValueInRange(m_DampingRatio, 0.0f, 1.0f, 0.0f);
}

template<class TransferFunction>
void SpringJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
    {
        transfer.Transfer(m_AutoConfigureDistance, "m_AutoConfigureDistance");
        transfer.Align();
        transfer.Transfer(m_Distance, "m_Distance");
        transfer.Transfer(m_DampingRatio, "m_DampingRatio");
        transfer.Transfer(m_Frequency, "m_Frequency");
        // Has to come after the fields are read, or a stored value would overwrite it. Data of
        // version 3 with a distance of 2 then keeps that 2 instead of having it measured at the
        // next build.
        if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
            if (transfer.IsVersionAtMost(3))
                m_AutoConfigureDistance = false;
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(SpringJoint2D)

solver2d::b2DistanceJoint* SpringJoint2D::GetDistanceJoint() const
{
    solver2d::b2Joint* joint = GetSolverJoint();
    // The kind is compared before the cast because the base class hands out a plain b2Joint.
    // Callers take null to mean that there is nothing to push.
    return joint != nullptr && joint->GetKind() == solver2d::kJointDistance
               ? static_cast<solver2d::b2DistanceJoint*>(joint)
               : nullptr;
}

void SpringJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    solver2d::b2DistanceJointDef definition;
    Vector2f anchorA, anchorB;
    ConfigureAnchors(anchorA, anchorB);
    definition.localAnchorA = {anchorA.x, anchorA.y};
    definition.localAnchorB = {anchorB.x, anchorB.y};
    // Replaces the stored distance, not just the definition's: anchors 5 apart store 5, and
    // coincident ones measure 0 and store 0.005. The anchors must be configured before this.
    if (m_AutoConfigureDistance && !WasCreatedWhilePlaying())
        m_Distance = SpringDistanceInRange(MeasureAnchorDistance(anchorA, anchorB), m_Distance);
    definition.length = m_Distance;
    definition.frequencyHz = m_Frequency;
    definition.dampingRatio = m_DampingRatio;
    CreateSolverJoint(definition);
}

void SpringJoint2D::SetDistance(float distance)
{
    m_Distance = SpringDistanceInRange(distance, m_Distance);
    // Writing the solver's field avoids a rebuild, which could measure the distance again and lose
    // the new one.
    if (solver2d::b2DistanceJoint* joint = GetDistanceJoint())
        joint->m_Length = m_Distance;
}

void SpringJoint2D::SetDampingRatio(float ratio)
{
    m_DampingRatio = JointValueInRange(ratio, 0.0f, 1.0f, m_DampingRatio);
    if (solver2d::b2DistanceJoint* joint = GetDistanceJoint())
        joint->m_DampingRatio = m_DampingRatio;
}

void SpringJoint2D::SetFrequency(float frequency)
{
    m_Frequency = JointValueInRange(frequency, 0.0f, kJointLargestMagnitude, m_Frequency);
    if (solver2d::b2DistanceJoint* joint = GetDistanceJoint())
        joint->m_FrequencyHz = m_Frequency;
}

void SpringJoint2D::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    if ((mode & 0x10) == 0)
        return;
    SetDistance(m_Distance);
    SetDampingRatio(m_DampingRatio);
    SetFrequency(m_Frequency);
}
