// The buoyancy effector in a world: the force a wet fixture gets for its submerged part (at the
// submerged centroid, scaled by the body's gravity scale), which fixtures get nothing, the surface
// height under the effector's Transform, the sleep gates, the capped drag, one generator draw per
// step, and the setters' and stored form's ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/2D/Physics/Effectors/BuoyancyEffector2D.h"
#include "Runtime/2D/Physics/Effectors/Tests/EffectorKindTest.h"

namespace
{
// The size of the downward gravity, taken as positive because buoyancy acts upwards in the
// expected forces.
constexpr float kBuoyancyTestGravity = 9.81f;

class BuoyancyEffector2DTest : public EffectorKindTest
{
protected:
    /// A 4 x 4 trigger of fluid centred at `position`, surface at the effector's origin.
    BuoyancyEffector2D& Fluid(const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        GameObject& node = Place("Fluid", position);
        auto& fluid = *scope->Add<BuoyancyEffector2D>(node);
        UsedBox(node, Vector2f(4.0f, 4.0f), true);
        fluid.SetLinearDrag(0.0f);
        fluid.SetAngularDrag(0.0f);
        return fluid;
    }
};
} // namespace

// The step serves to create the contact record. After that the effector is called by hand on a
// body held in place, so each force read belongs to exactly one call. Half of a unit box in fluid
// of density 2 gives 2 * 0.5 * 9.81 = 9.81.
TEST_F(BuoyancyEffector2DTest, AHalfWetBoxIsPushedUpByTheFluidDensityTimesHalfItsAreaAtTheWetCentroid)
{
    BuoyancyEffector2D& fluid = Fluid();
    Rigidbody2D& body = BoxBody("Box", Vector3f(0.3f, 0.0f, 0.0f), Vector2f(1.0f, 1.0f));
    ASSERT_TRUE(scope->Step());
    ASSERT_EQ(fluid.GetContactRecordCount(), 1);

    solver2d::b2Body& solver = *body.GetBody();
    Hold(solver, {0.3f, 0.0f});
    fluid.ApplyEffector(scope->FixedStep());
    EXPECT_NEAR(solver.m_Force.x, 0.0f, 1e-6);
    EXPECT_NEAR(solver.m_Force.y, 2.0f * 0.5f * kBuoyancyTestGravity, 1e-4);
    // At the centroid straight below the centre: no turn.
    EXPECT_NEAR(solver.m_Torque, 0.0f, 1e-5);

    // Turned, the wet triangle's centroid lies beside the centre and the force turns the box.
    Hold(solver, {0.3f, 0.0f}, 0.5f);
    fluid.ApplyEffector(scope->FixedStep());
    float area = 0.0f;
    solver2d::b2Vec2 centroid = {0.0f, 0.0f};
    const solver2d::b2Fixture& fixture = *body.GetBody()->m_FixtureList;
    // The area and centroid come from the same function that the effector uses, so this part
    // checks how they become force and torque, not the cut itself.
    ASSERT_TRUE(ComputeSubmergedPart2D(*fixture.GetShape(), fixture.m_MassCache, solver.m_Pose, 0.0f, area, centroid));
    EXPECT_NEAR(solver.m_Force.y, 2.0f * area * kBuoyancyTestGravity, 1e-4);
    EXPECT_NEAR(solver.m_Torque, (centroid.x - solver.GetWorldCenter().x) * solver.m_Force.y, 1e-4);
    // Without a real torque the comparison above could pass with both sides at zero.
    EXPECT_GT(std::fabs(solver.m_Torque), 1e-3);

    // Half the gravity scale halves the push to 4.905, just as it halves the body's weight, so the
    // floating height would stay the same.
    body.SetGravityScale(0.5f);
    Hold(solver, {0.3f, 0.0f});
    fluid.ApplyEffector(scope->FixedStep());
    EXPECT_NEAR(solver.m_Force.y, 0.5f * 2.0f * 0.5f * kBuoyancyTestGravity, 1e-4);
}

