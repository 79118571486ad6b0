/*
 * Supplies the Bullet half of a joint that locks two frames together. KitJoint keeps the actors,
 * the poses and the place in the scene, and calls back here to make the constraint or to move its
 * frames.
 */
#include "Runtime/Physics/Kit/KitFixedJoint.h"

#include <new>

#include <BulletDynamics/ConstraintSolver/btFixedConstraint.h>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Physics/Kit/KitBullet.h"
#include "Runtime/Physics/Kit/KitJointRowBlock.h"
#include "Runtime/Physics/Kit/KitPhysics.h"

KitFixedJoint* KitFixedJoint::Create(KitPhysics& physics, KitActor* actor0, const KitTransform& pose0, KitActor* actor1,
    const KitTransform& pose1)
{
    MutexAutoLock lock(KitLock());
    void* memory = AllocateMemory(sizeof(KitFixedJoint), 16, kMemPhysics);
    KitFixedJoint* joint = new (memory) KitFixedJoint(physics, actor0, pose0, actor1, pose1);
    // Kept out of the constructor: Build reaches BuildConstraint by a virtual call, which during
    // base construction would still land on KitJoint's own version and yield null.
    joint->Build();
    return joint;
}

KitFixedJoint::KitFixedJoint(KitPhysics& physics, KitActor* actor0, const KitTransform& pose0, KitActor* actor1,
    const KitTransform& pose1)
    : KitJoint(physics, kKitJointFixed, actor0, pose0, actor1, pose1)
{
}

btTypedConstraint* KitFixedJoint::BuildConstraint(btRigidBody& bodyA, btRigidBody& bodyB, const btTransform& frameA,
    const btTransform& frameB)
{
    return new KitJointRowBlock<btFixedConstraint>(bodyA, bodyB, frameA, frameB);
}

void KitFixedJoint::ApplyFrames(const btTransform& frameA, const btTransform& frameB)
{
    // KitJoint calls this only while a constraint exists, and BuildConstraint made it, so the
    // downcast holds.
    static_cast<btFixedConstraint*>(GetConstraint())->setFrames(frameA, frameB);
}
