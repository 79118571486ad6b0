/*
 * Keeps a relative pose between two bodies by feeding force, torque, correction and offset
 * settings to a solver motor joint. CreateJoint fills the definition from the fields, first
 * measuring the offsets from the bodies when they are automatic. The setters store a value and
 * pass it to the solver joint if one exists, so they need no rebuild. Offsets are degrees in the
 * fields and radians in the solver, and are converted at each crossing.
 */
#include "Runtime/2D/Physics/Joints/RelativeJoint2D.h"

#include <type_traits>

#include "Runtime/2D/Physics/Joints/JointValueRange2D.h"
#include "Runtime/2D/Solver/Joints/MotorJoint.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(RelativeJoint2D, 254)

RelativeJoint2D::RelativeJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Joint2D(label, mode) {}

RelativeJoint2D::~RelativeJoint2D() = default;

void RelativeJoint2D::Reset()
{
    Super::Reset();
    m_MaxForce = 10000.0f;
    m_MaxTorque = 10000.0f;
    m_CorrectionScale = 0.3f;
    m_AutoConfigureOffset = true;
    m_LinearOffset = Vector2f(0.0f, 0.0f);
    m_AngularOffset = 0.0f;
}

void RelativeJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_MaxForce = JointValueInRange(m_MaxForce, 0.0f, kJointLargestMagnitude, 10000.0f);
    m_MaxTorque = JointValueInRange(m_MaxTorque, 0.0f, kJointLargestMagnitude, 10000.0f);
    m_CorrectionScale = JointValueInRange(m_CorrectionScale, 0.0f, 1.0f, 0.3f);
    // One component that is not finite resets both, so the offset is not left half from the stored
    // data and half from the default.
    if (!std::isfinite(m_LinearOffset.x) || !std::isfinite(m_LinearOffset.y))
        m_LinearOffset = Vector2f(0.0f, 0.0f);
    m_AngularOffset = JointFiniteValue(m_AngularOffset, 0.0f);
}

template<class TransferFunction>
void RelativeJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A remap pass is concerned with object references, and these fields hold none; the connected
    // body is visited by the base call above.
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
    {
        transfer.Transfer(m_MaxForce, "m_MaxForce");
        transfer.Transfer(m_MaxTorque, "m_MaxTorque");
        transfer.Transfer(m_CorrectionScale, "m_CorrectionScale");
        transfer.Transfer(m_AutoConfigureOffset, "m_AutoConfigureOffset");
        // The bool before this takes less than a full word, so the stream is realigned before the
        // floats. The order of these calls is the stored layout.
        transfer.Align();
        transfer.Transfer(m_LinearOffset, "m_LinearOffset");
        transfer.Transfer(m_AngularOffset, "m_AngularOffset");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(RelativeJoint2D)

solver2d::b2MotorJoint* RelativeJoint2D::GetMotorJoint() const
{
    solver2d::b2Joint* joint = GetSolverJoint();
    // The kind is compared before the cast, so callers get either a real motor joint or null and
    // need a single check.
    return joint != nullptr && joint->GetKind() == solver2d::kJointMotor ? static_cast<solver2d::b2MotorJoint*>(joint)
                                                                          : nullptr;
}

void RelativeJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    // A joint created during play keeps the offsets in its fields, so a rebuild does not replace
    // them with whatever pose the bodies have by then.
    if (m_AutoConfigureOffset && !WasCreatedWhilePlaying())
    {
        const solver2d::b2Body* own = GetOwnSolverBody();
        const solver2d::b2Body* connected = GetConnectedSolverBody();
        if (own != nullptr && connected != nullptr)
        {
            // The offset is the connected origin seen in the own body's frame. With the own body
            // at (1, 0) turned 90 degrees and the connected one at (1, 2), the world difference
            // (0, 2) becomes (2, 0).
            const solver2d::b2Vec2 offset =
                solver2d::InvRotate(own->m_Pose.rotation, connected->m_Pose.position - own->m_Pose.position);
            m_LinearOffset = Vector2f(offset.x, offset.y);
            m_AngularOffset = (connected->GetAngle() - own->GetAngle()) * kJointRadiansToDegrees;
        }
    }
    solver2d::b2MotorJointDef definition;
    definition.linearOffset = {m_LinearOffset.x, m_LinearOffset.y};
    definition.angularOffset = m_AngularOffset * kJointDegreesToRadians;
    definition.maxForce = m_MaxForce;
    definition.maxTorque = m_MaxTorque;
    definition.correctionFactor = m_CorrectionScale;
    CreateSolverJoint(definition);
}

