// The layer against Bullet driven directly: where the layer adds nothing (no damping, materials
// whose combining is Bullet's product), the same scene must step to the same poses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitMaterial.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Kit/KitShape.h"

namespace
{
constexpr float kFriction = 0.5f;
constexpr float kBounce = 0.1f;
constexpr int kSteps = 300;

KitFilterResult SolidPairsShader(uint32_t, const KitFilterData&, uint32_t, const KitFilterData&, uint16_t& pairFlags)
{
    pairFlags = kKitPairContactDefault;
    return kKitFilterKeep;
}

struct BodySpec
{
    bool box;
    btVector3 position;
};

// 30 boxes in three stacks of ten and ten spheres in a row above them.
std::vector<BodySpec> DifferentialScene()
{
    std::vector<BodySpec> bodies;
    for (int stack = 0; stack < 3; ++stack)
        for (int level = 0; level < 10; ++level)
            bodies.push_back({true, btVector3(3.0f * stack + 0.01f * level, 0.5f + 1.02f * level, 0.0f)});
    for (int i = 0; i < 10; ++i)
        bodies.push_back({false, btVector3(-6.0f + 1.2f * i, 3.0f + 0.3f * i, 4.0f)});
    return bodies;
}

btCollisionShape* NewPeerShape(const BodySpec& spec)
{
    if (spec.box)
        return new btBoxShape(btVector3(0.5f, 0.5f, 0.5f));
    return new btSphereShape(0.5f);
}

std::vector<btTransform> StepWithBullet()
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
    for (const BodySpec& spec : DifferentialScene())
    {
        btCollisionShape* shape = NewPeerShape(spec);
        btVector3 inertia;
        shape->calculateLocalInertia(1.0f, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, shape, inertia);
        info.m_startWorldTransform.setOrigin(spec.position);
        info.m_friction = kFriction;
        info.m_restitution = kBounce;
        btRigidBody* body = new btRigidBody(info);
        body->setSleepingThresholds(std::sqrt(2.0f * 0.005f), std::sqrt(2.0f * 0.005f));
        world.addRigidBody(body);
        shapes.push_back(shape);
        bodies.push_back(body);
    }
    for (int i = 0; i < kSteps; ++i)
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

std::vector<KitTransform> StepWithTheLayer()
{
    KitPhysics* physics = KitPhysics::Create(kKitVersion, KitToleranceScale(), nullptr);
    KitMaterial* floorMaterial = physics->CreateMaterial(1.0f, 1.0f, 1.0f);
    KitMaterial* bodyMaterial = physics->CreateMaterial(kFriction, kFriction, kBounce);
    for (KitMaterial* material : {floorMaterial, bodyMaterial})
    {
        material->SetFrictionCombineMode(kKitCombineMultiply);
        material->SetRestitutionCombineMode(kKitCombineMultiply);
    }
    KitSceneDesc desc;
    desc.gravity = Vector3f(0.0f, -9.81f, 0.0f);
    desc.filterShader = &SolidPairsShader;
    KitScene* scene = physics->CreateScene(desc);
    KitTransform floorPose;
    floorPose.p = Vector3f(0.0f, -0.5f, 0.0f);
    KitRigidStatic* floor = physics->CreateRigidStatic(floorPose);
    floor->AttachShape(*physics->CreateShape(KitGeometry::Box(Vector3f(50.0f, 0.5f, 50.0f)), *floorMaterial, 11));
    scene->AddActor(*floor);
    std::vector<KitRigidDynamic*> bodies;
    for (const BodySpec& spec : DifferentialScene())
    {
        KitTransform pose;
        pose.p = Vector3f(spec.position.x(), spec.position.y(), spec.position.z());
        KitRigidDynamic* body = physics->CreateRigidDynamic(pose);
        const KitGeometry geometry = spec.box ? KitGeometry::Box(Vector3f(0.5f, 0.5f, 0.5f)) : KitGeometry::Sphere(0.5f);
        body->AttachShape(*physics->CreateShape(geometry, *bodyMaterial, 11));
        btCollisionShape* reference = NewPeerShape(spec);
        btVector3 inertia;
        reference->calculateLocalInertia(1.0f, inertia);
        delete reference;
        body->SetMassSpaceInertiaTensor(Vector3f(inertia.x(), inertia.y(), inertia.z()));
        body->SetAngularDamping(0.0f);
        body->SetSolverIterationCounts(6, 1);
        scene->AddActor(*body);
        bodies.push_back(body);
    }
    for (int i = 0; i < kSteps; ++i)
    {
        EXPECT_TRUE(scene->Simulate(0.02f));
        EXPECT_TRUE(scene->FetchResults(true));
    }
    std::vector<KitTransform> poses;
    for (KitRigidDynamic* body : bodies)
    {
        poses.push_back(body->GetGlobalPose());
        body->Release();
    }
    floor->Release();
    scene->Release();
    physics->Release();
    return poses;
}

TEST(KitDifferential, APileStepsAsBulletStepsItWhereTheLayerAddsNothing)
{
    const int64_t before = GetMemoryLabelLiveBytes(kMemPhysics);
    // The layer first: it installs the allocator both worlds then share.
    const std::vector<KitTransform> layer = StepWithTheLayer();
    const std::vector<btTransform> bullet = StepWithBullet();
    ASSERT_EQ(layer.size(), bullet.size());
    // The spheres fell onto the floor: the comparison is of a scene that moved.
    EXPECT_LT(layer.back().p.y, 1.0f);
    float largestDistance = 0.0f;
    float largestAngle = 0.0f;
    for (size_t i = 0; i < layer.size(); ++i)
    {
        const btVector3 p(layer[i].p.x, layer[i].p.y, layer[i].p.z);
        const btQuaternion q(layer[i].q.x, layer[i].q.y, layer[i].q.z, layer[i].q.w);
        largestDistance = std::max(largestDistance, (p - bullet[i].getOrigin()).length());
        largestAngle = std::max(largestAngle, q.angleShortestPath(bullet[i].getRotation()));
    }
    RecordProperty("LargestDistance", std::to_string(largestDistance));
    RecordProperty("LargestAngle", std::to_string(largestAngle));
    EXPECT_LE(largestDistance, 1e-4f);
    EXPECT_LE(largestAngle, 1e-3f);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemPhysics), before);
}
} // namespace
