#pragma once
// The behaviour that pushes its GameObject's Rigidbody with four fixed vectors every fixed step
// (class 75): a force and a torque in world space and a force and a torque in the body's own
// space, each applied as a force through the step. While enabled on an active GameObject it sits
// in the fixed-step behaviour list with the native key −1. Main thread.
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"

class ConstantForce : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(ConstantForce, Behaviour)

public:
    ConstantForce(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ConstantForce() override;

    /// The four vectors to (0, 0, 0).
    void Reset() override;

    /// The behaviour's fields, then "m_Force", "m_RelativeForce", "m_Torque", "m_RelativeTorque";
    /// the reference remap runs only the behaviour's part.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Joins the fixed-step list with key −1.
    void AddToManager() override;
    void RemoveFromManager() override;
    /// Applies the four vectors to the GameObject's Rigidbody, in the order force, relative force,
    /// torque, relative torque; without a body, logs an error every step.
    void FixedUpdate() override;

    const Vector3f& GetForce() const { return m_Force; }
    void SetForce(const Vector3f& force) { m_Force = force; }
    const Vector3f& GetRelativeForce() const { return m_RelativeForce; }
    void SetRelativeForce(const Vector3f& force) { m_RelativeForce = force; }
    const Vector3f& GetTorque() const { return m_Torque; }
    void SetTorque(const Vector3f& torque) { m_Torque = torque; }
    const Vector3f& GetRelativeTorque() const { return m_RelativeTorque; }
    void SetRelativeTorque(const Vector3f& torque) { m_RelativeTorque = torque; }

private:
    Vector3f m_Force;
    Vector3f m_RelativeForce;
    Vector3f m_Torque;
    Vector3f m_RelativeTorque;
    BehaviourListNode m_FixedUpdateNode;
};
