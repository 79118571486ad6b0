// The same pile through the physics manager's GameObjects and through Bullet driven directly:
// where the layer adds nothing (no damping, Multiply materials with one friction), the poses agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/PhysicMaterial.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Manager/Tests/PhysicsModuleTest.h"

namespace
{
constexpr int kDifferentialSteps = 300;

struct PileBody
{
    bool box;
    Vector3f position;
};

std::vector<PileBody> ManagerPile()
{
    std::vector<PileBody> bodies;
    for (int stack = 0; stack < 3; ++stack)
        for (int level = 0; level < 10; ++level)
            bodies.push_back({true, Vector3f(3.0f * stack + 0.01f * level, 0.5f + 1.02f * level, 0.0f)});
    for (int i = 0; i < 10; ++i)
        bodies.push_back({false, Vector3f(-6.0f + 1.2f * i, 3.0f + 0.3f * i, 4.0f)});
    return bodies;
}

std::vector<btTransform> StepPileWithBullet()
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
    world.getSolverInfo().m_numIterations = 6;
    world.getSolverInfo().m_restitutionVelocityThreshold = 2.0f;
    btBoxShape floorShape(btVector3(50.0f, 0.5f, 50.0f));
    btCollisionObject floor;
    floor.setCollisionShape(&floorShape);
    floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0.0f, -0.5f, 0.0f)));
    floor.setFriction(1.0f);
    floor.setRestitution(1.0f);
    floor.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    world.addCollisionObject(&floor, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    std::vector<btCollisionShape*> shapes;
    std::vector<btRigidBody*> bodies;
    for (const PileBody& spec : ManagerPile())
    {
        btCollisionShape* shape = spec.box ? static_cast<btCollisionShape*>(new btBoxShape(btVector3(0.5f, 0.5f, 0.5f)))
                                           : new btSphereShape(0.5f);
        btVector3 inertia;
        shape->calculateLocalInertia(1.0f, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, shape, inertia);
        info.m_startWorldTransform.setOrigin(btVector3(spec.position.x, spec.position.y, spec.position.z));
        info.m_friction = 0.5f;
        info.m_restitution = 0.1f;
        btRigidBody* body = new btRigidBody(info);
        body->setSleepingThresholds(std::sqrt(0.01f), std::sqrt(0.01f));
        world.addRigidBody(body);
        shapes.push_back(shape);
        bodies.push_back(body);
    }
    for (int i = 0; i < kDifferentialSteps; ++i)
        world.stepSimulation(0.02f, 0, 0.02f);
    std::vector<btTransform> poses;
    for (size_t i = 0; i < bodies.size(); ++i)
    {
        poses.push_back(bodies[i]->getWorldTransform());
        world.removeRigidBody(bodies[i]);
        delete bodies[i];
        delete shapes[i];
    }
    world.removeCollisionObject(&floor);
    return poses;
}

class RigidbodyDifferentialTest : public PhysicsModuleTest
{
protected:
    void TearDown() override
    {
        PhysicsModuleTest::TearDown();
        for (PhysicMaterial* material : m_Materials)
            DestroyObjectInstance(material);
    }
    PhysicMaterial* Material(float friction, float bounciness)
    {
        PhysicMaterial* material = static_cast<PhysicMaterial*>(CreateObjectOfType(PhysicMaterial::GetClassTypeRecord()));
        material->Reset();
        material->SetDynamicFriction(friction);
        material->SetStaticFriction(friction);
        material->SetBounciness(bounciness);
        material->SetFrictionCombine(1);
        material->SetBounceCombine(1);
        material->ApplyLoadedState(0);
        m_Materials.push_back(material);
        return material;
    }
    std::vector<PhysicMaterial*> m_Materials;
};

TEST_F(RigidbodyDifferentialTest, APileStepsThroughTheManagerAsBulletStepsIt)
{
    const PhysicMaterial* floorMaterial = Material(1.0f, 1.0f);
    const PhysicMaterial* bodyMaterial = Material(0.5f, 0.1f);
    GameObject& floor = MakeGameObject("floor", {"BoxCollider"}, Vector3f(0.0f, -0.5f, 0.0f), Vector3f(100.0f, 1.0f, 100.0f));
    Get<BoxCollider>(floor)->SetMaterial(floorMaterial->GetInstanceID());
    std::vector<GameObject*> bodies;
    for (const PileBody& spec : ManagerPile())
    {
        GameObject& body = MakeGameObject("body", {"Rigidbody", spec.box ? "BoxCollider" : "SphereCollider"}, spec.position);
        Collider* collider = spec.box ? static_cast<Collider*>(Get<BoxCollider>(body)) : Get<SphereCollider>(body);
        collider->SetMaterial(bodyMaterial->GetInstanceID());
        Get<Rigidbody>(body)->SetAngularDrag(0.0f);
        bodies.push_back(&body);
    }
    for (int i = 0; i < kDifferentialSteps; ++i)
        m_Manager->Simulate(0.02f);
    const std::vector<btTransform> bullet = StepPileWithBullet();
    ASSERT_EQ(bullet.size(), bodies.size());
    float largestDistance = 0.0f;
    float largestAngle = 0.0f;
    for (size_t i = 0; i < bodies.size(); ++i)
    {
        const Vector3f p = bodies[i]->GetTransform()->GetPosition();
        const Quaternionf q = bodies[i]->GetTransform()->GetRotation();
        largestDistance = std::max(largestDistance, (btVector3(p.x, p.y, p.z) - bullet[i].getOrigin()).length());
        largestAngle = std::max(largestAngle, btQuaternion(q.x, q.y, q.z, q.w).angleShortestPath(bullet[i].getRotation()));
    }
    RecordProperty("LargestDistance", std::to_string(largestDistance));
    RecordProperty("LargestAngle", std::to_string(largestAngle));
    EXPECT_LT(bodies.back()->GetTransform()->GetPosition().y, 1.0f);
    EXPECT_LE(largestDistance, 1e-4f);
    EXPECT_LE(largestAngle, 1e-3f);
}
} // namespace
