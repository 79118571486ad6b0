/*
 * Pushes a Rigidbody with four stored vectors on every fixed step. While the behaviour is in the
 * fixed-step list, FixedUpdate finds the body on the same GameObject and hands it each finite
 * vector. The vectors are plain state: setters, Reset and loading only change the fields, and the
 * next step picks them up.
 */
#include "Runtime/Physics/Bodies/ConstantForce.h"

#include <cmath>
#include <type_traits>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(ConstantForce, 75)

namespace
{
constexpr int32_t kConstantForceExecutionOrder = -1;
// The mode in which the vector acts as a force through the step, so mass counts: a force of 10 on
// a mass of 2 over 0.02 s adds 0.1 to the speed.
constexpr int32_t kConstantForceMode = 0;
constexpr uint32_t kConstantForceVectorNodeFlag = 0x200000;

bool IsFiniteConstantForceVector(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

// The list node lives inside the object and points back at it, so it must be off the list before
// the object goes.
ConstantForce::ConstantForce(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_FixedUpdateNode(this)
{
}

ConstantForce::~ConstantForce() = default;

void ConstantForce::Reset()
{
    Super::Reset();
    m_Force = Vector3f();
    m_RelativeForce = Vector3f();
    m_Torque = Vector3f();
    m_RelativeTorque = Vector3f();
}

template<class TransferFunction>
void ConstantForce::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The remap only rewrites references to other objects, and the vectors hold none.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        TransferWithNodeFlag(transfer, m_Force, "m_Force", kConstantForceVectorNodeFlag);
        TransferWithNodeFlag(transfer, m_RelativeForce, "m_RelativeForce", kConstantForceVectorNodeFlag);
        TransferWithNodeFlag(transfer, m_Torque, "m_Torque", kConstantForceVectorNodeFlag);
        TransferWithNodeFlag(transfer, m_RelativeTorque, "m_RelativeTorque", kConstantForceVectorNodeFlag);
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(ConstantForce)

void ConstantForce::AddToManager()
{
    if (BehaviourManager* manager = GetFixedUpdateBehaviourManager())
        manager->AddBehaviour(m_FixedUpdateNode, kConstantForceExecutionOrder);
}

void ConstantForce::RemoveFromManager()
{
    // Without a manager the node unlinks itself, so no list keeps a pointer to this object.
    if (BehaviourManager* manager = GetFixedUpdateBehaviourManager())
        manager->RemoveBehaviour(m_FixedUpdateNode);
    else
        m_FixedUpdateNode.Unlink();
}

void ConstantForce::FixedUpdate()
{
    // Looked up anew each step, so a Rigidbody added or removed between steps needs no
    // notification.
    GameObject* gameObject = GetGameObjectPtr();
    Rigidbody* body = gameObject != nullptr
        ? static_cast<Rigidbody*>(FindComponentOfType(*gameObject, *Rigidbody::GetClassTypeRecord()))
        : nullptr;
    if (body == nullptr)
    {
        ReportLogEntry("ConstantForce requires a Rigidbody component, but non is present.", 0, "", 0, kLogModeError,
            GetInstanceID());
        return;
    }
    // The stored vectors come from files and scripts and are kept as they are (scripts read back
    // the same bits); one that is not finite is left out of the step rather than handed to the kit.
    if (IsFiniteConstantForceVector(m_Force))
        body->AddForce(m_Force, kConstantForceMode);
    // Each vector is tested on its own: a NaN in the torque does not stop the two forces.
    if (IsFiniteConstantForceVector(m_RelativeForce))
        body->AddRelativeForce(m_RelativeForce, kConstantForceMode);
    if (IsFiniteConstantForceVector(m_Torque))
        body->AddTorque(m_Torque, kConstantForceMode);
    if (IsFiniteConstantForceVector(m_RelativeTorque))
        body->AddRelativeTorque(m_RelativeTorque, kConstantForceMode);
}
