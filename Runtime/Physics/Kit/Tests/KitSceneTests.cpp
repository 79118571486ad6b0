// The kit layer on real Bullet: motion against closed forms, materials, sleeping, the filter and
// the reports.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Physics/Kit/KitBullet.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Kit/Tests/KitTestWorld.h"

namespace
{
// A magnitude: SetUp negates it into the scene's gravity, and the closed forms below use it as it
// stands.
constexpr float kGravity = 9.81f;
// Seconds per step, shared by Step and the closed forms so that both integrate alike. One step of
// free fall adds 9.81 * 0.02 = 0.1962 m/s.
constexpr float kStep = 0.02f;

// Keeps every pair, asks for every report, and suppresses pairs whose word 2 has bit 4.
KitFilterResult KeepAllShader(uint32_t attributes0, const KitFilterData& data0, uint32_t attributes1,
    const KitFilterData& data1, uint16_t& pairFlags)
{
    // The words are ORed, so the bit on either shape is enough. The return comes before pairFlags
    // is written, leaving the caller's value as it was.
    if (((data0.word2 | data1.word2) & 0x10) != 0)
        return kKitFilterSuppress;
    // A trigger on either side makes the whole pair a trigger pair, whichever order the two shapes
    // arrive in.
    const bool trigger = ((attributes0 | attributes1) & kKitFilterAttributeTrigger) != 0;
    pairFlags = trigger ? static_cast<uint16_t>(kKitPairTriggerDefault) : static_cast<uint16_t>(kKitPairContactDefault | 0x21C);
    return kKitFilterKeep;
}

// Turns both kinds of report into text in one list, so that a test can compare the order across
// contacts and triggers as well as what each report says.
struct ReportLog final : KitSimulationEventCallback
{
    std::vector<std::string> events;
    // The actors are named in the header's order, which tests must not rely on: the trigger test
    // accepts both "ball-floor" and "floor-ball".
    void OnContact(const KitContactPairHeader& header, const KitContactPair* pairs, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
            events.push_back("contact " + std::to_string(pairs[i].events) + " " + Name(header.actors[0]) + "-" + Name(header.actors[1]));
    }
    void OnTrigger(const KitTriggerPair* pairs, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
            events.push_back("trigger " + std::to_string(pairs[i].status) + " " + Name(pairs[i].triggerActor) + "-" +
                             Name(pairs[i].otherActor));
    }
    // Reads userData as a null-terminated string, so any actor in a scene with this log must carry
    // such a string or null there, and the string must outlive the actor's last report. A null
    // actor or null userData gives "?".
    static std::string Name(const KitActor* actor)
    {
        return actor != nullptr && actor->userData != nullptr ? static_cast<const char*>(actor->userData) : "?";
    }
};

// Builds one scene per test with downward gravity, the shader above and the log as its callback,
// and offers helpers that create, name, add and register actors. Tests that loop over cases call
// TearDown and then SetUp themselves to start each case in a new world.
class KitSceneTest : public KitTestWorld
{
protected:
    void SetUp() override
    {
        // The log is a member of the fixture and survives a TearDown and SetUp within one test, so
        // events of the previous case have to be dropped here.
        m_Reports.events.clear();
        // A fatal failure in the base's SetUp returns from that function alone; the macro passes
        // it on, so that the scene is not made on a half-built world.
        ASSERT_NO_FATAL_FAILURE(KitTestWorld::SetUp());
        KitSceneDesc desc;
        desc.gravity = Vector3f(0.0f, -kGravity, 0.0f);
        desc.filterShader = &KeepAllShader;
        desc.simulationEventCallback = &m_Reports;
        m_Scene = MakeScene(desc);
        ASSERT_NE(m_Scene, nullptr);
    }

    KitMaterial* Material(float staticFriction, float dynamicFriction, float restitution, KitCombineMode friction,
        KitCombineMode bounce)
    {
        KitMaterial* material = m_Physics->CreateMaterial(staticFriction, dynamicFriction, restitution);
        material->SetFrictionCombineMode(friction);
        material->SetRestitutionCombineMode(bounce);
        return material;
    }

