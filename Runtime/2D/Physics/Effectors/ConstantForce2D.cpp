/*
 * Adds a constant world force, body-relative force and torque to the Rigidbody2D on the same
 * GameObject at every FixedUpdate. The setters refuse values that are not finite and
 * CheckConsistency replaces them with zero, so FixedUpdate passes the fields on without testing
 * them again.
 */
#include "Runtime/2D/Physics/Effectors/ConstantForce2D.h"

#include <cmath>
#include <type_traits>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Joints/JointValueRange2D.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(ConstantForce2D, 247)

namespace
{
constexpr int32_t kConstantForce2DMode = 0;

// One bad component rejects the whole vector, so a setter never stores half of a new force.
bool IsFiniteForce2D(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}
} // namespace

ConstantForce2D::ConstantForce2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : PhysicsUpdateBehaviour2D(label, mode), m_Force(0.0f, 0.0f), m_RelativeForce(0.0f, 0.0f)
{
}

ConstantForce2D::~ConstantForce2D() = default;

void ConstantForce2D::Reset()
{
    Super::Reset();
    m_Force = Vector2f(0.0f, 0.0f);
    m_RelativeForce = Vector2f(0.0f, 0.0f);
    m_Torque = 0.0f;
}

void ConstantForce2D::CheckConsistency()
{
    // Transfer writes the fields without the setters' tests, so the same rule is enforced here,
    // with zero as the fallback because no earlier good value is at hand.
    Super::CheckConsistency();
    if (!IsFiniteForce2D(m_Force))
        m_Force = Vector2f(0.0f, 0.0f);
    if (!IsFiniteForce2D(m_RelativeForce))
        m_RelativeForce = Vector2f(0.0f, 0.0f);
    m_Torque = JointFiniteValue(m_Torque, 0.0f);
}

template<class TransferFunction>
void ConstantForce2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
    {
        transfer.Transfer(m_Force, "m_Force");
        transfer.Transfer(m_RelativeForce, "m_RelativeForce");
        transfer.Transfer(m_Torque, "m_Torque");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(ConstantForce2D)

void ConstantForce2D::SetForce(const Vector2f& force)
{
    if (IsFiniteForce2D(force))
        m_Force = force;
}

void ConstantForce2D::SetRelativeForce(const Vector2f& force)
{
    if (IsFiniteForce2D(force))
        m_RelativeForce = force;
}

void ConstantForce2D::SetTorque(float degrees)
{
    // Stored in degree units with no limit on size; the conversion waits until FixedUpdate, so
    // GetTorque returns what was set.
    m_Torque = JointFiniteValue(degrees, m_Torque);
}

void ConstantForce2D::FixedUpdate()
{
    // The body is looked up at each call and not cached, so one added or removed later is noticed
    // and no stale pointer is kept.
    GameObject* gameObject = GetGameObjectPtr();
    auto* rigidbody = gameObject != nullptr
        ? static_cast<Rigidbody2D*>(FindComponentOfType(*gameObject, *Rigidbody2D::GetClassTypeRecord()))
        : nullptr;
    if (rigidbody == nullptr)
        return;
    rigidbody->AddForce(m_Force, kConstantForce2DMode);
    rigidbody->AddRelativeForce(m_RelativeForce, kConstantForce2DMode);
    // AddTorque is given radians: a stored 180 is passed as about 3.1416.
    rigidbody->AddTorque(m_Torque * kJointDegreesToRadians, kConstantForce2DMode);
}