// Runs the whole simulation instead of single calls. The fluid's node is at -2 and its surface
// level at 2, so the surface is at y = 0, level with the top of the trigger. Weight and buoyancy
// balance when the wet area times 2 equals the full area times 1, which is half the box.
TEST_F(BuoyancyEffector2DTest, ABoxOfHalfTheFluidsDensityDroppedInFloatsHalfSubmerged)
{
    // The default drags damp the bobbing; the box then rests with its centre on the surface.
    GameObject& node = Place("Fluid", Vector3f(0.0f, -2.0f, 0.0f));
    // Built by hand, since the fixture's helper would switch off the drag that lets the box come
    // to rest.
    BuoyancyEffector2D& fluid = *scope->Add<BuoyancyEffector2D>(node);
    fluid.SetSurfaceLevel(2.0f);
    UsedBox(node, Vector2f(4.0f, 4.0f), true);
    Rigidbody2D& body = BoxBody("Box", Vector3f(0.0f, 1.5f, 0.0f), Vector2f(1.0f, 1.0f));
    ASSERT_TRUE(scope->Step(500));
    EXPECT_NEAR(body.GetBody()->GetWorldCenter().y, 0.0f, 0.01f);
    EXPECT_NEAR(body.GetBody()->GetWorldCenter().x, 0.0f, 0.01f);
}

// The middle case has the surface exactly one radius below the centre, the boundary where the
// circle's formula itself yields an area of 0. The other two give 2 * 0.3927 * 9.81 = 7.70 and
// twice that.
TEST_F(BuoyancyEffector2DTest, ACircleIsHalfWetWithItsCentreAtTheSurfaceAndDryTouchingItFromAbove)
{
    struct Case
    {
        const char* name;
        float height;
        float wantedArea;
    };
    const Case cases[] = {
        {"centre at the surface", 0.0f, 0.5f * solver2d::kSolverPi * 0.25f},
        {"touching from above", 0.5f, 0.0f},
        {"under water", -1.0f, solver2d::kSolverPi * 0.25f},
    };
    BuoyancyEffector2D& fluid = Fluid();
    Rigidbody2D& body = CircleBody("Ball", Vector3f(0.0f, 0.0f, 0.0f), 0.5f);
    ASSERT_TRUE(scope->Step());
    ASSERT_EQ(fluid.GetContactRecordCount(), 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        solver2d::b2Body& solver = *body.GetBody();
        Hold(solver, {0.0f, c.height});
        // Put to sleep after being placed, so being awake afterwards can only come from the
        // effector, which must leave a dry body asleep.
        solver.PutToSleep();
        fluid.ApplyEffector(scope->FixedStep());
        EXPECT_NEAR(solver.m_Force.y, 2.0f * c.wantedArea * kBuoyancyTestGravity, 1e-4);
        EXPECT_EQ(solver.IsAwake(), c.wantedArea != 0.0f);
    }
}

// Three different reasons for getting nothing: an edge has no area, a sensor is not a solid part
// of its body, and a fixture of density 0 has no weight for the fluid to carry.
TEST_F(BuoyancyEffector2DTest, EdgesSensorsAndWeightlessFixturesInTheFluidGetNothing)
{
    // A solid fluid collider, since sensors never touch sensors.
    GameObject& fluidNode = Place("Fluid", Vector3f(0.0f, 0.0f, 0.0f));
    BuoyancyEffector2D& fluid = *scope->Add<BuoyancyEffector2D>(fluidNode);
    UsedBox(fluidNode, Vector2f(4.0f, 4.0f), false);
    GameObject& edgeNode = Place("Edge", Vector3f(-1.0f, -1.0f, 0.0f));
    Rigidbody2D& edgeBody = *scope->Add<Rigidbody2D>(edgeNode);
    const Vector2f points[2] = {Vector2f(-0.5f, 0.0f), Vector2f(0.5f, 0.0f)};
    scope->Add<EdgeCollider2D>(edgeNode)->SetPoints(points, 2);
    Rigidbody2D& sensor = CircleBody("Sensor", Vector3f(1.0f, -1.0f, 0.0f), 0.5f, true);
    // A fixture of density 0 on a body that takes its mass from its fixtures adds no weight.
    Rigidbody2D& weightless = BoxBody("Weightless", Vector3f(0.0f, -1.5f, 0.0f), Vector2f(0.5f, 0.5f));
    FirstCollider(weightless)->SetDensity(0.0f);
    ASSERT_TRUE(scope->Step());
    // All three are recorded as contacts, so the zeros below come from the effector passing them
    // over and not from a missing contact.
    ASSERT_EQ(fluid.GetContactRecordCount(), 3);
    for (Rigidbody2D* body : {&edgeBody, &sensor, &weightless})
    {
        // Each body is held where it already is, so the recorded contacts still match the
        // positions.
        Hold(*body->GetBody(), body->GetBody()->GetWorldCenter());
        body->GetBody()->PutToSleep();
    }
    fluid.ApplyEffector(scope->FixedStep());
    for (Rigidbody2D* body : {&edgeBody, &sensor, &weightless})
    {
        EXPECT_EQ(body->GetBody()->m_Force.y, 0.0f);
        EXPECT_EQ(body->GetBody()->m_Torque, 0.0f);
        EXPECT_FALSE(body->GetBody()->IsAwake());
    }
}

