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
#include "Runtime/Physics/Colliders/Tests/TestPhysicMaterials.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Kit/Tests/BulletPilePeer.h"
#include "Runtime/Physics/Manager/Tests/PhysicsModuleTest.h"

namespace
{
// Both sides must run the same number of steps before their poses can be compared, so the count
// comes from the peer and not from a second number that could drift.
constexpr int kDifferentialSteps = bullet_pile_peer::kSteps;

class RigidbodyDifferentialTest : public PhysicsModuleTest
{
protected:
    TestPhysicMaterials m_Materials;
};

TEST_F(RigidbodyDifferentialTest, APileStepsThroughTheManagerAsBulletStepsIt)
{
    // With Multiply combining, the floor's friction 1 and bounce 1 leave a body's own values
    // unchanged in a floor contact.
    const PhysicMaterial* floorMaterial = m_Materials.Make(1.0f, 1.0f);
    const PhysicMaterial* bodyMaterial = m_Materials.Make(bullet_pile_peer::kFriction, bullet_pile_peer::kBounce);
    // A unit box scaled to 1 high and centred at y = -0.5, which puts its top face at y = 0.
    GameObject& floor = MakeGameObject("floor", {"BoxCollider"}, Vector3f(0.0f, -0.5f, 0.0f), Vector3f(100.0f, 1.0f, 100.0f));
    Get<BoxCollider>(floor)->SetMaterial(floorMaterial->GetInstanceID());
    std::vector<GameObject*> bodies;
    for (const bullet_pile_peer::PileBody& pileBody : bullet_pile_peer::Scene())
    {
        const Vector3f position(pileBody.position.x(), pileBody.position.y(), pileBody.position.z());
        GameObject& body = MakeGameObject("body", {"Rigidbody", pileBody.box ? "BoxCollider" : "SphereCollider"}, position);
        // The cast gives both branches of the conditional one type; BoxCollider* and
        // SphereCollider* alone have no common one.
        Collider* collider = pileBody.box ? static_cast<Collider*>(Get<BoxCollider>(body)) : Get<SphereCollider>(body);
        collider->SetMaterial(bodyMaterial->GetInstanceID());
        Get<Rigidbody>(body)->SetAngularDrag(0.0f);
        // Kept in scene order, because the poses are matched with the peer's by index.
        bodies.push_back(&body);
    }
    for (int i = 0; i < kDifferentialSteps; ++i)
        m_Manager->Simulate(0.02f);
    const std::vector<btTransform> bullet = bullet_pile_peer::Step();
    // Stops the test on a length mismatch, before the two lists are compared pose by pose.
    ASSERT_EQ(bullet.size(), bodies.size());
    const bullet_pile_peer::PoseGap gap = bullet_pile_peer::LargestPoseGap(bodies, bullet);
    // Two piles that never moved would agree as well, so this checks that the last body ended low.
    EXPECT_LT(bodies.back()->GetTransform()->GetPosition().y, 1.0f);
    EXPECT_LE(gap.distance, 1e-4f);
    EXPECT_LE(gap.angle, 1e-3f);
}
} // namespace
