#pragma once
// Test and benchmark helper: what the kit layer does to every awake body before each step that
// Bullet does not do itself, capping its angular speed at the body's default maximum angular
// velocity. A peer world driven directly installs it as its pre-tick callback
// (world.setInternalTickCallback(&CapBulletSpins, nullptr, true)) to simulate what the layer does.
#include <btBulletDynamicsCommon.h>

inline void CapBulletSpins(btDynamicsWorld* world, btScalar)
{
    constexpr btScalar kMaximum = 7.0f;
    for (int i = 0; i < world->getNumCollisionObjects(); ++i)
    {
        btRigidBody* body = btRigidBody::upcast(world->getCollisionObjectArray()[i]);
        if (body == nullptr || !body->isActive())
            continue;
        const btVector3 w = body->getAngularVelocity();
        if (w.length2() > kMaximum * kMaximum)
            body->setAngularVelocity(w * (kMaximum / w.length()));
    }
}
