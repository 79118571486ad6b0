// The particle collision and trigger queries on blocks of four lanes written by the test: the
// shape cap, impact times and the push out of a particle that starts inside, the radius floor,
// events and force records for static and dynamic colliders (with the collision-angle option and a
// step of 0), padding lanes, sensors, and the trigger flags.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Colliders/EdgeCollider2D.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/2D/Physics/Queries/Particles/Physics2DParticleQueries.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// One particle's path in the plane. Block copies it into a lane and adds the z and the index
// itself.
struct ParticleLane
{
    float startX, startY, endX, endY;
    // Above the radius floor of 1e-4, so a lane that leaves the radius out still takes part.
    float radius = 0.1f;
};

// Each test fills blocks with Block, runs Collide and reads the events and forces arrays. The byte
// counts taken when the fixture is built are compared again in TearDown, so a test that leaves
// memory behind fails even when its own checks pass.
class Physics2DParticleQueriesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The playing state outlives the fixture, so it is kept here and put back in TearDown; one
        // test also turns it off midway.
        m_WasPlaying = IsWorldPlaying();
        SetWorldPlaying(true);
        scope->Settings().SetGravity(Vector2f(0.0f, 0.0f));
        // More than the colliders any test adds, so the cap has no effect except where a test sets
        // its own.
        parameters.maxCollisionShapes = 16;
        // With no multiply option on, this is the length of the expected force, hence the -2 for a
        // particle moving straight down.
        parameters.colliderForce = 2.0f;
    }
    void TearDown() override
    {
        events.clear();
        // clear may keep the capacity, and the arrays themselves live on until after TearDown, so
        // their storage is given back here, before the counts are compared.
        events.shrink_to_fit();
        forces.clear();
        forces.shrink_to_fit();
        // The scope was made after the counts were taken, so it has to be gone before they are
        // compared.
        scope.reset();
        SetWorldPlaying(m_WasPlaying);
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemPhysics2D), m_Physics2DBytes);
        EXPECT_EQ(Physics2DTempAllocatedBytes(), m_TempBytes);
    }

    /// A box of `size` at `position`; with `dynamic` on a dynamic rigid body of its own.
    BoxCollider2D* AddBox(const Vector2f& position, const Vector2f& size, bool dynamic = false, uint32_t layer = 0)
    {
        GameObject* node = scope->MakeNode("box");
        node->SetLayer(layer);
        node->GetTransform()->SetPosition(Vector3f(position.x, position.y, 0.0f));
        if (dynamic)
            scope->Add<Rigidbody2D>(*node)->SetGravityScale(0.0f);
        auto* box = scope->Add<BoxCollider2D>(*node);
        box->SetSize(size);
        return box;
    }

    /// Lanes beyond those given are padding: their index is the particle count.
    static PhysicsParticleBlock Block(std::initializer_list<ParticleLane> lanes, int32_t firstIndex, int32_t count)
    {
        // Zeroed first, so padding lanes have a radius of 0 as well as an index out of range.
        PhysicsParticleBlock block = {};
        int32_t lane = 0;
        // At most four lanes may be given, since each one fills a slot of the block's four-element
        // arrays.
        for (const ParticleLane& p : lanes)
        {
            block.index[lane] = firstIndex + lane;
            block.startX[lane] = p.startX;
            block.startY[lane] = p.startY;
            block.endX[lane] = p.endX;
            block.endY[lane] = p.endY;
            // A z other than 0 lets a test see that the query carries it through to the event's
            // start and contact.
            block.startZ[lane] = 0.5f;
            block.endZ[lane] = 0.5f;
            block.radius[lane] = p.radius;
            ++lane;
        }
        for (; lane < 4; ++lane)
            block.index[lane] = count;
        return block;
    }

    // Results are appended, so a test that calls this more than once clears the arrays it checks
    // in between. With the default step of 0.02, a path of 6 units means a speed of 6 / 0.02 =
    // 300.
    void Collide(const PhysicsParticleBlock* blocks, uint32_t blockCount, int32_t particleCount, float step = 0.02f)
    {
        const float steps[4] = {step, step, step, step};
        // Through the module interface, as the particle system calls it.
        scope->Manager().QueryParticleCollisions(steps, blocks, blockCount, particleCount, parameters, events, forces);
    }

    // Changes stay in force for later Collide calls of the same test; every test starts with a new
    // fixture.
    PhysicsParticleCollisionParameters parameters;
    dynamic_array<PhysicsParticleCollisionEvent> events{kMemTempAlloc};
    dynamic_array<PhysicsParticleForce> forces{kMemTempAlloc};
    bool m_WasPlaying = false;
    // Members are initialised in the order they are declared, so both counts must stay above scope
    // to be taken before the test world exists.
    size_t m_Physics2DBytes = GetMemoryManager().GetLiveBytes(kMemPhysics2D);
    size_t m_TempBytes = Physics2DTempAllocatedBytes();
    std::unique_ptr<Physics2DTestScope> scope = std::make_unique<Physics2DTestScope>();
};