// The surface height is the position's y plus the level times the scale in y: 1 + 0.5 * 1 = 1.5,
// then 1 + 0.5 * 2 = 2. The turn of 45 degrees must not enter; turning the level with the effector
// would give about 1.35 for the first.
TEST_F(BuoyancyEffector2DTest, TheSurfaceStaysLevelUnderATurnedEffectorAndFollowsItsScaleInY)
{
    BuoyancyEffector2D& fluid = Fluid(Vector3f(0.0f, 1.0f, 0.0f));
    Transform& transform = *fluid.GetGameObjectPtr()->GetTransform();
    transform.SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), 45.0f * 0.017453292f));
    fluid.SetSurfaceLevel(0.5f);
    EXPECT_FLOAT_EQ(fluid.GetSurfaceHeight(), 1.5f);
    transform.SetLocalScale(Vector3f(1.0f, 2.0f, 1.0f));
    EXPECT_FLOAT_EQ(fluid.GetSurfaceHeight(), 2.0f);

    // Centred on the scaled surface at 2, the box must be half wet, which shows that the force
    // uses the same height as the getter.
    Rigidbody2D& body = BoxBody("Box", Vector3f(0.0f, 2.0f, 0.0f), Vector2f(1.0f, 1.0f));
    ASSERT_TRUE(scope->Step());
    ASSERT_EQ(fluid.GetContactRecordCount(), 1);
    Hold(*body.GetBody(), {0.0f, 2.0f});
    fluid.ApplyEffector(scope->FixedStep());
    EXPECT_NEAR(body.GetBody()->m_Force.y, 2.0f * 0.5f * kBuoyancyTestGravity, 1e-4);
}

// The force and the torque are held against their own tolerances independently, so one can act
// while the other is dropped. Creeping gives 5 * 0.001 = 0.005, below 0.01, and moving gives 0.05,
// above it. Turning slowly gives 0.025, below 0.0349, and turning gives 0.25.
TEST_F(BuoyancyEffector2DTest, ForcesWithinTheSleepTolerancesNeitherPushNorWake)
{
    struct Case
    {
        const char* name;
        float velocity;
        float angularVelocity;
        bool wantForce;
        bool wantTorque;
    };
    // Drag 5 on a unit area: a force of 5 v against the tolerance 0.01, and a torque of 5 w
    // against 0.0349 radians.
    const Case cases[] = {
        {"still", 0.0f, 0.0f, false, false},
        {"creeping", 0.001f, 0.0f, false, false},
        {"moving", 0.01f, 0.0f, true, false},
        {"turning slowly", 0.0f, 0.005f, false, false},
        {"turning", 0.0f, 0.05f, false, true},
    };
    BuoyancyEffector2D& fluid = Fluid();
    // With no density there is no buoyancy, which would otherwise exceed the tolerance in every
    // case.
    fluid.SetDensity(0.0f);
    fluid.SetLinearDrag(5.0f);
    fluid.SetAngularDrag(5.0f);
    Rigidbody2D& body = BoxBody("Box", Vector3f(0.0f, -1.0f, 0.0f), Vector2f(1.0f, 1.0f));
    ASSERT_TRUE(scope->Step());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        solver2d::b2Body& solver = *body.GetBody();
        Hold(solver, {0.0f, -1.0f});
        solver.PutToSleep();
        // Written straight to the fields after the body was put to sleep: the effector must find
        // these velocities, and a plain write does not wake the body.
        solver.m_LinearVelocity = {c.velocity, 0.0f};
        solver.m_AngularVelocity = c.angularVelocity;
        fluid.ApplyEffector(scope->FixedStep());
        EXPECT_EQ(solver.m_Force.x != 0.0f, c.wantForce);
        EXPECT_EQ(solver.m_Torque != 0.0f, c.wantTorque);
        // Either effect is enough to wake the body. With neither, it must stay asleep even though
        // it has a small velocity.
        EXPECT_EQ(solver.IsAwake(), c.wantForce || c.wantTorque);
        if (c.wantForce)
        {
            EXPECT_NEAR(solver.m_Force.x, -5.0f * c.velocity, 1e-6);
        }
        if (c.wantTorque)
        {
            EXPECT_NEAR(solver.m_Torque, -5.0f * c.angularVelocity, 1e-6);
        }
    }
    // A new density may make a resting body float or sink: it wakes.
    body.GetBody()->PutToSleep();
    fluid.SetDensity(3.0f);
    EXPECT_TRUE(body.GetBody()->IsAwake());
}