    // A null material stands for the fixture's m_Material. The shape is returned for further
    // settings; callers here reach it through the actor instead.
    KitShape* Attach(KitActor& actor, const KitGeometry& geometry, KitMaterial* material, uint8_t flags = 11)
    {
        KitShape* shape = m_Physics->CreateShape(geometry, material != nullptr ? *material : *m_Material, flags);
        shape->SetContactOffset(0.01f);
        actor.AttachShape(*shape);
        return shape;
    }

    // The box is 0.5 thick either side of its centre at y = -0.5, so the top face lies at y = 0
    // and a sphere of radius 0.5 rests with its centre at y = 0.5. Tests take their expected
    // heights from this.
    KitRigidStatic* Floor(KitMaterial* material, const char* name = "floor", KitTransform pose = KitTestPose(0.0f, -0.5f, 0.0f))
    {
        KitRigidStatic* floor = m_Physics->CreateRigidStatic(pose);
        // The const_cast only fits the name into userData; Name reads it back as const char*, and
        // nothing here writes through it. Callers pass string literals, which last long enough.
        floor->userData = const_cast<char*>(name);
        Attach(*floor, KitGeometry::Box(Vector3f(50.0f, 0.5f, 50.0f)), material);
        m_Scene->AddActor(*floor);
        m_Actors.push_back(floor);
        return floor;
    }

    // The shape, damping and iteration counts are set before the body joins the scene. Angular
    // damping is zero so that a free spin keeps its value, which the angular velocity test depends
    // on. No mass is set here: the friction tests count on the default of 1.
    KitRigidDynamic* Body(const KitGeometry& geometry, KitTransform pose, KitMaterial* material, const char* name = "body")
    {
        KitRigidDynamic* body = m_Physics->CreateRigidDynamic(pose);
        body->userData = const_cast<char*>(name);
        Attach(*body, geometry, material);
        body->SetAngularDamping(0.0f);
        body->SetSolverIterationCounts(6, 1);
        m_Scene->AddActor(*body);
        m_Actors.push_back(body);
        return body;
    }

    void Step(int count = 1) { StepScene(*m_Scene, count, kStep); }

