#pragma once
// A joint of the kit between two actors. The joint kinds bring their own Bullet constraints; what
// every joint shares here is what a step's break report needs: the engine object behind it and
// the force and torque it applied in the last step. Main thread, outside a step.
#include "Runtime/Math/Vector3.h"

class KitJoint
{
public:
    virtual ~KitJoint() = default;

    /// The force and torque the joint applied in the last step.
    virtual void GetConstraintForce(Vector3f& force, Vector3f& torque) const = 0;

    /// The engine joint behind it, or null.
    void* userData = nullptr;
};