// Uncapped, the drag force would be 1000000 * 2 on the unit area. Capped at mass / step, it is
// exactly what brings the velocity of 2 to zero within one step; anything larger would throw the
// body backwards. The torque is limited in the same way by the inertia.
TEST_F(BuoyancyEffector2DTest, DragIsCappedAtTheMassAndInertiaPerStep)
{
    BuoyancyEffector2D& fluid = Fluid();
    fluid.SetDensity(0.0f);
    fluid.SetLinearDrag(1000000.0f);
    fluid.SetAngularDrag(1000000.0f);
    Rigidbody2D& body = BoxBody("Box", Vector3f(0.0f, -1.0f, 0.0f), Vector2f(1.0f, 1.0f));
    ASSERT_TRUE(scope->Step());
    solver2d::b2Body& solver = *body.GetBody();
    Hold(solver, {0.0f, -1.0f});
    solver.m_LinearVelocity = {2.0f, 0.0f};
    solver.m_AngularVelocity = 1.0f;
    const float step = scope->FixedStep();
    fluid.ApplyEffector(step);
    EXPECT_NEAR(solver.m_Force.x, -2.0f * solver.m_Mass / step, 1e-3);
    EXPECT_NEAR(solver.m_Torque, -1.0f * solver.m_Inertia / step, 1e-3);
}

// Density and drag are zero and the flow magnitude keeps its default of 0, so on a unit box the
// vertical force is the random draw itself.
TEST_F(BuoyancyEffector2DTest, FlowTakesOneDrawPerStepWhateverTheRecordCount)
{
    BuoyancyEffector2D& fluid = Fluid();
    fluid.SetFlowVariation(1.0f);
    fluid.SetFlowAngle(90.0f);
    fluid.SetDensity(0.0f);
    Rigidbody2D& first = BoxBody("First", Vector3f(-1.0f, -1.0f, 0.0f), Vector2f(1.0f, 1.0f));
    Rigidbody2D& second = BoxBody("Second", Vector3f(1.0f, -1.0f, 0.0f), Vector2f(1.0f, 1.0f));
    ASSERT_TRUE(scope->Step());
    ASSERT_EQ(fluid.GetContactRecordCount(), 2);
    // The step's own call took the first draw.
    XorShift128Random sequence;
    // Skipping this draw keeps the two sequences in step; without it every comparison below would
    // be off by one.
    sequence.NextUnit();
    for (int32_t call = 0; call < 3; ++call)
    {
        SCOPED_TRACE(call);
        Hold(*first.GetBody(), {-1.0f, -1.0f});
        Hold(*second.GetBody(), {1.0f, -1.0f});
        fluid.ApplyEffector(scope->FixedStep());
        // One draw covers both bodies. A draw per record would give the second body a different
        // force and shift all later calls.
        const float wanted = sequence.NextUnit();
        EXPECT_NEAR(first.GetBody()->m_Force.y, wanted, 1e-5);
        EXPECT_NEAR(second.GetBody()->m_Force.y, wanted, 1e-5);
    }
}