    ReportLog m_Reports;
    KitScene* m_Scene = nullptr;
};

TEST_F(KitSceneTest, AFreelyFallingSphereFollowsSemiImplicitIntegration)
{
    const float y0 = 5.0f;
    KitRigidDynamic* sphere = Body(KitGeometry::Sphere(0.5f), KitTestPose(0.0f, y0, 0.0f), nullptr);
    for (int n = 1; n <= 50; ++n)
    {
        Step();
        // Velocity is updated before position, so step k moves by g * h * k * h and n steps sum to
        // g * h * h * n(n + 1) / 2. After one step y is 5 - 0.003924 = 4.996076. Moving before
        // updating the velocity would give n(n - 1) / 2, off by 0.003924 at the first step
        // already, far beyond the tolerance.
        const double expected = y0 - kGravity * kStep * kStep * n * (n + 1) / 2.0;
        ASSERT_NEAR(sphere->GetGlobalPose().p.y, expected, 1e-5) << n;
    }
}

TEST_F(KitSceneTest, ASpinAboveTheMaximumAngularVelocityIsCappedAlongItsAxis)
{
    struct Case
    {
        float maximum;
        Vector3f spin, expected;
    };
    // The cap applies to the vector's length, not to each component: (30, 0, 40) has length 50, so
    // it is scaled by 7 / 50 = 0.14 to (4.2, 0, 5.6). Clamping by component would give (7, 0, 7)
    // and turn the axis.
    const Case cases[] = {
        {7.0f, Vector3f(0.0f, 5.0f, 0.0f), Vector3f(0.0f, 5.0f, 0.0f)},   // below the default cap
        {7.0f, Vector3f(30.0f, 0.0f, 40.0f), Vector3f(4.2f, 0.0f, 5.6f)}, // 50 rad/s down to 7
        {100.0f, Vector3f(30.0f, 0.0f, 40.0f), Vector3f(30.0f, 0.0f, 40.0f)},
        {0.5f, Vector3f(0.0f, 0.0f, -2.0f), Vector3f(0.0f, 0.0f, -0.5f)},
    };
    for (const Case& c : cases)
    {
        // High in the air: nothing but the cap changes a free sphere's spin.
        KitRigidDynamic* sphere = Body(KitGeometry::Sphere(0.5f), KitTestPose(0.0f, 100.0f, 0.0f), nullptr);
        // The maximum goes first, so that the 50 rad/s case with a maximum of 100 is not set while
        // the default cap of 7 is still in force.
        sphere->SetMaxAngularVelocity(c.maximum);
        sphere->SetAngularVelocity(c.spin);
        Step();
        const Vector3f w = sphere->GetAngularVelocity();
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(w[axis], c.expected[axis], 1e-4f) << c.maximum << " axis " << axis;
        // The next case places its sphere at the same spot; one left behind would overlap it and a
        // contact could change the spin.
        m_Scene->RemoveActor(*sphere);
    }
}

TEST_F(KitSceneTest, ABouncingSphereReboundsWithItsRestitution)
{
    for (const float restitution : {0.5f, 0.8f})
    {
        SCOPED_TRACE(restitution);
        // The framework has already run SetUp and will run TearDown once more at the end, so this
        // order keeps the calls paired. Actors and scene of the previous turn are not to be used
        // after it.
        TearDown();
        SetUp();
        Floor(Material(0.6f, 0.6f, 0.0f, kKitCombineAverage, kKitCombineAverage));
        // Max outranks the floor's average mode, so the pair bounces with max(0, restitution), the
        // sphere's own value. Were both set to average, 0.5 would turn into 0.25.
        KitRigidDynamic* sphere = Body(KitGeometry::Sphere(0.5f), KitTestPose(0.0f, 2.5f, 0.0f),
            Material(0.6f, 0.6f, restitution, kKitCombineAverage, kKitCombineMax));
        float approach = 0.0f;
        float bounceHeight = 0.0f;
        float rebound = 0.0f;
        // Ends at the first step that leaves the sphere moving upward. The 2 m fall takes about
        // 0.64 s, some 32 steps, so 200 leave ample room, and a sphere that never rebounds fails
        // the assertion after the loop.
        for (int i = 0; i < 200 && rebound <= 0.0f; ++i)
        {
            const float before = sphere->GetLinearVelocity().y;
            const float height = sphere->GetGlobalPose().p.y;
            Step();
            if (sphere->GetLinearVelocity().y > 0.0f)
            {
                // Bullet's solver sees the speed the body had before the bounce step.
                approach = -before;
                rebound = sphere->GetLinearVelocity().y;
                bounceHeight = sphere->GetGlobalPose().p.y;
                (void)height;
            }
        }
        ASSERT_GT(rebound, 0.0f);
        EXPECT_NEAR(rebound, restitution * approach, 0.01f * restitution * approach);
        float apex = bounceHeight;
        for (int i = 0; i < 200 && sphere->GetLinearVelocity().y > 0.0f; ++i)
        {
            Step();
            apex = std::max(apex, sphere->GetGlobalPose().p.y);
        }
        // The apex of the stepped climb: each step moves by the velocity after that step's gravity.
        float expectedApex = bounceHeight;
        float climb = bounceHeight;
        // Starts from the measured rebound rather than the ideal one, so an error in restitution
        // does not count twice. Gravity is taken off before the first move, as the integrator
        // does: a rebound of 3 m/s climbs 2.8038 * 0.02 m in its first step.
        for (float v = rebound - kGravity * kStep; v > 0.0f; v -= kGravity * kStep)
        {
            climb += v * kStep;
            expectedApex = std::max(expectedApex, climb);
        }
        EXPECT_NEAR(apex, expectedApex, 0.01f * expectedApex);
    }
}

TEST_F(KitSceneTest, ASphereWithoutBounceOrBelowTheThresholdStaysOnTheFloor)
{
    struct Case
    {
        float restitution;
        float dropHeight;
    };
    // Restitution 0 never bounces; a drop of 1 cm reaches about 0.45 m/s, below the 2 m/s threshold.
    for (const Case& c : {Case{0.0f, 2.0f}, Case{0.9f, 0.01f}})
    {
        SCOPED_TRACE(c.restitution);
        TearDown();
        SetUp();
        Floor(nullptr);
        KitRigidDynamic* sphere = Body(KitGeometry::Sphere(0.5f), KitTestPose(0.0f, 0.5f + c.dropHeight, 0.0f),
            Material(0.6f, 0.6f, c.restitution, kKitCombineAverage, kKitCombineMax));
        bool touched = false;
        for (int i = 0; i < 150; ++i)
        {
            Step();
            // The 2 m drop spends its fall above this height, so the limit may apply only once the
            // sphere has come down to within 1 cm of its resting height of 0.5.
            if (sphere->GetGlobalPose().p.y < 0.51f)
                touched = true;
            // Pushing out of the first step's penetration may lift it to the floor, never off it.
            if (touched)
            {
                ASSERT_LE(sphere->GetGlobalPose().p.y, 0.51f) << i;
            }
        }
        EXPECT_TRUE(touched);
    }
}

TEST_F(KitSceneTest, ASlidingBoxStopsAfterTheDistanceItsDynamicFrictionAllows)
{
    for (const float mu : {0.2f, 0.4f, 0.8f})
    {
        SCOPED_TRACE(mu);
        TearDown();
        SetUp();
        // With both materials on multiply and the floor's friction at 1, the pair's friction is 1
        // * mu, exactly the box's value.
        Floor(Material(1.0f, 1.0f, 0.0f, kKitCombineMultiply, kKitCombineAverage));
        KitRigidDynamic* box = Body(KitGeometry::Box(Vector3f(0.5f, 0.5f, 0.5f)), KitTestPose(0.0f, 0.5f, 0.0f),
            Material(mu, mu, 0.0f, kKitCombineMultiply, kKitCombineAverage));
        // The inertia of a unit cube of mass 1: (1 + 1) / 12 = 1/6 about each axis.
        box->SetMassSpaceInertiaTensor(Vector3f(1.0f / 6.0f, 1.0f / 6.0f, 1.0f / 6.0f));
        // Lets the contact with the floor settle before the push; the start position is read
        // afterwards, so any drift while settling is not counted.
        Step(10);
        const float v0 = 3.0f;
        const float x0 = box->GetGlobalPose().p.x;
        box->SetLinearVelocity(Vector3f(v0, 0.0f, 0.0f));
        for (int i = 0; i < 500 && box->GetLinearVelocity().x > 1e-4f; ++i)
            Step();
        const float distance = box->GetGlobalPose().p.x - x0;
        // Friction slows the box by mu * g, which gives v0 * v0 / (2 * mu * g): about 2.29 m for
        // 0.2, 1.15 m for 0.4 and 0.57 m for 0.8. The tolerance adds one step's travel at full
        // speed, 0.06 m, for stopping in discrete steps.
        const float expected = v0 * v0 / (2.0f * mu * kGravity);
        EXPECT_NEAR(distance, expected, 0.03f * expected + v0 * kStep);
    }
}

TEST_F(KitSceneTest, ABoxOnASlopeHoldsByStaticFrictionAndSlidesByDynamicFriction)
{
    const float angle = 20.0f * 3.14159265f / 180.0f;
    struct Case
    {
        float staticFriction;
        float dynamicFriction;
        bool slides;
    };
    // A box holds while its static friction exceeds tan(20°) = 0.364, so 0.5 holds and 0.3 slides.
    // Dynamic friction is 0.3 in both cases, which leaves static friction alone to decide.
    for (const Case& c : {Case{0.5f, 0.3f, false}, Case{0.3f, 0.3f, true}})
    {
        SCOPED_TRACE(c.staticFriction);
        TearDown();
        SetUp();
        KitTransform slope;
        // A turn about z by the full angle, hence the half angles in the quaternion. The ground is
        // centred on the origin, so its top face passes 0.5 from it along the slope's normal.
        slope.q = Quaternionf(0.0f, 0.0f, std::sin(angle / 2.0f), std::cos(angle / 2.0f));
        KitRigidStatic* ground = m_Physics->CreateRigidStatic(slope);
        Attach(*ground, KitGeometry::Box(Vector3f(50.0f, 0.5f, 50.0f)), Material(1.0f, 1.0f, 0.0f, kKitCombineMultiply, kKitCombineAverage));
        m_Scene->AddActor(*ground);
        m_Actors.push_back(ground);
        // Resting on the slope's top face, turned with it.
        const Vector3f up(-std::sin(angle), std::cos(angle), 0.0f);
        KitTransform start;
        start.q = slope.q;
        // The ground's half thickness plus the box's half height, 0.5 + 0.5, puts the centre 1.0
        // along the normal, with the faces just touching.
        start.p = Vector3f(up.x * 1.0f, up.y * 1.0f, 0.0f);
        KitRigidDynamic* box = Body(KitGeometry::Box(Vector3f(0.5f, 0.5f, 0.5f)), start,
            Material(c.staticFriction, c.dynamicFriction, 0.0f, kKitCombineMultiply, kKitCombineAverage));
        box->SetMassSpaceInertiaTensor(Vector3f(1.0f / 6.0f, 1.0f / 6.0f, 1.0f / 6.0f));
        Step(10);
        const Vector3f p0 = box->GetGlobalPose().p;
        // A sliding box already gathers speed during the ten settling steps, so that speed is
        // subtracted when the acceleration is measured.
        const float speed0 = std::hypot(box->GetLinearVelocity().x, box->GetLinearVelocity().y);
        const int steps = 50;
        Step(steps);
        const Vector3f v = box->GetLinearVelocity();
        const float speed = std::hypot(v.x, v.y);
        if (!c.slides)
        {
            EXPECT_LT(speed, 1e-3f);
            EXPECT_NEAR(box->GetGlobalPose().p.x, p0.x, 1e-3f);
            continue;
        }
        // The pull down the slope less dynamic friction: 9.81 * (0.342 - 0.3 * 0.940), about 0.59
        // m/s². The 0.3 repeats the sliding case's dynamicFriction and must change with it. The
        // fifty steps last exactly one second.
        const float a = kGravity * (std::sin(angle) - 0.3f * std::cos(angle));
        const float measured = (speed - speed0) / (steps * kStep);
        EXPECT_NEAR(measured, a, 0.03f * a);
    }
}

TEST_F(KitSceneTest, ADroppedSphereComesToRestOnTheFloorAndSleeps)
{
    Floor(nullptr);
    KitRigidDynamic* sphere = Body(KitGeometry::Sphere(0.5f), KitTestPose(0.0f, 2.5f, 0.0f), nullptr);
    int sleptAt = -1;
    for (int i = 0; i < 300 && sleptAt < 0; ++i)
    {
        Step();
        if (sphere->IsSleeping())
            sleptAt = i;
    }
    EXPECT_GE(sleptAt, 0);
    EXPECT_NEAR(sphere->GetGlobalPose().p.y, 0.5f, 0.01f);
    // A sleeping body still counts as a dynamic body of the scene, while the static floor does
    // not.
    EXPECT_EQ(m_Scene->GetNbDynamicBodies(), 1u);
}

TEST_F(KitSceneTest, ATriggerReportsEnterAndExitAndSolidPairsReportTheirTouches)
{
    Floor(nullptr, "floor");
    KitRigidStatic* slab = m_Physics->CreateRigidStatic(KitTestPose(0.0f, 2.0f, 0.0f));
    slab->userData = const_cast<char*>("slab");
    // As a trigger the slab reports the ball but does not hold it up, so the ball falls on to the
    // floor.
    Attach(*slab, KitGeometry::Box(Vector3f(2.0f, 0.1f, 2.0f)), nullptr, kKitShapeTrigger | kKitShapeSceneQuery);
    m_Scene->AddActor(*slab);
    m_Actors.push_back(slab);
    Body(KitGeometry::Sphere(0.5f), KitTestPose(0.0f, 5.0f, 0.0f), nullptr, "ball");
    Step(120);
    // The slab spans y = 1.9 to 2.1. The ball enters it with its centre near 2.6 and has left by
    // about 1.4, before it touches the floor at 0.5, so both trigger reports come ahead of the
    // contacts. The fall takes about a second of the 2.4 simulated.
    ASSERT_GE(m_Reports.events.size(), 4u);
    EXPECT_EQ(m_Reports.events[0], "trigger 4 slab-ball");
    EXPECT_EQ(m_Reports.events[1], "trigger 16 slab-ball");
    const std::string first = m_Reports.events[2];
    EXPECT_TRUE(first == "contact 4 ball-floor" || first == "contact 4 floor-ball") << first;
    // "contact 4 " is ten characters long, so the rest is the pair of names; the next report must
    // name the same pair in the same order.
    EXPECT_EQ(m_Reports.events[3], "contact 8 " + first.substr(10));
}

TEST_F(KitSceneTest, ASuppressedPairNeverTouchesAndAReportedPairKeepsItsFlags)
{
    KitRigidStatic* floor = Floor(nullptr);
    KitRigidDynamic* ghost = Body(KitGeometry::Sphere(0.5f), KitTestPose(0.0f, 1.0f, 0.0f), nullptr, "ghost");
    KitFilterData off;
    off.word2 = 0x10;
    // Set before the first step, so that the shader already sees the bit when the pair first comes
    // up.
    ghost->GetShape(0)->SetSimulationFilterData(off);
    KitRigidDynamic* ball = Body(KitGeometry::Sphere(0.5f), KitTestPose(5.0f, 1.0f, 0.0f), nullptr, "ball");
    Step(60);
    // Sixty steps of free fall take the ghost from 1 to about -6.2, well below the floor's
    // underside at -1, while the ball beside it comes to rest on top.
    EXPECT_LT(ghost->GetGlobalPose().p.y, -1.0f);
    EXPECT_NEAR(ball->GetGlobalPose().p.y, 0.5f, 0.02f);
    EXPECT_EQ(m_Scene->GetPairFlags(*floor, *ball), kKitPairContactDefault | 0x21C);
    EXPECT_EQ(m_Scene->GetPairFlags(*floor, *ghost), 0);
}

TEST_F(KitSceneTest, RemovingATouchingActorReportsTheLostTouchWithTheRemovalFlags)
{
    Floor(nullptr, "floor");
    KitRigidDynamic* ball = Body(KitGeometry::Sphere(0.5f), KitTestPose(0.0f, 0.5f, 0.0f), nullptr, "ball");
    Step(5);
    // Drops the reports of the first touch and of the steps after it, so that the count below
    // covers the removal alone.
    m_Reports.events.clear();
    m_Scene->RemoveActor(*ball);
    Step();
    ASSERT_EQ(m_Reports.events.size(), 1u);
    EXPECT_NE(m_Reports.events[0].find("contact 16"), std::string::npos);
}

TEST_F(KitSceneTest, InvalidValuesNeverReachBullet)
{
    KitRigidDynamic* ball = Body(KitGeometry::Sphere(0.5f), KitTestPose(0.0f, 1.0f, 0.0f), nullptr);
    const float nan = std::nanf("");
    ball->SetGlobalPose(KitTestPose(nan, 0.0f, 0.0f));
    ball->SetLinearVelocity(Vector3f(0.0f, INFINITY, 0.0f));
    ball->SetMass(-1.0f);
    EXPECT_EQ(m_Physics->CreateShape(KitGeometry::Sphere(nan), *m_Material, 11), nullptr);
    EXPECT_EQ(m_Physics->CreateShape(KitGeometry::Box(Vector3f(1.0f, 0.0f, 1.0f)), *m_Material, 11), nullptr);
    EXPECT_FALSE(m_Scene->Simulate(0.0f));
    EXPECT_FALSE(m_Scene->Simulate(nan));
    // One message for each refused call: pose, velocity, mass, two shapes and two Simulate calls.
    EXPECT_EQ(m_Errors.messages.size(), 7u);
    // A valid step after the refusals shows that the body kept finite values and its mass of 1.
    // The shape count of 1 is the ball's own, so the two refused shapes left nothing behind.
    Step();
    EXPECT_TRUE(std::isfinite(ball->GetGlobalPose().p.x));
    EXPECT_EQ(ball->GetMass(), 1.0f);
    EXPECT_EQ(m_Physics->GetNbShapes(), 1u);
}

TEST_F(KitSceneTest, TheBroadphaseBoxWalkFindsWhatBulletsBoxTestFindsInItsOrder)
{
    // A row of spheres in both trees (the bodies' and the static floor's), met by boxes of several
    // sizes: the walk on a stack of 1024 nodes and on one of 2 (the rest in temporary memory) hands
    // over the proxies in Bullet's order, and stops where the visitor says so.
    Floor(nullptr);
    for (int i = 0; i < 40; ++i)
        Body(KitGeometry::Sphere(0.4f), KitTestPose(static_cast<float>(i), 1.0f + 0.1f * static_cast<float>(i % 7), 0.0f), nullptr);
    btBroadphaseInterface& broadphase = *m_Scene->GetWorld()->world->getBroadphase();
    // Returning true keeps Bullet's test going, so the list holds every proxy it finds, in its
    // order. The scene is not stepped in this test, so the trees stay the same between the walks
    // compared.
    struct Recorder final : btBroadphaseAabbCallback
    {
        std::vector<const btBroadphaseProxy*> found;
        bool process(const btBroadphaseProxy* proxy) override
        {
            found.push_back(proxy);
            return true;
        }
    };
    for (const float reach : {0.5f, 3.0f, 12.0f, 100.0f})
    {
        const btVector3 low(5.0f - reach, 0.0f, -1.0f), high(5.0f + reach, 2.0f, 1.0f);
        Recorder bullet;
        broadphase.aabbTest(low, high, bullet);
        // Also guards the last comparison of the loop, which takes begin() + 1 and needs at least
        // one element.
        ASSERT_FALSE(bullet.found.empty()) << reach;
        std::vector<const btBroadphaseProxy*> wide, narrow;
        KitVisitBroadphaseBox(broadphase, low, high, [&](const btBroadphaseProxy* p) { wide.push_back(p); return true; });
        KitVisitBroadphaseBox<2>(broadphase, low, high, [&](const btBroadphaseProxy* p) { narrow.push_back(p); return true; });
        EXPECT_EQ(wide, bullet.found) << reach;
        EXPECT_EQ(narrow, bullet.found) << reach;
        std::vector<const btBroadphaseProxy*> first;
        // Returning false at the first proxy must end the whole walk, across both trees, so
        // exactly the first of Bullet's proxies is left.
        KitVisitBroadphaseBox<2>(broadphase, low, high, [&](const btBroadphaseProxy* p) { first.push_back(p); return false; });
        EXPECT_EQ(first, std::vector<const btBroadphaseProxy*>(bullet.found.begin(), bullet.found.begin() + 1)) << reach;
    }
}

// Written without the fixture because no other KitPhysics may be alive: the second valid Create is
// refused for just that reason. Each refusal returns null and reports one message.
TEST(KitPhysics, CreationRefusesAWrongVersionAndASecondObject)
{
    KitTestErrors errors;
    EXPECT_EQ(KitPhysics::Create(0x03040000u, KitToleranceScale(), &errors), nullptr);
    KitPhysics* physics = KitPhysics::Create(kKitVersion, KitToleranceScale(), &errors);
    ASSERT_NE(physics, nullptr);
    EXPECT_EQ(KitPhysics::Create(kKitVersion, KitToleranceScale(), &errors), nullptr);
    EXPECT_EQ(errors.messages.size(), 2u);
    // The mask clears bits 0x02 and 0x80 and leaves the rest set. Both warnings are dropped and
    // the debug info passes, so the count goes from 2 to 3 and the kept message sits at index 2.
    physics->SetErrorMask(0xFFFFFF7Du);
    physics->ReportError(kKitErrorDebugWarning, "dropped", "", 0);
    physics->ReportError(kKitErrorPerfWarning, "dropped", "", 0);
    physics->ReportError(kKitErrorDebugInfo, "kept", "", 0);
    ASSERT_EQ(errors.messages.size(), 3u);
    EXPECT_EQ(errors.messages[2], "kept");
    // Releasing clears the single instance, so that a later test can create its own.
    physics->Release();
    EXPECT_EQ(KitPhysics::Get(), nullptr);
}

TEST(KitMaterial, TheLargerCombineModeDecides)
{
    struct Case
    {
        KitCombineMode a;
        KitCombineMode b;
        float expected;
    };
    // Values 0.2 and 0.6.
    const Case cases[] = {
        {kKitCombineAverage, kKitCombineAverage, 0.4f},
        {kKitCombineMin, kKitCombineAverage, 0.2f},
        {kKitCombineMultiply, kKitCombineMin, 0.12f},
        {kKitCombineAverage, kKitCombineMax, 0.6f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.a * 10 + c.b);
        EXPECT_FLOAT_EQ(KitMaterial::Combine(0.2f, c.a, 0.6f, c.b), c.expected);
        // The materials swapped, since the result must not depend on which of the two comes first.
        EXPECT_FLOAT_EQ(KitMaterial::Combine(0.6f, c.b, 0.2f, c.a), c.expected);
    }
}
} // namespace