void RelativeJoint2D::SetMaxForce(float force)
{
    m_MaxForce = JointValueInRange(force, 0.0f, kJointLargestMagnitude, m_MaxForce);
    if (solver2d::b2MotorJoint* joint = GetMotorJoint())
        joint->SetMaxForce(m_MaxForce);
}

void RelativeJoint2D::SetMaxTorque(float torque)
{
    m_MaxTorque = JointValueInRange(torque, 0.0f, kJointLargestMagnitude, m_MaxTorque);
    if (solver2d::b2MotorJoint* joint = GetMotorJoint())
        joint->SetMaxTorque(m_MaxTorque);
}

void RelativeJoint2D::SetCorrectionScale(float scale)
{
    m_CorrectionScale = JointValueInRange(scale, 0.0f, 1.0f, m_CorrectionScale);
    if (solver2d::b2MotorJoint* joint = GetMotorJoint())
        joint->SetCorrectionFactor(m_CorrectionScale);
}

// Reads the solver joint first, so the answer is what the simulation is using; the field answers
// while no joint is built.
Vector2f RelativeJoint2D::GetLinearOffset() const
{
    if (const solver2d::b2MotorJoint* joint = GetMotorJoint())
        return Vector2f(joint->GetLinearOffset().x, joint->GetLinearOffset().y);
    return m_LinearOffset;
}

float RelativeJoint2D::GetAngularOffset() const
{
    if (const solver2d::b2MotorJoint* joint = GetMotorJoint())
        return joint->GetAngularOffset() * kJointRadiansToDegrees;
    return m_AngularOffset;
}

void RelativeJoint2D::SetLinearOffset(const Vector2f& offset)
{
    // The vector is refused whole when either component is not finite, leaving field and solver
    // joint as they were.
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y))
        return;
    m_LinearOffset = offset;
    if (solver2d::b2MotorJoint* joint = GetMotorJoint())
        joint->SetLinearOffset({offset.x, offset.y});
}

void RelativeJoint2D::SetAngularOffset(float degrees)
{
    m_AngularOffset = JointFiniteValue(degrees, m_AngularOffset);
    if (solver2d::b2MotorJoint* joint = GetMotorJoint())
        joint->SetAngularOffset(m_AngularOffset * kJointDegreesToRadians);
}

Vector2f RelativeJoint2D::GetTarget() const
{
    const solver2d::b2MotorJoint* joint = GetMotorJoint();
    if (joint == nullptr)
        return Vector2f(0.0f, 0.0f);
    // Body B is the connected body here, since this class leaves SwapsBodies at false.
    const solver2d::b2Body* connected = joint->GetBodyB();
    // Reverses the measurement made in CreateJoint: the connected angle less the angular offset is
    // the angle wanted for the own body, and the negated offset turned by it leads back from the
    // connected origin. With the connected body at (1, 2) and 90 degrees, offset (2, 0) and
    // angular offset 0, the target is (1, 0).
    const float angle = connected->GetAngle() - joint->GetAngularOffset();
    const solver2d::b2Vec2 offset = joint->GetLinearOffset();
    const solver2d::b2Vec2 target =
        connected->m_Pose.position + solver2d::Rotate(solver2d::b2Rotation::FromAngle(angle), {-offset.x, -offset.y});
    return Vector2f(target.x, target.y);
}

// Sends the fields through their own setters, which brings them into range and updates the solver
// joint in one pass.
void RelativeJoint2D::PushAll()
{
    SetMaxForce(m_MaxForce);
    SetMaxTorque(m_MaxTorque);
    SetCorrectionScale(m_CorrectionScale);
    SetLinearOffset(m_LinearOffset);
    SetAngularOffset(m_AngularOffset);
}

void RelativeJoint2D::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // Animation writes the fields directly, past the setters, so the solver joint would keep the
    // old values without this push.
    if ((mode & 0x10) != 0)
        PushAll();
}