// The box's top face is at y = 1, so a circle of radius 0.1 coming down from y = 3 stops with its
// centre near 1.1.
TEST_F(Physics2DParticleQueriesTest, AParticleHittingAStaticColliderWritesAnEventAndNoForce)
{
    BoxCollider2D* wall = AddBox(Vector2f(0.0f, 0.0f), Vector2f(2.0f, 2.0f));
    // Index 7 in lane 0 shows that the event reports the particle's index and not its lane.
    const PhysicsParticleBlock block = Block({{0.0f, 3.0f, 0.0f, -3.0f, 0.1f}}, 7, 8);
    Collide(&block, 1, 8);
    ASSERT_EQ(events.size(), 1u);
    const PhysicsParticleCollisionEvent& event = events[0];
    EXPECT_EQ(event.particleIndex, 7);
    EXPECT_EQ(event.start[1], 3.0f);
    EXPECT_EQ(event.start[2], 0.5f);
    // The direction has unit length: the path is 6 long, yet y is -1.
    EXPECT_NEAR(event.direction[1], -1.0f, 1e-6f);
    EXPECT_NEAR(event.normal[0], 0.0f, 1e-5f);
    EXPECT_NEAR(event.normal[1], 1.0f, 1e-5f);
    // The particle's centre when its surface meets the face (skin and target distance within 0.03).
    EXPECT_NEAR(event.contact[1], 1.1f, 0.03f);
    EXPECT_EQ(event.contact[2], 0.5f);
    EXPECT_EQ(event.colliderInstanceID, wall->GetInstanceID());
    // With no rigid body attached, the collider's own ID takes the body's place.
    EXPECT_EQ(event.bodyOrColliderInstanceID, wall->GetInstanceID());
    EXPECT_TRUE(forces.empty());
}

TEST_F(Physics2DParticleQueriesTest, ADynamicBodyGetsAForceAtTheParticlesSurfaceUnlessTheStepIsZero)
{
    BoxCollider2D* box = AddBox(Vector2f(0.0f, 0.0f), Vector2f(2.0f, 2.0f), true);
    const Rigidbody2D* rigidbody = box->GetAttachedRigidbody(false);
    const PhysicsParticleBlock block = Block({{0.0f, 3.0f, 0.0f, -3.0f, 0.1f}}, 0, 1);
    Collide(&block, 1, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].bodyOrColliderInstanceID, rigidbody->GetInstanceID());
    ASSERT_EQ(forces.size(), 1u);
    EXPECT_NEAR(forces[0].force[0], 0.0f, 1e-6f);
    EXPECT_NEAR(forces[0].force[1], -2.0f, 1e-5f);
    // The force acts one radius below the circle's centre, near 1.1 - 0.1 = 1, which is the box's
    // top face.
    EXPECT_NEAR(forces[0].point[1], events[0].contact[1] - 0.1f, 0.03f);
    EXPECT_EQ(forces[0].bodyInstanceID, rigidbody->GetInstanceID());

    // A step of 0 would make a force that is not a number: the event alone.
    events.clear();
    // The record of the first call would otherwise still be there and fail the check for an empty
    // array.
    forces.clear();
    Collide(&block, 1, 1, 0.0f);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_TRUE(forces.empty());

    // Nothing pushes bodies while the world is not playing.
    events.clear();
    SetWorldPlaying(false);
    Collide(&block, 1, 1);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_TRUE(forces.empty());
}

