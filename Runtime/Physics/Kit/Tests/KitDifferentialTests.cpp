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
#include "Runtime/Physics/Kit/Tests/BulletPilePeer.h"

namespace
{
using bullet_pile_peer::kBounce;
using bullet_pile_peer::kFriction;
using bullet_pile_peer::kSteps;

// Keeps every pair with default contact handling whatever its filter data, so the layer's
// filtering takes no pair away from the comparison.
KitFilterResult SolidPairsShader(uint32_t, const KitFilterData&, uint32_t, const KitFilterData&, uint16_t& pairFlags)
{
    pairFlags = kKitPairContactDefault;
    return kKitFilterKeep;
}

std::vector<KitTransform> StepWithTheLayer()
{
    KitPhysics* physics = KitPhysics::Create(kKitVersion, KitToleranceScale(), nullptr);
    // The floor has 1 for each value, so with multiplying the combined friction and bounce against
    // it are just the body's own.
    KitMaterial* floorMaterial = physics->CreateMaterial(1.0f, 1.0f, 1.0f);
    KitMaterial* bodyMaterial = physics->CreateMaterial(kFriction, kFriction, kBounce);
    for (KitMaterial* material : {floorMaterial, bodyMaterial})
    {
        // Multiplying is how Bullet combines two materials by default. Another mode would give
        // different contact values and the poses would drift apart.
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
    for (const bullet_pile_peer::PileBody& pileBody : bullet_pile_peer::Scene())
    {
        KitTransform pose;
        pose.p = Vector3f(pileBody.position.x(), pileBody.position.y(), pileBody.position.z());
        KitRigidDynamic* body = physics->CreateRigidDynamic(pose);
        const KitGeometry geometry = pileBody.box ? KitGeometry::Box(Vector3f(0.5f, 0.5f, 0.5f)) : KitGeometry::Sphere(0.5f);
        body->AttachShape(*physics->CreateShape(geometry, *bodyMaterial, 11));
        // The shape is made only to have Bullet compute the inertia for a mass of 1, the same way
        // as for its own bodies. It is deleted at once because the layer's body has its own shape.
        btCollisionShape* reference = bullet_pile_peer::NewShape(pileBody);
        btVector3 inertia;
        reference->calculateLocalInertia(1.0f, inertia);
        delete reference;
        body->SetMassSpaceInertiaTensor(Vector3f(inertia.x(), inertia.y(), inertia.z()));
        // Angular damping is taken off because it would slow the layer's spins and not Bullet's.
        body->SetAngularDamping(0.0f);
        body->SetSolverIterationCounts(6, 1);
        scene->AddActor(*body);
        // Bodies are kept in the order of the pile, so that entry i of the result can be compared
        // with entry i of the peer's.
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
        // The pose is read before the release, after which the body may be gone. The poses
        // returned are plain values that outlive the physics object.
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
    // Taken before the layer exists, so the check at the end covers all that both runs allocate
    // under this label.
    const int64_t before = GetMemoryLabelLiveBytes(kMemPhysics);
    // The layer first: it installs the allocator both worlds then share.
    const std::vector<KitTransform> layer = StepWithTheLayer();
    const std::vector<btTransform> bullet = bullet_pile_peer::Step();
    // Stops the test on a mismatch, because the loop below indexes both lists by the same i.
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
        // The shortest path treats q and -q as the same rotation, so a mere difference in sign
        // does not count as an angle.
        largestAngle = std::max(largestAngle, q.angleShortestPath(bullet[i].getRotation()));
    }
    // The largest deviations go into the test report also when the test passes, which shows how
    // close they are to the limits.
    RecordProperty("LargestDistance", std::to_string(largestDistance));
    RecordProperty("LargestAngle", std::to_string(largestAngle));
    EXPECT_LE(largestDistance, 1e-4f);
    EXPECT_LE(largestAngle, 1e-3f);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemPhysics), before);
}
} // namespace
