// Ragdolls falling onto a floor: 200 of 10 boxes held by 9 character joints each, one 0.02 s step
// through the player's physics manager (GameObjects with bodies, box colliders and character
// joints) and through the kit layer alone (its bodies and six-axis joints), each against the same
// bodies and six-axis constraints stepped by Bullet directly.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Physics/Benchmarks/PhysicsBenchmarkAllocations.h"
#include "Runtime/Physics/Benchmarks/PhysicsManagerBenchmarkScene.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Joints/CharacterJoint.h"
#include "Runtime/Physics/Joints/JointValueRanges.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitD6Joint.h"
#include "Runtime/Physics/Kit/KitMaterial.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Kit/Tests/BulletSpinCap.h"

namespace
{
// The sizes are shared by the manager, layer and Bullet worlds below, so a change here changes all
// three alike: 200 ragdolls of 10 boxes give 2,000 bodies and, with one joint per non-root body,
// 1,800 joints.
constexpr int kRagdolls = 200;
constexpr int kRagdollBodies = 10;
// Half an edge: each bone is a 0.3 m cube. Linked bones sit at least 0.4 m apart centre to centre,
// so their boxes start with a gap instead of overlapping.
constexpr float kRagdollBoxHalf = 0.15f;
// Five steps are only 0.1 s of falling, about 6 cm from rest, so the timing starts with the
// ragdolls still in the air.
constexpr int kRagdollWarmUpSteps = 5;
// Each body's parent in its ragdoll (-1: the root) and its place relative to the root.
constexpr int kRagdollParents[kRagdollBodies] = {-1, 0, 1, 1, 3, 1, 5, 0, 7, 0};
// A parent's index must stay below its child's, because the constructors add the bodies in this
// order and look the parent up among those already made.
const float kRagdollOffsets[kRagdollBodies][3] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.4f, 0.0f}, {0.0f, 0.8f, 0.0f},
    {0.4f, 0.4f, 0.0f}, {0.8f, 0.4f, 0.0f}, {-0.4f, 0.4f, 0.0f}, {-0.8f, 0.4f, 0.0f}, {0.2f, -0.4f, 0.0f},
    {0.2f, -0.8f, 0.0f}, {-0.2f, -0.4f, 0.0f}};

// Twenty ragdolls to a row, 3 m apart both ways, which leaves room for arms reaching 0.95 m to
// each side. The start height varies by ragdoll % 3, so they don't all land in the same step.
// Ragdoll 25 gets x = -15, z = -12 and root height 2.1; its body 2 is then at 2.9. The lowest box
// underside anywhere is 2.0 - 0.8 - 0.15 = 1.05 m above the floor's top at y = 0.
btVector3 RagdollBodyPosition(int ragdoll, int body)
{
    const float x = 3.0f * static_cast<float>(ragdoll % 20) - 30.0f;
    const float z = 3.0f * static_cast<float>(ragdoll / 20) - 15.0f;
    return btVector3(x + kRagdollOffsets[body][0], 2.0f + 0.1f * static_cast<float>(ragdoll % 3) + kRagdollOffsets[body][1],
        z + kRagdollOffsets[body][2]);
}

// The ragdolls built from GameObjects. No message handler is registered, so the scene measures the
// step without any script-side answers to contacts. The joint limits aren't set here: each joint
// runs with those CharacterJoint starts with, while the two worlds below write theirs out, so a
// change to those defaults has to be carried over by hand.
struct ManagerRagdolls
{
    PhysicsManagerBenchmarkScene scene{[](MessageHandlerTable&) {}};

