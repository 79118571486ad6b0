#pragma once
// The behaviour that pushes its GameObject's Rigidbody2D every fixed step (class 247): a force in
// world space, a force in the body's own frame and a torque given in degree units, each added to
// the body's accumulated force for the next solver step. Only a dynamic body with a solver body
// takes them; without one nothing happens and nothing is reported. Main thread.
#include "Runtime/2D/Physics/Effectors/PhysicsUpdateBehaviour2D.h"
#include "Runtime/Math/Vector2.h"

class ConstantForce2D : public PhysicsUpdateBehaviour2D
{
    QUELT_DECLARE_OBJECT_CLASS(ConstantForce2D, PhysicsUpdateBehaviour2D)

public:
    ConstantForce2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ConstantForce2D() override;

    /// Both forces (0, 0), torque 0.
    void Reset() override;
    /// A vector with a component that is not finite becomes (0, 0), such a torque 0.
    void CheckConsistency() override;
    /// The behaviour fields, "m_Force", "m_RelativeForce", "m_Torque".
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Force, relative force (turned by the body's rotation), torque in radians; all force mode 0.
    void FixedUpdate() override;

    // Setters store the value; one with a component that is not finite keeps the old value (a
    // NaN force would poison the body's island every step).

    const Vector2f& GetForce() const { return m_Force; }
    void SetForce(const Vector2f& force);
    const Vector2f& GetRelativeForce() const { return m_RelativeForce; }
    void SetRelativeForce(const Vector2f& force);
    float GetTorque() const { return m_Torque; }
    void SetTorque(float degrees);

private:
    Vector2f m_Force;
    Vector2f m_RelativeForce;
    float m_Torque = 0.0f;
};
