/*
 * Pulls one point of the own body towards a world point by way of a solver mouse joint.
 * CreateJoint fills the definition from the fields; later changes of target, force, damping and
 * frequency go straight into the live joint, while a new anchor rebuilds it. The Transform's
 * position supplies the target after a reset and, with automatic target, on builds of a joint not
 * created while playing. The connection fields are forced to no body and collision on both when
 * values are checked and when the joint is built.
 */
#include "Runtime/2D/Physics/Joints/TargetJoint2D.h"

#include <type_traits>

#include "Runtime/2D/Physics/Joints/JointValueRange2D.h"
#include "Runtime/2D/Solver/Joints/MouseJoint.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(TargetJoint2D, 257)

namespace
{
bool TargetPointIsFinite(const Vector2f& point)
{
    return std::isfinite(point.x) && std::isfinite(point.y);
}
} // namespace

TargetJoint2D::TargetJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Joint2D(label, mode) {}

TargetJoint2D::~TargetJoint2D() = default;

void TargetJoint2D::Reset()
{
    Super::Reset();
    m_Anchor = Vector2f(0.0f, 0.0f);
    m_Target = Vector2f(0.0f, 0.0f);
    m_AutoConfigureTarget = true;
    m_MaxForce = 10000.0f;
    m_DampingRatio = 1.0f;
    m_Frequency = 5.0f;
}

// Leaves the output untouched when it fails, so callers may ignore the result and keep the target
// they had. The z coordinate is dropped.
bool TargetJoint2D::ReadTransformPosition(Vector2f& position) const
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return false;
    const Vector3f world = transform->GetPosition();
    position = Vector2f(world.x, world.y);
    return true;
}

void TargetJoint2D::PostReset()
{
    Super::PostReset();
    // Without a Transform the target keeps its value, which is (0, 0) after Reset.
    ReadTransformPosition(m_Target);
}

void TargetJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    // One bad coordinate discards the whole point: a target of (NaN, 3) becomes (0, 0), not (0,
    // 3).
    if (!TargetPointIsFinite(m_Target))
        m_Target = Vector2f(0.0f, 0.0f);
    if (!TargetPointIsFinite(m_Anchor))
        m_Anchor = Vector2f(0.0f, 0.0f);
    m_MaxForce = JointValueInRange(m_MaxForce, 0.0f, kJointLargestMagnitude, 10000.0f);
    m_DampingRatio = JointValueInRange(m_DampingRatio, 0.0f, 1.0f, 1.0f);
    m_Frequency = JointValueInRange(m_Frequency, 0.0f, kJointLargestMagnitude, 5.0f);
    // Stored data can carry a connected body or collision turned off. The fields are written
    // directly because setting them from outside is refused with a warning.
    m_ConnectedRigidBody = 0;
    m_EnableCollision = true;
}

template<class TransferFunction>
void TargetJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A reference remap needs only the base's fields, as none of those below refers to an object.
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
    {
        transfer.Transfer(m_Anchor, "m_Anchor");
        transfer.Transfer(m_Target, "m_Target");
        transfer.Transfer(m_AutoConfigureTarget, "m_AutoConfigureTarget");
        // The order of these calls and the alignment after the bool are part of the stored layout,
        // so existing data depends on them.
        transfer.Align();
        transfer.Transfer(m_MaxForce, "m_MaxForce");
        transfer.Transfer(m_DampingRatio, "m_DampingRatio");
        transfer.Transfer(m_Frequency, "m_Frequency");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(TargetJoint2D)

solver2d::b2MouseJoint* TargetJoint2D::GetMouseJoint() const
{
    solver2d::b2Joint* joint = GetSolverJoint();
    return joint != nullptr && joint->GetKind() == solver2d::kJointMouse ? static_cast<solver2d::b2MouseJoint*>(joint)
                                                                          : nullptr;
}

void TargetJoint2D::CreateJoint()
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    // Must run before the definition copies the target. A joint created while playing skips it, so
    // a rebuild from SetAnchor does not pull its target back to the Transform.
    if (m_AutoConfigureTarget && !WasCreatedWhilePlaying())
        ReadTransformPosition(m_Target);
    const Transform* transform = gameObject->GetTransform();
    const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    // Pulled from the ground, always colliding.
    m_ConnectedRigidBody = 0;
    m_EnableCollision = true;
    solver2d::b2MouseJointDef definition;
    definition.target = {m_Target.x, m_Target.y};
    // The anchor is stored unscaled, so the Transform's scale is applied here: (1, 0.5) at scale
    // (2, 4) becomes (2, 2). It goes to side B because the bodies are swapped and the ground is A.
    // The target is already in world space and is not scaled.
    definition.localAnchorB = {m_Anchor.x * scale.x, m_Anchor.y * scale.y};
    definition.maxForce = m_MaxForce;
    definition.frequencyHz = m_Frequency;
    definition.dampingRatio = m_DampingRatio;
    CreateSolverJoint(definition);
}

void TargetJoint2D::SetAnchor(const Vector2f& anchor)
{
    if (!TargetPointIsFinite(anchor))
        return;
    m_Anchor = anchor;
    // The solver's anchor is derived from the scale in CreateJoint, so a live joint is built again
    // rather than patched. Without one the new anchor waits for the next build.
    if (GetSolverJoint() != nullptr)
        RecreateJoint(false);
}

void TargetJoint2D::SetTarget(const Vector2f& target)
{
    // Only finiteness is asked of a target; it has no largest magnitude here, unlike the force and
    // the frequency.
    if (!TargetPointIsFinite(target))
        return;
    m_Target = target;
    if (solver2d::b2MouseJoint* joint = GetMouseJoint())
        joint->SetTarget({target.x, target.y});
}

void TargetJoint2D::SetMaxForce(float force)
{
    m_MaxForce = JointValueInRange(force, 0.0f, kJointLargestMagnitude, m_MaxForce);
    if (solver2d::b2MouseJoint* joint = GetMouseJoint())
        joint->SetMaxForce(m_MaxForce);
}

void TargetJoint2D::SetDampingRatio(float ratio)
{
    m_DampingRatio = JointValueInRange(ratio, 0.0f, 1.0f, m_DampingRatio);
    if (solver2d::b2MouseJoint* joint = GetMouseJoint())
        joint->SetDampingRatio(m_DampingRatio);
}

void TargetJoint2D::SetFrequency(float frequency)
{
    m_Frequency = JointValueInRange(frequency, 0.0f, kJointLargestMagnitude, m_Frequency);
    if (solver2d::b2MouseJoint* joint = GetMouseJoint())
        joint->SetFrequency(m_Frequency);
}

void TargetJoint2D::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    if ((mode & 0x10) == 0)
        return;
    if (solver2d::b2MouseJoint* joint = GetMouseJoint())
        joint->SetTarget({m_Target.x, m_Target.y});
    // Passing each field to its own setter clamps the loaded value in place before the solver gets
    // it: a damping ratio of 1.5 becomes 1 in both.
    SetMaxForce(m_MaxForce);
    SetDampingRatio(m_DampingRatio);
    SetFrequency(m_Frequency);
}