    ManagerRagdolls()
    {
        scene.Make("floor", {"BoxCollider"}, Vector3f(0.0f, -0.5f, 0.0f), Vector3f(200.0f, 1.0f, 200.0f));
        const Vector3f size(2.0f * kRagdollBoxHalf, 2.0f * kRagdollBoxHalf, 2.0f * kRagdollBoxHalf);
        for (int ragdoll = 0; ragdoll < kRagdolls; ++ragdoll)
        {
            std::vector<GameObject*> bodies;
            for (int body = 0; body < kRagdollBodies; ++body)
            {
                const btVector3 p = RagdollBodyPosition(ragdoll, body);
                GameObject& box = scene.Make("bone", {"Rigidbody", "BoxCollider"}, Vector3f(p.x(), p.y(), p.z()), size);
                // Zero here and in the layer's bodies matches Bullet, whose construction info has
                // no angular damping by default.
                static_cast<Rigidbody*>(FindComponentOfType(box, *Rigidbody::GetClassTypeRecord()))->SetAngularDrag(0.0f);
                // Stored before the root is skipped, so that an index into this list is the body
                // number the parent table uses.
                bodies.push_back(&box);
                const int parent = kRagdollParents[body];
                if (parent < 0)
                    continue;
                box.AddComponentByName("CharacterJoint", nullptr);
                auto* joint = static_cast<CharacterJoint*>(FindComponentOfType(box, *CharacterJoint::GetClassTypeRecord()));
                // Halfway to the parent, seen from this body. Body 1 sits 0.4 above its parent, so
                // the offset is (0, -0.2, 0), and dividing by the 0.3 scale gives a local anchor
                // of about -0.667 in y.
                const btVector3 anchor = (RagdollBodyPosition(ragdoll, parent) - p) * 0.5f;
                // The box is scaled: its local anchor is the world offset over the scale.
                joint->SetAnchor(Vector3f(anchor.x(), anchor.y(), anchor.z()) / size.x);
                joint->SetConnectedBody(static_cast<Rigidbody*>(FindComponentOfType(*bodies[parent], *Rigidbody::GetClassTypeRecord()))->GetInstanceID());
            }
        }
    }
    void Step() { scene.Step(); }
};

// Keeps every pair with the default contact handling and ignores the filter data, so the boxes and
// the floor need none set.
KitFilterResult RagdollShader(uint32_t, const KitFilterData&, uint32_t, const KitFilterData&, uint16_t& pairFlags)
{
    pairFlags = kKitPairContactDefault;
    return kKitFilterKeep;
}

// The same ragdolls made straight from the layer's objects. The pointers are raw and the
// destructor releases them, so each new actor or joint has to be added to its list.
struct LayerRagdolls
{
    KitPhysics* physics = nullptr;
    KitScene* scene = nullptr;
    std::vector<KitActor*> actors;
    std::vector<KitJoint*> joints;

