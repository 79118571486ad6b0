/*
 * Turns the kit's force modes into Bullet calls on a dynamic body. Each adding call takes the kit
 * lock, passes its input through AcceptsForces, applies a linear part, an angular part or both,
 * and then wakes the body if asked. Bullet's world transform of a body has its origin at the
 * centre of mass, so levers and point velocities are measured from there.
 */
#include "Runtime/Physics/Kit/KitForces.h"

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitBullet.h"
#include "Runtime/Physics/Kit/KitPhysics.h"

namespace
{
// Finiteness is tested before the kinematic flag, so bad input is reported for a kinematic body
// too, while good input to one is dropped silently.
bool AcceptsForces(const KitRigidDynamic& body, const Vector3f& vector, const Vector3f& position, const char* message)
{
    if (!IsFiniteVector(vector) || !IsFiniteVector(position))
    {
        if (KitPhysics* physics = KitPhysics::Get())
            physics->ReportError(kKitErrorInvalidParameter, message, __FILE__, __LINE__);
        return false;
    }
    return (body.GetFlags() & kKitBodyKinematic) == 0;
}

void Wake(KitRigidDynamic& body, bool wake)
{
    if (wake && body.GetScene() != nullptr)
        body.GetBulletObject()->activate(true);
}

// The body's world inertia tensor times a vector (Bullet keeps only the inverse).
btVector3 WorldInertiaTimes(const KitRigidDynamic& body, const btVector3& vector)
{
    const btMatrix3x3& basis = body.GetBulletBody()->getWorldTransform().getBasis();
    // A vector times a matrix is a product with the transpose, here the turn into the body's
    // frame, where the tensor is diagonal. With the body turned 90 degrees about z and a tensor of
    // (1, 2, 3), world (1, 0, 0) becomes local (0, -1, 0), scales to (0, -2, 0) and returns as (2,
    // 0, 0).
    const btVector3 local = vector * basis;
    return basis * (local * ToBullet(body.GetMassSpaceInertiaTensor()));
}

void AddLinear(btRigidBody& body, const btVector3& force, KitForceMode mode, float mass)
{
    switch (mode)
    {
        case kKitForceModeImpulse: body.applyCentralImpulse(force); break;
        // The velocity is written directly, so the linear factor is applied here to keep frozen
        // axes still; Bullet's own force and impulse calls apply it themselves.
        case kKitForceModeVelocityChange: body.setLinearVelocity(body.getLinearVelocity() + force * body.getLinearFactor()); break;
        // The step divides the force by the mass again: an acceleration of 2 on a mass of 5 is
        // stored as a force of 10.
        case kKitForceModeAcceleration: body.applyCentralForce(force * mass); break;
        default: body.applyCentralForce(force); break;
    }
}

void AddAngular(const KitRigidDynamic& owner, btRigidBody& body, const btVector3& torque, KitForceMode mode)
{
    switch (mode)
    {
        case kKitForceModeImpulse: body.applyTorqueImpulse(torque); break;
        case kKitForceModeVelocityChange: body.setAngularVelocity(body.getAngularVelocity() + torque * body.getAngularFactor()); break;
        case kKitForceModeAcceleration: body.applyTorque(WorldInertiaTimes(owner, torque)); break;
        default: body.applyTorque(torque); break;
    }
}

btVector3 WorldCentreOfMass(const KitRigidDynamic& body)
{
    return body.GetBulletBody()->getWorldTransform().getOrigin();
}
} // namespace

void KitAddForce(KitRigidDynamic& body, const Vector3f& force, KitForceMode mode, bool wake)
{
    MutexAutoLock lock(KitLock());
    if (!AcceptsForces(body, force, Vector3f(), "KitAddForce: the force is not finite"))
        return;
    AddLinear(*body.GetBulletBody(), ToBullet(force), mode, body.GetMass());
    Wake(body, wake);
}

void KitAddTorque(KitRigidDynamic& body, const Vector3f& torque, KitForceMode mode, bool wake)
{
    MutexAutoLock lock(KitLock());
    if (!AcceptsForces(body, torque, Vector3f(), "KitAddTorque: the torque is not finite"))
        return;
    AddAngular(body, *body.GetBulletBody(), ToBullet(torque), mode);
    Wake(body, wake);
}

void KitAddForceAtPosition(KitRigidDynamic& body, const Vector3f& force, const Vector3f& position, KitForceMode mode, bool wake)
{
    MutexAutoLock lock(KitLock());
    if (!AcceptsForces(body, force, position, "KitAddForceAtPosition: the force or the position is not finite"))
        return;
    btRigidBody& bullet = *body.GetBulletBody();
    const btVector3 f = ToBullet(force);
    AddLinear(bullet, f, mode, body.GetMass());
    // A force of (0, 10, 0) at a point 2 along x from the centre of mass gives a torque of (0, 0,
    // 20).
    AddAngular(body, bullet, (ToBullet(position) - WorldCentreOfMass(body)).cross(f), mode);
    Wake(body, wake);
}

void KitAddLocalForceAtLocalPosition(KitRigidDynamic& body, const Vector3f& force, const Vector3f& position, KitForceMode mode, bool wake)
{
    KitTransform pose;
    {
        MutexAutoLock lock(KitLock());
        pose = body.GetGlobalPose();
    }
    const btTransform actor = ToBullet(pose);
    // The force is only rotated, while the point takes the whole transform: a force has a
    // direction but no place.
    KitAddForceAtPosition(body, FromBullet(actor.getBasis() * ToBullet(force)), FromBullet(actor * ToBullet(position)), mode, wake);
}

Vector3f KitGetVelocityAtPosition(const KitRigidDynamic& body, const Vector3f& position)
{
    MutexAutoLock lock(KitLock());
    const btRigidBody& bullet = *body.GetBulletBody();
    return FromBullet(bullet.getLinearVelocity() + bullet.getAngularVelocity().cross(ToBullet(position) - WorldCentreOfMass(body)));
}
