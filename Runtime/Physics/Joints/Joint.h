#pragma once
// The base of the 3D joint components (class 57, abstract). A joint ties its GameObject's
// Rigidbody to a connected body or to the world through one kit joint it owns; the joint kinds
// create that kit joint. What the step needs of every joint when the kit breaks one: the forces
// it applied. Main thread.
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/BaseLevels/Component.h"

class KitJoint;

class Joint : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(Joint, Component)

public:
    Joint(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Joint() override;

    /// The force and torque the kit joint applied in the last step; both zero without one.
    void GetCurrentForces(Vector3f& linear, Vector3f& angular) const;
    KitJoint* GetKitJoint() const { return m_KitJoint; }

protected:
    /// The live kit joint, owned by the kind that made it; null while none exists.
    KitJoint* m_KitJoint = nullptr;
};