    LayerRagdolls()
    {
        physics = KitPhysics::Create(kKitVersion, KitToleranceScale(), nullptr);
        KitMaterial* material = physics->CreateMaterial(0.5f, 0.5f, 0.0f);
        KitSceneDesc desc;
        desc.gravity = Vector3f(0.0f, -9.81f, 0.0f);
        desc.filterShader = &RagdollShader;
        scene = physics->CreateScene(desc);
        KitTransform floorPose;
        floorPose.p = Vector3f(0.0f, -0.5f, 0.0f);
        KitRigidStatic* floor = physics->CreateRigidStatic(floorPose);
        floor->AttachShape(*physics->CreateShape(KitGeometry::Box(Vector3f(100.0f, 0.5f, 100.0f)), *material, 11));
        scene->AddActor(*floor);
        actors.push_back(floor);
        // A Bullet shape used only to compute the inertia, so both sides turn with the same
        // resistance: for mass 1 and 0.3 m edges it is (0.09 + 0.09) / 12 = 0.015 about each axis.
        btBoxShape reference(btVector3(kRagdollBoxHalf, kRagdollBoxHalf, kRagdollBoxHalf));
        btVector3 inertia;
        reference.calculateLocalInertia(1.0f, inertia);
        for (int ragdoll = 0; ragdoll < kRagdolls; ++ragdoll)
        {
            // The floor is already actors[0], so ragdoll 2 starts at 21 and its body 4 finds
            // parent 3 at actors[24]. The Bullet list below holds no floor and starts the same
            // ragdoll at 20.
            const size_t first = actors.size();
            for (int body = 0; body < kRagdollBodies; ++body)
            {
                const btVector3 p = RagdollBodyPosition(ragdoll, body);
                KitTransform pose;
                pose.p = Vector3f(p.x(), p.y(), p.z());
                KitRigidDynamic* actor = physics->CreateRigidDynamic(pose);
                actor->AttachShape(*physics->CreateShape(KitGeometry::Box(Vector3f(kRagdollBoxHalf, kRagdollBoxHalf, kRagdollBoxHalf)), *material, 11));
                actor->SetMassSpaceInertiaTensor(Vector3f(inertia.x(), inertia.y(), inertia.z()));
                actor->SetAngularDamping(0.0f);
                // Six position iterations, the count the Bullet world is given through
                // m_numIterations.
                actor->SetSolverIterationCounts(6, 1);
                scene->AddActor(*actor);
                actors.push_back(actor);
                const int parent = kRagdollParents[body];
                if (parent < 0)
                    continue;
                const btVector3 q = RagdollBodyPosition(ragdoll, parent);
                // The joint sits midway between the two centres. The bodies start with a position
                // only, so plain subtraction brings the point into each one's frame: for body 1,
                // own is (0, -0.2, 0) and other (0, 0.2, 0).
                const btVector3 anchor = (p + q) * 0.5f;
                KitTransform own, other;
                own.p = Vector3f(anchor.x() - p.x(), anchor.y() - p.y(), anchor.z() - p.z());
                other.p = Vector3f(anchor.x() - q.x(), anchor.y() - q.y(), anchor.z() - q.z());
                KitD6Joint* joint = KitD6Joint::Create(*physics, actor, own, actors[first + parent], other);
                // Only the three turning axes are changed; the linear ones stay as Create leaves
                // them, where the Bullet side locks its own explicitly.
                for (KitD6Axis axis : {kKitD6AxisTwist, kKitD6AxisSwing1, kKitD6AxisSwing2})
                    joint->SetMotion(axis, kKitD6Limited);
                KitJointAngularLimitPair twist;
                twist.lower = JointRadians(-20.0f);
                twist.upper = JointRadians(70.0f);
                joint->SetTwistLimit(twist);
                KitJointLimitCone cone;
                cone.yAngle = cone.zAngle = JointRadians(40.0f);
                joint->SetSwingLimit(cone);
                joints.push_back(joint);
            }
        }
    }
    // Joints go first because they refer to the actors, then the actors, the scene that held them,
    // and last the physics object that created everything.
    ~LayerRagdolls()
    {
        for (KitJoint* joint : joints)
            joint->Release();
        for (KitActor* actor : actors)
            actor->Release();
        scene->Release();
        physics->Release();
    }
    void Step()
    {
        scene->Simulate(0.02f);
        scene->FetchResults(true);
    }
};

// Member order matters: the world is built after the dispatcher, broadphase and solver it points
// to and is destroyed before them. The bodies and constraints come after the world, so they are
// freed while it still exists, which is why the destructor takes them out of it first.
struct BulletRagdolls
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btBoxShape floorShape{btVector3(100.0f, 0.5f, 100.0f)};
    btCollisionObject floor;
    btBoxShape boxShape{btVector3(kRagdollBoxHalf, kRagdollBoxHalf, kRagdollBoxHalf)};
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btGeneric6DofSpring2Constraint>> constraints;

    BulletRagdolls()
    {
        world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
        world.getSolverInfo().m_numIterations = 6;
        world.getSolverInfo().m_restitutionVelocityThreshold = 2.0f;
        // The last argument makes this a pre-tick callback: the spin cap runs before each internal
        // step, not after it.
        world.setInternalTickCallback(&CapBulletSpins, nullptr, true);
        floor.setCollisionShape(&floorShape);
        floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0.0f, -0.5f, 0.0f)));
        floor.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        // The mask leaves out the static group, so the floor pairs only with the moving boxes.
        world.addCollisionObject(&floor, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        btVector3 inertia;
        boxShape.calculateLocalInertia(1.0f, inertia);
        for (int ragdoll = 0; ragdoll < kRagdolls; ++ragdoll)
        {
            const size_t first = bodies.size();
            for (int body = 0; body < kRagdollBodies; ++body)
            {
                // With no motion state, Bullet takes the start pose from m_startWorldTransform.
                // All the bodies share one shape.
                btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &boxShape, inertia);
                info.m_startWorldTransform.setOrigin(RagdollBodyPosition(ragdoll, body));
                bodies.emplace_back(new btRigidBody(info));
                // Bullet compares squared speeds with the squares of these, so 0.1 means a squared
                // speed of 0.01. Its own defaults are higher and would let bodies sleep sooner.
                bodies.back()->setSleepingThresholds(std::sqrt(0.01f), std::sqrt(0.01f));
                world.addRigidBody(bodies.back().get());
                const int parent = kRagdollParents[body];
                if (parent < 0)
                    continue;
                const btVector3 p = RagdollBodyPosition(ragdoll, body);
                const btVector3 q = RagdollBodyPosition(ragdoll, parent);
                const btVector3 anchor = (p + q) * 0.5f;
                auto* c = new btGeneric6DofSpring2Constraint(*bodies.back(), *bodies[first + parent],
                    btTransform(btQuaternion::getIdentity(), anchor - p), btTransform(btQuaternion::getIdentity(), anchor - q), RO_XYZ);
                // Equal lower and upper limits lock an axis. Axes 0 to 2 are linear, 3 to 5
                // angular.
                for (int axis = 0; axis < 3; ++axis)
                    c->setLimit(axis, 0.0f, 0.0f);
                c->setLimit(3, JointRadians(-20.0f), JointRadians(70.0f));
                // Each swing axis is limited on its own, where the layer is given the two angles
                // as one cone.
                c->setLimit(4, -JointRadians(40.0f), JointRadians(40.0f));
                c->setLimit(5, -JointRadians(40.0f), JointRadians(40.0f));
                constraints.emplace_back(c);
                // True turns off collision between the two linked bodies.
                world.addConstraint(c, true);
            }
        }
    }
    // Constraints leave before the bodies they refer to, and everything leaves before the owning
    // pointers free it, as the world's own destructor still visits the objects left in it.
    ~BulletRagdolls()
    {
        for (auto& c : constraints)
            world.removeConstraint(c.get());
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
        world.removeCollisionObject(&floor);
    }
    // Zero substeps makes Bullet take exactly one step of the full 0.02 s, with no accumulated
    // time or interpolation.
    void Step() { world.stepSimulation(0.02f, 0, 0.02f); }
};

