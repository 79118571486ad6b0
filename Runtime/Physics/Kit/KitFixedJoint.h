#pragma once
// The kit joint that holds its two frames together in position and rotation. Main thread.
#include "Runtime/Physics/Kit/KitJoint.h"

class KitFixedJoint final : public KitJoint
{
public:
    /// A null actor is the world; a pose that is not finite becomes the identity.
    static KitFixedJoint* Create(KitPhysics& physics, KitActor* actor0, const KitTransform& pose0, KitActor* actor1,
        const KitTransform& pose1);

private:
    KitFixedJoint(KitPhysics& physics, KitActor* actor0, const KitTransform& pose0, KitActor* actor1, const KitTransform& pose1);
    btTypedConstraint* BuildConstraint(btRigidBody& bodyA, btRigidBody& bodyB, const btTransform& frameA,
        const btTransform& frameB) override;
    void ApplySettings() override {}
    void ApplyFrames(const btTransform& frameA, const btTransform& frameB) override;
};