namespace
{
TEST_F(KitSceneTest, AReleasedMaterialLastsAsLongAsAShapeNamesIt)
{
    KitMaterial* ice = Material(0.1f, 0.05f, 0.0f, kKitCombineMin, kKitCombineAverage);
    KitRigidDynamic* body = Body(KitGeometry::Sphere(0.5f), KitTestPose(0.0f, 3.0f, 0.0f), ice);
    // Taken with the body, shape and material all alive, as the baseline for both comparisons
    // below.
    const int64_t withMaterial = GetMemoryLabelLiveBytes(kMemPhysics);
    ice->Release();
    // The count drops at the release, though the memory stays while the shape names the material;
    // the one left is the fixture's m_Material.
    EXPECT_EQ(m_Physics->GetNbMaterials(), 1u);
    // The shape falls back to the first material but the released one is still readable.
    EXPECT_EQ(body->GetShape(0)->GetMaterial(), m_Material);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemPhysics), withMaterial);
    body->DetachShape(*body->GetShape(0));
    EXPECT_LT(GetMemoryLabelLiveBytes(kMemPhysics), withMaterial);
    // A material no shape names goes at once.
    KitMaterial* unused = m_Physics->CreateMaterial(0.5f, 0.5f, 0.5f);
    const int64_t withUnused = GetMemoryLabelLiveBytes(kMemPhysics);
    unused->Release();
    EXPECT_LT(GetMemoryLabelLiveBytes(kMemPhysics), withUnused);
}
} // namespace
