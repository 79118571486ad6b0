// The query interface's particle and camera entry points, called as the particle modules and the
// camera call them, with blocks of four particles: events where the particles meet colliders
// (against contacts worked out here), the start-inside and touching rules, triggers passed over,
// forces on moving bodies, the trigger test, and the all-hits ray and a hit's GameObject.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/MeshCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Colliders/Tests/MeshColliderTestMeshes.h"
#include "Runtime/Physics/Kit/KitActor.h"

namespace
{
struct ParticleMove
{
    Vector3f start;
    Vector3f end;
    float radius;
};

// Blocks of four from the moves; lanes past the moves are empty (index past the count).
dynamic_array<PhysicsParticleBlock> Blocks(std::initializer_list<ParticleMove> moves)
{
    dynamic_array<PhysicsParticleBlock> blocks(kMemTempAlloc);
    blocks.resize_initialized((moves.size() + 3) / 4);
    int32_t i = 0;
    for (const ParticleMove& move : moves)
    {
        PhysicsParticleBlock& block = blocks[size_t(i / 4)];
        const int lane = i % 4;
        block.index[lane] = i;
        block.startX[lane] = move.start.x, block.startY[lane] = move.start.y, block.startZ[lane] = move.start.z;
        block.endX[lane] = move.end.x, block.endY[lane] = move.end.y, block.endZ[lane] = move.end.z;
        block.radius[lane] = move.radius;
        ++i;
    }
    for (int rest = i; rest < int(blocks.size()) * 4; ++rest)
        blocks[size_t(rest / 4)].index[rest % 4] = 1000;
    return blocks;
}

PhysicsParticleCollisionParameters Parameters(int32_t maxShapes = 16, float force = 0.0f)
{
    PhysicsParticleCollisionParameters parameters;
    parameters.maxCollisionShapes = maxShapes;
    parameters.colliderForce = force;
    return parameters;
}

void ExpectNear(const float (&actual)[3], const Vector3f& expected, float tolerance)
{
    EXPECT_NEAR(actual[0], expected.x, tolerance);
    EXPECT_NEAR(actual[1], expected.y, tolerance);
    EXPECT_NEAR(actual[2], expected.z, tolerance);
}

class PhysicsParticleQueryTest : public MeshColliderTestBase
{
protected:
    PhysicsQueryInterface& Interface() { return GetPhysicsQueryInterface(); }
    struct Result
    {
        dynamic_array<PhysicsParticleCollisionEvent> events{kMemTempAlloc};
        dynamic_array<PhysicsParticleForce> forces{kMemTempAlloc};
    };
    Result Collide(const dynamic_array<PhysicsParticleBlock>& blocks, int32_t count, const PhysicsParticleCollisionParameters& parameters,
        float dt = 0.5f)
    {
        const float dt4[4] = {dt, 9.0f, 9.0f, 9.0f};
        Result result;
        Interface().CollideParticlesWithWorld(dt4, blocks.data(), uint32_t(blocks.size()), count, parameters, result.events, result.forces);
        return result;
    }
};

TEST_F(PhysicsParticleQueryTest, AFallingParticleMeetsTheNearerBoxAtItsRadiusAboveTheTop)
{
    const Collider* low = Get<BoxCollider>(MakeGameObject("low", {"BoxCollider"}));
    const Collider* high = Get<BoxCollider>(MakeGameObject("high", {"BoxCollider"}, Vector3f(0.0f, 2.0f, 3.0f)));
    // Empty lanes at the same place never produce events.
    const dynamic_array<PhysicsParticleBlock> blocks =
        Blocks({{Vector3f(0, 2, 0), Vector3f(0, 0, 0), 0.1f}, {Vector3f(0, 5, 3), Vector3f(0, -1, 3), 0.1f}, {Vector3f(50, 0, 0), Vector3f(51, 0, 0), 0.1f}});
    const Result result = Collide(blocks, 3, Parameters());
    ASSERT_EQ(result.events.size(), 2u);
    const PhysicsParticleCollisionEvent& first = result.events[0];
    EXPECT_EQ(first.particleIndex, 0);
    ExpectNear(first.start, Vector3f(0, 2, 0), 0.0f);
    ExpectNear(first.direction, Vector3f(0, -1, 0), 1e-6f);
    ExpectNear(first.normal, Vector3f(0, 1, 0), 1e-4f);
    // Touching the top (0.5) with the full radius.
    ExpectNear(first.contact, Vector3f(0, 0.6f, 0), 1e-4f);
    EXPECT_EQ(first.colliderInstanceID, low->GetInstanceID());
    EXPECT_EQ(first.bodyOrColliderInstanceID, low->GetInstanceID());
    // The second passes the higher box first (top at 2.5) though the lower one lies in its way too.
    EXPECT_EQ(result.events[1].particleIndex, 1);
    EXPECT_EQ(result.events[1].colliderInstanceID, high->GetInstanceID());
    ExpectNear(result.events[1].contact, Vector3f(0, 2.6f, 3), 1e-4f);
    EXPECT_TRUE(result.forces.empty());

    // No collider shapes asked for: no query at all.
    EXPECT_TRUE(Collide(blocks, 3, Parameters(0)).events.empty());
    EXPECT_TRUE(Collide(blocks, 3, Parameters(-4)).events.empty());
}

TEST_F(PhysicsParticleQueryTest, AParticleStartingInsideIsPushedOutAlongTheNormalAndTriggersAreNotHit)
{
    MakeGameObject("box", {"BoxCollider"});
    SphereCollider* trigger = Get<SphereCollider>(MakeGameObject("trigger", {"SphereCollider"}, Vector3f(5, 0, 0)));
    trigger->SetIsTrigger(true);
    const Result result = Collide(Blocks({{Vector3f(0, 0.3f, 0), Vector3f(0, 0.1f, 0), 0.1f}, {Vector3f(5, 2, 0), Vector3f(5, 0, 0), 0.1f}}), 2,
        Parameters());
    ASSERT_EQ(result.events.size(), 1u) << "the trigger is passed through";
    const PhysicsParticleCollisionEvent& event = result.events[0];
    // Depth 0.2 + 0.0849 (the swept radius) out through the top, plus the skin 0.0151.
    ExpectNear(event.contact, Vector3f(0, 0.6f, 0), 1e-4f);
    ExpectNear(event.normal, Vector3f(0, -1, 0), 1e-4f);
}

TEST_F(PhysicsParticleQueryTest, AParticleTouchingAtExactlyItsStartHasNoEvent)
{
    // A sphere collider whose surface the particle's swept sphere (radius 1 less its skin) touches
    // where it starts: the distances add up to 1.5 exactly.
    const float sweptRadius = 1.0f - 0.151f * 1.0f;
    SphereCollider* sphere = Get<SphereCollider>(MakeGameObject("ball", {"SphereCollider"}));
    sphere->SetRadius(1.5f - sweptRadius);
    EXPECT_TRUE(Collide(Blocks({{Vector3f(0, 1.5f, 0), Vector3f(0, 0.5f, 0), 1.0f}}), 1, Parameters()).events.empty());
    // A hair further out the sweep meets it on the way.
    EXPECT_EQ(Collide(Blocks({{Vector3f(0, 1.51f, 0), Vector3f(0, 0.5f, 0), 1.0f}}), 1, Parameters()).events.size(), 1u);
}

TEST_F(PhysicsParticleQueryTest, ParticlesOnAMeshFloorMeetItsTriangles)
{
    Mesh& floor = Floor(4, 1.0f);
    GameObject& ground = MakeGameObject("ground", {"MeshCollider"});
    Get<MeshCollider>(ground)->SetSharedMesh(floor.GetInstanceID());
    const Result result = Collide(Blocks({{Vector3f(0.3f, 1, 0.7f), Vector3f(0.3f, -1, 0.7f), 0.05f}, {Vector3f(-1.2f, 1, -1.6f), Vector3f(-1.2f, -1, -1.6f), 0.05f}}), 2,
        Parameters());
    ASSERT_EQ(result.events.size(), 2u);
    for (const PhysicsParticleCollisionEvent& event : result.events)
    {
        EXPECT_NEAR(event.contact[1], 0.05f, 1e-4f);
        EXPECT_NEAR(event.normal[1], 1.0f, 1e-4f);
    }
}

TEST_F(PhysicsParticleQueryTest, MovingBodiesGetForcesThatTheApplyingCallPutsOnThem)
{
    GameObject& crate = MakeGameObject("crate", {"Rigidbody", "BoxCollider"});
    Rigidbody& body = *Get<Rigidbody>(crate);
    body.SetUseGravity(false);
    GameObject& still = MakeGameObject("still", {"Rigidbody", "BoxCollider"}, Vector3f(5, 0, 0));
    Get<Rigidbody>(still)->SetIsKinematic(true);
    const dynamic_array<PhysicsParticleBlock> blocks =
        Blocks({{Vector3f(0, 2, 0), Vector3f(0, 0, 0), 0.1f}, {Vector3f(5, 2, 0), Vector3f(5, 0, 0), 0.1f}});
    EXPECT_TRUE(Collide(blocks, 2, Parameters(16, 0.0f)).forces.empty()) << "no collider force";

    PhysicsParticleCollisionParameters parameters = Parameters(16, 3.0f);
    parameters.multiplyColliderForceByParticleSpeed = 1;
    parameters.multiplyColliderForceByParticleSize = 1;
    parameters.multiplyColliderForceByCollisionAngle = 1;
    const Result result = Collide(blocks, 2, parameters, 0.5f);
    ASSERT_EQ(result.events.size(), 2u);
    EXPECT_EQ(result.events[0].bodyOrColliderInstanceID, body.GetInstanceID());
    ASSERT_EQ(result.forces.size(), 1u) << "the kinematic body gets none";
    // Speed 4 straight down onto an upward normal: 3 · 1 · 4 · (4/3 π 0.1³).
    const float expected = 3.0f * 4.0f * 4.1887903f * 0.001f;
    ExpectNear(result.forces[0].force, Vector3f(0, -expected, 0), 1e-6f);
    ExpectNear(result.forces[0].point, Vector3f(0, 0.6f, 0), 1e-4f);
    EXPECT_EQ(result.forces[0].bodyInstanceID, body.GetInstanceID());

    // A step of no time, or a force past the largest float, pushes nothing.
    EXPECT_TRUE(Collide(blocks, 2, parameters, 0.0f).forces.empty());
    EXPECT_EQ(Collide(blocks, 2, parameters, 0.0f).events.size(), 2u);
    PhysicsParticleCollisionParameters huge = parameters;
    huge.colliderForce = 3e38f;
    EXPECT_TRUE(Collide(blocks, 2, huge, 1e-30f).forces.empty());

    Interface().ApplyParticleCollisionForces(result.forces);
    m_Manager->Simulate(0.02f);
    EXPECT_NEAR(body.GetVelocity().y, -expected * 0.02f, 1e-6f);
    // A body gone by the time the forces come is skipped.
    dynamic_array<PhysicsParticleForce> stale(result.forces);
    stale[0].bodyInstanceID = 123456789;
    Interface().ApplyParticleCollisionForces(stale);
}

TEST_F(PhysicsParticleQueryTest, TheTriggerTestTellsWhichParticlesTouchTheListedColliders)
{
    SphereCollider* trigger = Get<SphereCollider>(MakeGameObject("zone", {"SphereCollider"}));
    trigger->SetIsTrigger(true);
    BoxCollider* solid = Get<BoxCollider>(MakeGameObject("wall", {"BoxCollider"}, Vector3f(10, 0, 0)));
    Component* const listed[] = {trigger, solid};
    dynamic_array<PhysicsParticleTriggerBlock> blocks(kMemTempAlloc);
    blocks.resize_initialized(2);
    // A motionless particle inside the zone, one passing through the wall, one moving past
    // both, one motionless in the open; the second block is far from everything.
    const ParticleMove moves[4] = {{Vector3f(0.1f, 0, 0), Vector3f(0.1f, 0, 0), 0.05f}, {Vector3f(8, 0, 0), Vector3f(12, 0, 0), 0.05f},
        {Vector3f(3, 3, 0), Vector3f(6, 3, 0), 0.05f}, {Vector3f(3, 0, 0), Vector3f(3, 0, 0), 0.05f}};
    for (int lane = 0; lane < 4; ++lane)
    {
        PhysicsParticleTriggerBlock& block = blocks[0];
        block.startX[lane] = moves[lane].start.x, block.startY[lane] = moves[lane].start.y, block.startZ[lane] = moves[lane].start.z;
        block.endX[lane] = moves[lane].end.x, block.endY[lane] = moves[lane].end.y, block.endZ[lane] = moves[lane].end.z;
        block.radius[lane] = moves[lane].radius;
        block.result[lane] = 7;
        PhysicsParticleTriggerBlock& far = blocks[1];
        far.startX[lane] = far.endX[lane] = 500.0f;
        far.radius[lane] = 0.05f;
        far.result[lane] = 7;
    }
    Interface().TestParticleTriggers(blocks.data(), 2, listed, 2);
    EXPECT_EQ(blocks[0].result[0], 1);
    EXPECT_EQ(blocks[0].result[1], 1);
    EXPECT_EQ(blocks[0].result[2], 0);
    EXPECT_EQ(blocks[0].result[3], 0);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(blocks[1].result[lane], 7) << "a block away from every collider keeps its results";

    // Colliders that are not active (or not colliders) are no candidates: nothing is written.
    for (int lane = 0; lane < 4; ++lane)
        blocks[0].result[lane] = 7;
    trigger->GetGameObjectPtr()->SetActive(false);
    solid->SetEnabled(false);
    Component* const others[] = {trigger, solid, trigger->GetGameObjectPtr()->GetTransform()};
    Interface().TestParticleTriggers(blocks.data(), 2, others, 3);
    EXPECT_EQ(blocks[0].result[0], 7);
}

TEST_F(PhysicsParticleQueryTest, CameraRaysGetEveryHitAndAHitsGameObjectIsItsBodys)
{
    // The child first: the fixture destroys in order, and the parent takes its children along.
    GameObject& part = MakeGameObject("part", {"BoxCollider"});
    GameObject& body = MakeGameObject("body", {"Rigidbody"}, Vector3f(0, 0, 5));
    Get<Rigidbody>(body)->SetIsKinematic(true);
    part.GetTransform()->SetParent(body.GetTransform(), 0);
    part.GetTransform()->SetPosition(Vector3f(0, 0, 5));
    GameObject& wall = MakeGameObject("wall", {"BoxCollider"}, Vector3f(0, 0, 10));
    m_Manager->AutoSyncTransforms();
    const float origin[3] = {0, 0, 0};
    const float direction[3] = {0, 0, 2};
    dynamic_array<PhysicsRayHit> hits(kMemTempAlloc);
    PhysicsRayHit earlier = {};
    hits.push_back(earlier);
    Interface().RaycastAll(origin, direction, 0xFFFFFFFFu, 0, hits, 100.0f);
    ASSERT_EQ(hits.size(), 3u) << "appended after what the array held";
    bool sawPart = false, sawWall = false;
    for (size_t i = 1; i < hits.size(); ++i)
    {
        GameObject* owner = Interface().GetHitGameObject(hits[i]);
        if (hits[i].colliderInstanceID == Get<BoxCollider>(part)->GetInstanceID())
        {
            sawPart = true;
            EXPECT_EQ(owner, &body);
            EXPECT_NEAR(hits[i].distance, 4.5f, 1e-4f);
        }
        if (hits[i].colliderInstanceID == Get<BoxCollider>(wall)->GetInstanceID())
        {
            sawWall = true;
            EXPECT_EQ(owner, &wall);
        }
    }
    EXPECT_TRUE(sawPart && sawWall);
    EXPECT_EQ(Interface().GetHitGameObject(earlier), nullptr);
    PhysicsRayHit single;
    ASSERT_TRUE(Interface().Raycast(origin, direction, 0xFFFFFFFFu, 0, &single, 100.0f));
    EXPECT_EQ(Interface().GetHitGameObject(single), &body);
}
} // namespace