// Head-on, the option leaves the force of 2 whole; along the face it brings it down to 0.
TEST_F(Physics2DParticleQueriesTest, TheCollisionAngleOptionScalesTheForceByHowHeadOnTheParticleMoves)
{
    AddBox(Vector2f(0.0f, 0.0f), Vector2f(2.0f, 2.0f), true);
    parameters.multiplyColliderForceByCollisionAngle = 1;
    struct Case
    {
        const char* name;
        ParticleLane lane;
        float expectedForce;
    };
    // In the parallel case the circle's lowest point is at 1.05 - 0.1 = 0.95, below the face at 1,
    // so it touches from the start while moving at right angles to the face's normal.
    const Case cases[] = {
        {"head-on", {0.0f, 3.0f, 0.0f, -3.0f, 0.1f}, 2.0f},
        // Pressed into the top face and sliding along it.
        {"parallel", {-0.5f, 1.05f, 0.5f, 1.05f, 0.1f}, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        events.clear();
        forces.clear();
        const PhysicsParticleBlock block = Block({c.lane}, 0, 1);
        Collide(&block, 1, 1);
        // A force of zero length is finite and still recorded, so the parallel case expects one
        // record too.
        ASSERT_EQ(forces.size(), 1u);
        EXPECT_NEAR(std::hypot(forces[0].force[0], forces[0].force[1]), c.expectedForce, 1e-4f);
    }
    // The speed and size options multiply in: speed 300 / s, area pi * 0.01.
    parameters.multiplyColliderForceByCollisionAngle = 0;
    parameters.multiplyColliderForceByParticleSpeed = 1;
    parameters.multiplyColliderForceByParticleSize = 1;
    forces.clear();
    const PhysicsParticleBlock block = Block({cases[0].lane}, 0, 1);
    Collide(&block, 1, 1);
    ASSERT_EQ(forces.size(), 1u);
    // The product is about 18.85, and the minus sign turns the downward force positive. The
    // tolerance is wider than above because the value is larger.
    EXPECT_NEAR(-forces[0].force[1], 2.0f * 300.0f * 3.14159265f * 0.01f, 1e-2f);
}

// The box reaches from -2 to 2, so the particle at (0.5, 1) is 1 unit below the nearest face.
// Leaving the box would take a push of more than 1, but one hit moves it by 0.2 at most.
TEST_F(Physics2DParticleQueriesTest, AParticleStartingInsideHitsAtOnceAndIsPushedOutByAtMostTheCorrection)
{
    AddBox(Vector2f(0.0f, 0.0f), Vector2f(4.0f, 4.0f));
    const PhysicsParticleBlock block = Block({{0.5f, 1.0f, 0.5f, 3.0f, 0.1f}}, 0, 1);
    Collide(&block, 1, 1);
    ASSERT_EQ(events.size(), 1u);
    // The hit comes at the very start of the path, so whatever separates the contact from the
    // start point is the push.
    const float pushX = events[0].contact[0] - 0.5f;
    const float pushY = events[0].contact[1] - 1.0f;
    const float push = std::hypot(pushX, pushY);
    EXPECT_GT(push, 0.0f);
    EXPECT_LE(push, 0.2f + 1e-5f);
    // Along the normal, which points out of the box towards the particle.
    EXPECT_NEAR(pushX, events[0].normal[0] * push, 1e-5f);
    EXPECT_NEAR(pushY, events[0].normal[1] * push, 1e-5f);
}

TEST_F(Physics2DParticleQueriesTest, LanesThatCannotCollideAreSkipped)
{
    AddBox(Vector2f(0.0f, 0.0f), Vector2f(2.0f, 2.0f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        ParticleLane lane;
        int32_t particleCount;
        size_t expectedEvents;
    };
    // The first two radii lie on either side of the floor: 0.0001 is skipped, 0.0002 collides.
    const Case cases[] = {
        {"radius 0.0001", {0.0f, 3.0f, 0.0f, -3.0f, 0.0001f}, 1, 0},
        {"radius 0.0002", {0.0f, 3.0f, 0.0f, -3.0f, 0.0002f}, 1, 1},
        // The lane's index is the particle count: padding.
        {"padding", {0.0f, 3.0f, 0.0f, -3.0f, 0.1f}, 0, 0},
        {"a NaN end", {0.0f, 3.0f, nan, -3.0f, 0.1f}, 1, 0},
        {"a path that misses", {5.0f, 3.0f, 5.0f, -3.0f, 0.1f}, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        events.clear();
        // The lane always gets index 0 and a usable radius, so in the padding case the particle
        // count of 0 passed to Collide is the only reason to skip it.
        const PhysicsParticleBlock block = Block({c.lane}, 0, 1);
        Collide(&block, 1, c.particleCount);
        EXPECT_EQ(events.size(), c.expectedEvents);
    }
}

// The cap counts colliders for all particles together. With a cap of 1 only one box is a
// candidate, so one of the two particles passes through the other box unseen.
TEST_F(Physics2DParticleQueriesTest, TheShapeCapLimitsTheCollidersTestedForTheWholeCall)
{
    AddBox(Vector2f(-3.0f, 0.0f), Vector2f(1.0f, 1.0f));
    AddBox(Vector2f(3.0f, 0.0f), Vector2f(1.0f, 1.0f));
    // One particle towards each box.
    const PhysicsParticleBlock block = Block({{-3.0f, 2.0f, -3.0f, -2.0f}, {3.0f, 2.0f, 3.0f, -2.0f}}, 0, 2);
    // Zero and negative caps both mean no colliders; INT_MAX gives the same two events as a cap of
    // 2, since there are only two boxes.
    const struct
    {
        int32_t cap;
        size_t expectedEvents;
    } cases[] = {{0, 0}, {-5, 0}, {1, 1}, {2, 2}, {INT_MAX, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "cap " << c.cap);
        events.clear();
        parameters.maxCollisionShapes = c.cap;
        Collide(&block, 1, 2);
        EXPECT_EQ(events.size(), c.expectedEvents);
    }
}

// The boxes stand 5 apart with one particle above each, so every box that is filtered out costs
// exactly one event.
TEST_F(Physics2DParticleQueriesTest, SensorsDynamicBodiesAndLayersFollowTheParameters)
{
    BoxCollider2D* sensor = AddBox(Vector2f(0.0f, 0.0f), Vector2f(2.0f, 2.0f));
    sensor->SetIsTrigger(true);
    AddBox(Vector2f(5.0f, 0.0f), Vector2f(2.0f, 2.0f), true);
    AddBox(Vector2f(10.0f, 0.0f), Vector2f(2.0f, 2.0f), false, 9);
    const PhysicsParticleBlock block =
        Block({{0.0f, 3.0f, 0.0f, -3.0f}, {5.0f, 3.0f, 5.0f, -3.0f}, {10.0f, 3.0f, 10.0f, -3.0f}}, 0, 3);
    struct Case
    {
        const char* name;
        bool hitTriggers;
        uint8_t withDynamic;
        uint32_t layers;
        size_t expectedEvents;
    };
    // The first case lets everything through; each later one shuts out a single box. Clearing bit
    // 9 of the mask drops the box on layer 9.
    const Case cases[] = {
        {"everything", true, 1, 0xFFFFFFFFu, 3},
        {"no triggers", false, 1, 0xFFFFFFFFu, 2},
        {"no dynamic bodies", true, 0, 0xFFFFFFFFu, 2},
        {"not layer 9", true, 1, ~(1u << 9), 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Whether sensors are hit comes from the world's settings, while the other two filters are
        // query parameters.
        scope->Settings().SetQueriesHitTriggers(c.hitTriggers);
        parameters.collidesWithDynamic = c.withDynamic;
        parameters.collidesWith = c.layers;
        events.clear();
        Collide(&block, 1, 3);
        EXPECT_EQ(events.size(), c.expectedEvents);
    }
}

TEST_F(Physics2DParticleQueriesTest, TriggerFlagsMarkParticlesInsideOrCrossingAListedCollider)
{
    BoxCollider2D* listed = AddBox(Vector2f(0.0f, 0.0f), Vector2f(2.0f, 2.0f));
    // Lane 3 starts inside this box, so its flag would be set if the query looked beyond the list
    // it is given.
    BoxCollider2D* unlisted = AddBox(Vector2f(10.0f, 0.0f), Vector2f(2.0f, 2.0f));
    (void)unlisted;
    // The results must start at 0, because the query sets flags and leaves the others as they are.
    PhysicsParticleTriggerBlock block = {};
    const ParticleLane lanes[4] = {
        {0.5f, 0.5f, 0.6f, 0.5f},   // starts inside
        {-3.0f, 0.0f, 3.0f, 0.0f},  // crosses
        {-3.0f, 3.0f, 3.0f, 3.0f},  // passes above
        {10.0f, 0.0f, 10.0f, 0.1f}, // inside a collider not listed
    };
    for (int32_t lane = 0; lane < 4; ++lane)
    {
        block.startX[lane] = lanes[lane].startX;
        block.startY[lane] = lanes[lane].startY;
        block.endX[lane] = lanes[lane].endX;
        block.endY[lane] = lanes[lane].endY;
    }
    // A component that is not a 2D collider is passed over.
    Component* colliders[] = {listed->GetGameObjectPtr()->GetTransform(), listed};
    scope->Manager().QueryParticleTriggers(&block, 1, colliders, 2);
    EXPECT_EQ(block.result[0], 1);
    EXPECT_EQ(block.result[1], 1);
    EXPECT_EQ(block.result[2], 0);
    EXPECT_EQ(block.result[3], 0);

    // Flags are only ever set.
    block.result[2] = 1;
    // Lane 2 still passes above the box, so the 1 written by hand shows that a miss does not reset
    // it. This call goes to the free function rather than through the manager.
    Physics2DQueries::QueryParticleTriggers(&block, 1, colliders, 2);
    EXPECT_EQ(block.result[2], 1);
}

// Three points make two edges, and each query is tried on the second one: the collision query
// finds it, the trigger query does not.
TEST_F(Physics2DParticleQueriesTest, ChainsCollideOnEveryEdgeButTriggerOnlyThroughTheFirst)
{
    GameObject* node = scope->MakeNode("chain");
    auto* chain = scope->Add<EdgeCollider2D>(*node);
    const Vector2f points[] = {Vector2f(-3.0f, 0.0f), Vector2f(0.0f, 0.0f), Vector2f(3.0f, 1.0f)};
    ASSERT_TRUE(chain->SetPoints(points, 3));
    // Falling onto the second edge.
    const PhysicsParticleBlock block = Block({{1.5f, 3.0f, 1.5f, -3.0f, 0.05f}}, 0, 1);
    Collide(&block, 1, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].colliderInstanceID, chain->GetInstanceID());
    // The second edge rises from (0, 0) to (3, 1), so its upward normal is (-1, 3) / sqrt(10),
    // about (-0.32, 0.95).
    EXPECT_GT(events[0].normal[1], 0.9f);
    EXPECT_LT(events[0].normal[0], 0.0f);

    PhysicsParticleTriggerBlock triggers = {};
    // The first path crosses the first edge at (-1.5, 0). The second crosses the second edge at
    // (1.5, 0.5) and so stays unmarked.
    const float crossings[2][4] = {{-1.5f, 1.0f, -1.5f, -1.0f}, {1.5f, 2.0f, 1.5f, -2.0f}};
    for (int32_t lane = 0; lane < 2; ++lane)
    {
        triggers.startX[lane] = crossings[lane][0];
        triggers.startY[lane] = crossings[lane][1];
        triggers.endX[lane] = crossings[lane][2];
        triggers.endY[lane] = crossings[lane][3];
    }
    Component* colliders[] = {chain};
    scope->Manager().QueryParticleTriggers(&triggers, 1, colliders, 1);
    EXPECT_EQ(triggers.result[0], 1);
    EXPECT_EQ(triggers.result[1], 0);
}

// The same path gives an event when a box lies across it, so here only the lack of colliders keeps
// the arrays empty.
TEST_F(Physics2DParticleQueriesTest, AnEmptyWorldAnswersNothing)
{
    const PhysicsParticleBlock block = Block({{0.0f, 3.0f, 0.0f, -3.0f}}, 0, 1);
    Collide(&block, 1, 1);
    EXPECT_TRUE(events.empty());
    PhysicsParticleTriggerBlock triggers = {};
    // The list has a count of 1 but its one entry is null, so no collider is named.
    Component* none[] = {nullptr};
    Physics2DQueries::QueryParticleTriggers(&triggers, 1, none, 1);
    EXPECT_EQ(triggers.result[0], 0);
}
} // namespace