// Allocations on the stepping thread: Bullet's own (under "Physics", on both sides) and the rest.
template<class Ragdolls>
void BM_RagdollStep(benchmark::State& state)
{
    Ragdolls ragdolls;
    for (int i = 0; i < kRagdollWarmUpSteps; ++i)
        ragdolls.Step();
    // The count wraps only the timed loop, so building the world and warming it up add nothing to
    // it.
    const PhysicsAllocationCount allocations = CountPhysicsAllocations([&] {
        for (auto _ : state)
            ragdolls.Step();
    });
    state.counters["bodies"] = kRagdolls * kRagdollBodies;
    const double steps = static_cast<double>(state.iterations());
    state.counters["kit allocs/step"] = static_cast<double>(allocations.physics) / steps;
    state.counters["other allocs/step"] = static_cast<double>(allocations.other) / steps;
}

void BM_PhysicsRagdollsThroughTheManager(benchmark::State& state)
{
    BM_RagdollStep<ManagerRagdolls>(state);
}
void BM_PhysicsRagdollsThroughTheLayer(benchmark::State& state)
{
    BM_RagdollStep<LayerRagdolls>(state);
}
void BM_PhysicsRagdollsWithBullet(benchmark::State& state)
{
    BM_RagdollStep<BulletRagdolls>(state);
}
// The iteration count is fixed because the scene changes as it runs: 60 steps are 1.2 s, in which
// free fall from 1.05 m takes about 0.46 s, so each variant is timed over the fall and the
// landing. Left to choose, the library would run a faster variant for more steps, further into the
// pile at rest.
BENCHMARK(BM_PhysicsRagdollsThroughTheManager)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicsRagdollsThroughTheLayer)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicsRagdollsWithBullet)->Iterations(60)->Unit(benchmark::kMillisecond);

// The bool exists so that the registration runs during static initialization. The benchmarks are
// named by string, so renaming a function above means changing it here as well.
const bool s_PhysicsRagdollRatio = BenchmarkTimesReporter::RegisterRatio("BM_PhysicsRagdollsThroughTheManager", "BM_PhysicsRagdollsWithBullet");
const bool s_PhysicsRagdollLayerRatio = BenchmarkTimesReporter::RegisterRatio("BM_PhysicsRagdollsThroughTheLayer", "BM_PhysicsRagdollsWithBullet");
} // namespace
