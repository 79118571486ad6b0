#pragma once
// Test helper: the differential pile (30 boxes in three stacks of ten, ten spheres in a row above
// them, on a static floor) stepped by Bullet driven directly, with the values the kit layer and
// the physics manager use (6 solver iterations, bounce threshold 2, sleep threshold 0.005, unit
// masses, Bullet's own inertia, the product rule of friction and restitution); StepBodies steps
// other bodies the same way on a floor of the caller's shape.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include "Runtime/Physics/Kit/Tests/BulletSpinCap.h"

namespace bullet_pile_peer
{
constexpr float kFriction = 0.5f;
constexpr float kBounce = 0.1f;
constexpr int kSteps = 300;

struct PileBody
{
    bool box;
    btVector3 position;
};

inline std::vector<PileBody> Scene()
{
    std::vector<PileBody> bodies;
    for (int stack = 0; stack < 3; ++stack)
        for (int level = 0; level < 10; ++level)
            bodies.push_back({true, btVector3(3.0f * stack + 0.01f * level, 0.5f + 1.02f * level, 0.0f)});
    for (int i = 0; i < 10; ++i)
        bodies.push_back({false, btVector3(-6.0f + 1.2f * i, 3.0f + 0.3f * i, 4.0f)});
    return bodies;
}

inline btCollisionShape* NewShape(const PileBody& pileBody)
{
    if (pileBody.box)
        return new btBoxShape(btVector3(0.5f, 0.5f, 0.5f));
    return new btSphereShape(0.5f);
}

/// A body of a peer world: its shape (the caller's), start position, unit mass and inertia.
struct PeerBody
{
    btCollisionShape* shape;
    btVector3 position;
    btVector3 inertia;
};

/// The bodies' poses after kSteps steps of 0.02 s on a static floor of `floorShape` at `floorPose`
/// (friction and restitution 1, so each contact takes the body's own values).
inline std::vector<btTransform> StepBodies(const std::vector<PeerBody>& peerBodies, btCollisionShape& floorShape,
    const btTransform& floorPose)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
    world.getSolverInfo().m_numIterations = 6;
    world.getSolverInfo().m_restitutionVelocityThreshold = 2.0f;
    world.getSolverInfo().m_solverMode &= ~SOLVER_RANDMIZE_ORDER;
    world.setInternalTickCallback(&CapBulletSpins, nullptr, true);
    btCollisionObject floor;
    floor.setCollisionShape(&floorShape);
    floor.setWorldTransform(floorPose);
    floor.setFriction(1.0f);
    floor.setRestitution(1.0f);
    floor.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    world.addCollisionObject(&floor, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    std::vector<btRigidBody*> bodies;
    for (const PeerBody& peerBody : peerBodies)
    {
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, peerBody.shape, peerBody.inertia);
        info.m_startWorldTransform.setOrigin(peerBody.position);
        info.m_friction = kFriction;
        info.m_restitution = kBounce;
        btRigidBody* body = new btRigidBody(info);
        body->setSleepingThresholds(std::sqrt(2.0f * 0.005f), std::sqrt(2.0f * 0.005f));
        world.addRigidBody(body);
        bodies.push_back(body);
    }
    for (int i = 0; i < kSteps; ++i)
        world.stepSimulation(0.02f, 0, 0.02f);
    std::vector<btTransform> poses;
    for (btRigidBody* body : bodies)
    {
        poses.push_back(body->getWorldTransform());
        world.removeRigidBody(body);
        delete body;
    }
    world.removeCollisionObject(&floor);
    return poses;
}

/// How far apart two runs' bodies ended: the largest distance and the largest rotation angle.
struct PoseGap
{
    float distance = 0.0f;
    float angle = 0.0f;
};

/// The gap between each GameObject's Transform and the peer's pose of the same index, also
/// recorded as the test's "LargestDistance" and "LargestAngle".
template<class GameObjectList>
PoseGap LargestPoseGap(const GameObjectList& gameObjects, const std::vector<btTransform>& peer)
{
    PoseGap gap;
    for (size_t i = 0; i < gameObjects.size() && i < peer.size(); ++i)
    {
        const auto p = gameObjects[i]->GetTransform()->GetPosition();
        const auto q = gameObjects[i]->GetTransform()->GetRotation();
        gap.distance = std::max(gap.distance, (btVector3(p.x, p.y, p.z) - peer[i].getOrigin()).length());
        gap.angle = std::max(gap.angle, btQuaternion(q.x, q.y, q.z, q.w).angleShortestPath(peer[i].getRotation()));
    }
    testing::Test::RecordProperty("LargestDistance", std::to_string(gap.distance));
    testing::Test::RecordProperty("LargestAngle", std::to_string(gap.angle));
    return gap;
}

/// The pile's poses after kSteps steps of 0.02 s.
inline std::vector<btTransform> Step()
{
    btBoxShape floorShape(btVector3(50.0f, 0.5f, 50.0f));
    std::vector<btCollisionShape*> shapes;
    std::vector<PeerBody> bodies;
    for (const PileBody& pileBody : Scene())
    {
        btCollisionShape* shape = NewShape(pileBody);
        btVector3 inertia;
        shape->calculateLocalInertia(1.0f, inertia);
        shapes.push_back(shape);
        bodies.push_back({shape, pileBody.position, inertia});
    }
    const std::vector<btTransform> poses =
        StepBodies(bodies, floorShape, btTransform(btQuaternion::getIdentity(), btVector3(0.0f, -0.5f, 0.0f)));
    for (btCollisionShape* shape : shapes)
        delete shape;
    return poses;
}
} // namespace bullet_pile_peer