// Each row gives a name, the setter, the getter and the two bounds. The shared check runs the same
// steps on every row, so a new float setting needs only a new row.
TEST_F(BuoyancyEffector2DTest, SettersClampAndKeepTheOldValueForOneThatIsNotFinite)
{
    const EffectorFloatSetting<BuoyancyEffector2D> settings[] = {
        {"surface level", &BuoyancyEffector2D::SetSurfaceLevel, &BuoyancyEffector2D::GetSurfaceLevel, -1000000.0f, 1000000.0f},
        {"density", &BuoyancyEffector2D::SetDensity, &BuoyancyEffector2D::GetDensity, 0.0f, 1000000.0f},
        {"linear drag", &BuoyancyEffector2D::SetLinearDrag, &BuoyancyEffector2D::GetLinearDrag, 0.0f, 1000000.0f},
        {"angular drag", &BuoyancyEffector2D::SetAngularDrag, &BuoyancyEffector2D::GetAngularDrag, 0.0f, 1000000.0f},
        {"flow angle", &BuoyancyEffector2D::SetFlowAngle, &BuoyancyEffector2D::GetFlowAngle, -359.9999f, 359.9999f},
        {"flow magnitude", &BuoyancyEffector2D::SetFlowMagnitude, &BuoyancyEffector2D::GetFlowMagnitude, -1000000.0f, 1000000.0f},
        {"flow variation", &BuoyancyEffector2D::SetFlowVariation, &BuoyancyEffector2D::GetFlowVariation, -1000000.0f, 1000000.0f},
    };
    BuoyancyEffector2D& fluid = Fluid();
    // The 3 lies inside all the ranges above, so it can serve as the old value that must survive a
    // bad argument.
    ExpectSettersClampAndKeepTheOldValueWhenNotFinite<BuoyancyEffector2D>(fluid, settings, 3.0f);
}

// Values that the setters would refuse are written into the stored bytes, so only the repair on
// loading can catch them.
TEST_F(BuoyancyEffector2DTest, TheStoredFormIsReadBackAndRepaired)
{
    auto* source = static_cast<BuoyancyEffector2D*>(scope->MakeObject(BuoyancyEffector2D::GetClassTypeRecord()));
    // Each field gets a number of its own, because the stored floats are found by value when they
    // are replaced. Distinct numbers also reveal two fields read in the wrong order.
    source->SetSurfaceLevel(11.0f);
    source->SetDensity(22.0f);
    source->SetLinearDrag(33.0f);
    source->SetAngularDrag(44.0f);
    source->SetFlowAngle(55.0f);
    source->SetFlowMagnitude(66.0f);
    source->SetFlowVariation(77.0f);
    StoredObject stored = StoreJointAtVersion(*source, 1);
    ASSERT_TRUE(ReplaceStoredFloat(stored, 22.0f, std::numeric_limits<float>::quiet_NaN()));
    ASSERT_TRUE(ReplaceStoredFloat(stored, 33.0f, -1.0f));
    ASSERT_TRUE(ReplaceStoredFloat(stored, 55.0f, 400.0f));
    ASSERT_TRUE(ReplaceStoredFloat(stored, 66.0f, -std::numeric_limits<float>::infinity()));
    auto* loaded = LoadStoredJoint<BuoyancyEffector2D>(*scope, stored);
    EXPECT_EQ(loaded->GetSurfaceLevel(), 11.0f);
    // NaN falls back to the default density of 2, whereas the drag of -1 is merely clamped to 0.
    EXPECT_EQ(loaded->GetDensity(), 2.0f);
    EXPECT_EQ(loaded->GetLinearDrag(), 0.0f);
    EXPECT_EQ(loaded->GetAngularDrag(), 44.0f);
    EXPECT_EQ(loaded->GetFlowAngle(), 359.9999f);
    // Negative infinity gives the default of 0 and not the lower bound of -1000000, because a
    // value that is not finite is replaced and not clamped.
    EXPECT_EQ(loaded->GetFlowMagnitude(), 0.0f);
    EXPECT_EQ(loaded->GetFlowVariation(), 77.0f);
}
