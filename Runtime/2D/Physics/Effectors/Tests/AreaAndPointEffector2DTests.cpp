// The area and point effectors: the direction of the area force under the effector's rotation, one
// force per body per step at the centre of mass or at the touching shapes' box, the point force's
// fall-off with the scaled distance, the variation drawn once per step, and their fields' ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>

#include "Runtime/2D/Physics/Effectors/AreaEffector2D.h"
#include "Runtime/2D/Physics/Effectors/PointEffector2D.h"
#include "Runtime/2D/Physics/Effectors/Tests/EffectorTest.h"
#include "Runtime/2D/Physics/Effectors/XorShift128Random.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Shapes/Shape.h"

namespace
{
// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class AreaAndPointEffector2DTest : public EffectorTest
{
};

// The values that are not finite, for the setter test: range clamping alone would not catch a NaN,
// since every comparison with it is false.
constexpr float kAreaPointNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kAreaPointInfinity = std::numeric_limits<float>::infinity();
} // namespace

// Every zone is turned by 90 degrees. A local angle adds to that turn, so 0 pushes up and 90
// pushes left (180 in the world), while a global angle ignores it, so 0 pushes right and -90
// pushes down.
TEST_F(AreaAndPointEffector2DTest, TheAreaForceTurnsWithTheEffectorUnlessTheAngleIsGlobal)
{
    const struct
    {
        bool global;
        float angle;
        Vector2f direction;
    } cases[] = {
        {false, 0.0f, Vector2f(0.0f, 1.0f)},
        {true, 0.0f, Vector2f(1.0f, 0.0f)},
        {false, 90.0f, Vector2f(-1.0f, 0.0f)},
        {true, -90.0f, Vector2f(0.0f, -1.0f)},
    };
    Rigidbody2D* probes[std::size(cases)];
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        // The zones stand 100 apart, far more than their size of 4, so each probe meets its own
        // zone only and all cases share one world.
        const float x = 100.0f * float(i);
        auto* zone = Zone<AreaEffector2D>("Zone", Vector3f(x, 0.0f, 0.0f), Vector2f(4.0f, 4.0f), 90.0f);
        zone->SetUseGlobalAngle(cases[i].global);
        zone->SetForceAngle(cases[i].angle);
        zone->SetForceMagnitude(3.0f);
        probes[i] = Probe("Probe", Vector3f(x + 0.5f, 0.0f, 0.0f));
    }
    // Several steps are taken, yet the force expected below is that of a single one: pending
    // forces must not pile up from step to step.
    scope->Step(3);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(testing::Message() << "global " << cases[i].global << " angle " << cases[i].angle);
        const Vector2f force = PendingForce(*probes[i]);
        // Compared with a tolerance because the sine and cosine of a quarter turn are not exact in
        // float.
        EXPECT_NEAR(force.x, 3.0f * cases[i].direction.x, 1e-5f);
        EXPECT_NEAR(force.y, 3.0f * cases[i].direction.y, 1e-5f);
    }
}

// The two zones differ in their force target alone. The same body layout and the same upward force
// of 2 must give no torque in one and a predictable torque in the other.
TEST_F(AreaAndPointEffector2DTest, TheAreaForceActsOncePerBodyAtTheCentreOfMassOrAtTheTouchingShapesBox)
{
    // Three shapes of one body inside, one of them off to the side: target 0 pushes once at the
    // centre of mass (no torque), target 1 once at the centre of the union of their boxes.
    AreaEffector2D* zones[2];
    Rigidbody2D* probes[2];
    for (int32_t target = 0; target < 2; ++target)
    {
        const float x = 100.0f * float(target);
        zones[target] = Zone<AreaEffector2D>("Zone", Vector3f(x, 0.0f, 0.0f), Vector2f(4.0f, 4.0f));
        zones[target]->SetUseGlobalAngle(true);
        zones[target]->SetForceAngle(90.0f);
        zones[target]->SetForceMagnitude(2.0f);
        zones[target]->SetForceTarget(target);
        probes[target] = Probe("Probe", Vector3f(x, 0.0f, 0.0f));
        GameObject& node = *probes[target]->GetGameObjectPtr();
        scope->Add<BoxCollider2D>(node)->SetOffset(Vector2f(0.5f, 0.0f));
        auto* far = scope->Add<BoxCollider2D>(node);
        far->SetSize(Vector2f(0.5f, 0.5f));
        // Mostly outside the zone's right edge at x + 2.
        far->SetOffset(Vector2f(2.1f, 0.0f));
    }
    scope->Step(3);

    // All three shapes must really be recorded, otherwise a single push would prove nothing about
    // grouping.
    ASSERT_EQ(zones[0]->GetContacts().size(), 3u);
    const Vector2f atCentre = PendingForce(*probes[0]);
    EXPECT_NEAR(atCentre.x, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(atCentre.y, 2.0f) << "once, not once per shape";
    EXPECT_FLOAT_EQ(probes[0]->GetBody()->m_Torque, 0.0f);

    ASSERT_EQ(zones[1]->GetContacts().size(), 3u);
    const solver2d::b2Body& body = *probes[1]->GetBody();
    // Starts inside out, with the lower bound above the upper, so the first shape's box replaces
    // it whole.
    solver2d::b2Bounds united = {{1e9f, 1e9f}, {-1e9f, -1e9f}};
    for (const EffectorContact& record : zones[1]->GetContacts())
    {
        solver2d::b2Bounds bounds;
        record.otherFixture->GetShape()->ComputeBounds(&bounds, body.m_Pose, record.otherChild, true);
        united.lowerBound = solver2d::Min(united.lowerBound, bounds.lowerBound);
        united.upperBound = solver2d::Max(united.upperBound, bounds.upperBound);
    }
    // The force points straight up, so only the horizontal distance between the box centre and the
    // centre of mass makes a torque.
    const float arm = united.Center().x - body.GetWorldCenter().x;
    // Guards the check below: with an arm near zero the torque would be near zero for either
    // target.
    ASSERT_GT(std::fabs(arm), 0.1f);
    EXPECT_FLOAT_EQ(PendingForce(*probes[1]).y, 2.0f);
    EXPECT_NEAR(body.m_Torque, arm * 2.0f, 1e-5f);
}

// The shapes are added in separate steps to control the order in which the contacts begin. If
// bodies were told apart only by comparing neighbouring records, the first one would be pushed
// twice and read 4.
TEST_F(AreaAndPointEffector2DTest, ABodyWhoseShapesBeganTouchingApartStillGetsOneForce)
{
    // The records run first, second, first again: grouping puts the first body's two together.
    auto* zone = Zone<AreaEffector2D>("Zone", Vector3f(0.0f, 0.0f, 0.0f), Vector2f(4.0f, 4.0f));
    zone->SetUseGlobalAngle(true);
    zone->SetForceMagnitude(2.0f);
    Rigidbody2D* first = Probe("First", Vector3f(-1.0f, 0.0f, 0.0f));
    scope->Step(1);
    Rigidbody2D* second = Probe("Second", Vector3f(1.0f, 1.0f, 0.0f));
    scope->Step(1);
    scope->Add<BoxCollider2D>(*first->GetGameObjectPtr())->SetOffset(Vector2f(0.0f, -0.75f));
    scope->Step(1);
    ASSERT_EQ(zone->GetContacts().size(), 3u);
    EXPECT_FLOAT_EQ(PendingForce(*first).x, 2.0f);
    EXPECT_FLOAT_EQ(PendingForce(*second).x, 2.0f);
    const dynamic_array<EffectorContact>& records = zone->GetContacts();
    // Either pair may be the matching one, since the test fixes that a body's records are adjacent
    // and not which body comes first.
    EXPECT_TRUE(records[0].otherBody == records[1].otherBody || records[1].otherBody == records[2].otherBody);
}

// The force magnitude is zero so that drag is the only thing able to change a velocity. Both
// bodies get the same starting speed, and only the dynamic one may lose any of it.
TEST_F(AreaAndPointEffector2DTest, NonDynamicBodiesGetNeitherForceNorDragAndDynamicOnesDragAndStayAwake)
{
    auto* zone = Zone<AreaEffector2D>("Zone", Vector3f(0.0f, 0.0f, 0.0f), Vector2f(4.0f, 4.0f));
    zone->SetForceMagnitude(0.0f);
    zone->SetDrag(1.0f);
    Rigidbody2D* dynamic = Probe("Dynamic", Vector3f(-1.0f, 0.0f, 0.0f));
    Rigidbody2D* kinematic = Probe("Kinematic", Vector3f(1.0f, 0.0f, 0.0f));
    kinematic->SetBodyType(Rigidbody2D::kKinematic, false);
    scope->Step(2);
    // The kinematic body is recorded too, so it is left out when the effect is applied and not
    // when the contact begins.
    ASSERT_EQ(zone->GetContacts().size(), 2u);
    dynamic->GetBody()->m_LinearVelocity = {0.0f, 0.5f};
    kinematic->GetBody()->m_LinearVelocity = {0.0f, 0.5f};
    scope->Step(1);
    // Drag 1 divides the velocity by 1 + step * drag, which cannot reverse it however large the
    // drag is.
    EXPECT_FLOAT_EQ(dynamic->GetBody()->m_LinearVelocity.y, 0.5f / (1.0f + scope->FixedStep()));
    EXPECT_FLOAT_EQ(kinematic->GetBody()->m_LinearVelocity.y, 0.5f);

    // A resting body at zero force is woken on every step and never falls asleep inside.
    dynamic->GetBody()->m_LinearVelocity = {0.0f, 0.0f};
    scope->Step(100);
    EXPECT_TRUE(dynamic->GetBody()->IsAwake());
}

// A generator created here runs in parallel with those inside the effectors, which works because a
// new one starts from the same state each time. A draw of 0.25 would give 1 + 4 * 0.25 = 2 for all
// three probes.
TEST_F(AreaAndPointEffector2DTest, TheVariationIsOneDrawPerStepSharedByEveryBody)
{
    auto* zone = Zone<AreaEffector2D>("Zone", Vector3f(0.0f, 0.0f, 0.0f), Vector2f(4.0f, 4.0f));
    zone->SetUseGlobalAngle(true);
    zone->SetForceMagnitude(1.0f);
    zone->SetForceVariation(4.0f);
    auto* point = Zone<PointEffector2D>("Point", Vector3f(100.0f, 0.0f, 0.0f), Vector2f(4.0f, 4.0f));
    point->SetForceMagnitude(1.0f);
    point->SetForceVariation(4.0f);
    Rigidbody2D* left = Probe("Left", Vector3f(-1.0f, 0.0f, 0.0f));
    Rigidbody2D* right = Probe("Right", Vector3f(1.0f, 0.0f, 0.0f));
    // It starts 0.5 from its source, where the distance is raised to 1, so the point force arrives
    // undiminished and can be compared with the plain magnitude.
    Rigidbody2D* pointProbe = Probe("PointProbe", Vector3f(100.5f, 0.0f, 0.0f));
    // The contacts begin inside the first step, so its effector walk already draws.
    XorShift128Random expected;
    for (int32_t step = 0; step < 4; ++step)
    {
        scope->Step(1);
        ASSERT_EQ(zone->GetContacts().size(), 2u);
        // One draw per turn of the loop. If the effector drew once per body, the second probe
        // would already differ in the first step, and the sequence would drift in the later ones.
        const float magnitude = 1.0f + 4.0f * expected.NextUnit();
        SCOPED_TRACE(step);
        EXPECT_FLOAT_EQ(PendingForce(*left).x, magnitude);
        EXPECT_FLOAT_EQ(PendingForce(*right).x, magnitude) << "the same draw for the second body";
        EXPECT_FLOAT_EQ(PendingForce(*pointProbe).x, magnitude) << "each effector its own sequence";
    }
}

// Forces for magnitude 8, with d the distance times the scale and at least 1. At d = 2 inverse
// squared gives 8 / 4 = 2, inverse linear 8 / 2 = 4 and constant 8. A distance of 1 under scale 2
// is also d = 2, and a distance of 0.5 counts as 1 and gives the full 8.
TEST_F(AreaAndPointEffector2DTest, ThePointForceFallsOffWithTheScaledDistanceRaisedToOne)
{
    const struct
    {
        float distance;
        float scale;
        int32_t mode;
        float force;
    } cases[] = {
        {0.5f, 1.0f, PointEffector2D::kForceModeInverseSquared, 8.0f},
        {2.0f, 1.0f, PointEffector2D::kForceModeInverseSquared, 2.0f},
        {2.0f, 1.0f, PointEffector2D::kForceModeInverseLinear, 4.0f},
        {2.0f, 1.0f, PointEffector2D::kForceModeConstant, 8.0f},
        {1.0f, 2.0f, PointEffector2D::kForceModeInverseSquared, 2.0f},
        // An unknown mode gives the unit direction, whatever the magnitude.
        {2.0f, 1.0f, 7, 1.0f},
        // Source and target coincide: no direction, no force.
        {0.0f, 1.0f, PointEffector2D::kForceModeInverseSquared, 0.0f},
    };
    Rigidbody2D* probes[std::size(cases)];
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const float x = 100.0f * float(i);
        auto* zone = Zone<PointEffector2D>("Zone", Vector3f(x, 0.0f, 0.0f), Vector2f(6.0f, 6.0f));
        zone->SetForceMagnitude(8.0f);
        zone->SetDistanceScale(cases[i].scale);
        // The setter does not check the mode, which is how the unknown mode 7 reaches the force
        // calculation.
        zone->SetForceMode(cases[i].mode);
        probes[i] = Probe("Probe", Vector3f(x + cases[i].distance, 0.0f, 0.0f));
    }
    // One step: the contacts begin in it and the force is measured from where the probes start.
    scope->Step(1);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(testing::Message() << "distance " << cases[i].distance << " mode " << cases[i].mode);
        const Vector2f force = PendingForce(*probes[i]);
        EXPECT_NEAR(force.x, cases[i].force, 1e-4f);
        EXPECT_NEAR(force.y, 0.0f, 1e-5f);
        // Normalising the zero vector between a source and a target that coincide would divide 0
        // by 0. This line names that failure.
        EXPECT_FALSE(std::isnan(force.x));
    }
}

// The probe is 3.5 from the origin, 6.5 from the centre of mass and 0.5 from the centre of the
// trigger box, so with inverse linear fall-off each possible source gives a different force: about
// 2.29, 1.23 and 8.
TEST_F(AreaAndPointEffector2DTest, APointSourceOnARigidbodyIsTheBodyOriginAndAShapeSourceIsItsBoxCentre)
{
    // The zone's body carries its trigger box off its origin, and a solid box (which alone gives
    // it mass) off to the other side: source 0 measures from the origin, neither from the centre of
    // mass nor from a box; source 1 from the trigger box.
    PointEffector2D* zones[2];
    Rigidbody2D* probes[2];
    for (int32_t source = 0; source < 2; ++source)
    {
        const float x = 100.0f * float(source);
        zones[source] = Zone<PointEffector2D>("Zone", Vector3f(x, 0.0f, 0.0f), Vector2f(2.0f, 2.0f), 0.0f,
            Rigidbody2D::kDynamic);
        FirstCollider(*zones[source])->SetOffset(Vector2f(3.0f, 0.0f));
        scope->Add<BoxCollider2D>(*zones[source]->GetGameObjectPtr())->SetOffset(Vector2f(-3.0f, 0.0f));
        zones[source]->SetForceMagnitude(8.0f);
        zones[source]->SetForceMode(PointEffector2D::kForceModeInverseLinear);
        zones[source]->SetForceSource(source);
        probes[source] = Probe("Probe", Vector3f(x + 3.5f, 0.0f, 0.0f));
    }
    scope->Step(1);
    ASSERT_EQ(zones[0]->GetContacts().size(), 1u);
    // Confirms that only the solid box gives mass. Were the centre of mass at the origin, the next
    // check could not tell the two apart.
    ASSERT_FLOAT_EQ(zones[0]->GetContacts()[0].effectorBody->GetWorldCenter().x, -3.0f);
    EXPECT_NEAR(PendingForce(*probes[0]).x, 8.0f / 3.5f, 1e-4f);
    EXPECT_NEAR(PendingForce(*probes[1]).x, 8.0f, 1e-4f) << "0.5 from the box centre, raised to 1";
}

// Two kinds of bad input are treated differently: a finite value outside the range moves to the
// nearest bound, while NaN and the infinities leave the field alone.
TEST_F(AreaAndPointEffector2DTest, SettersClampAndKeepTheOldValueForAnArgumentThatIsNotFinite)
{
    auto* area = static_cast<AreaEffector2D*>(scope->MakeObject(AreaEffector2D::GetClassTypeRecord()));
    auto* point = static_cast<PointEffector2D*>(scope->MakeObject(PointEffector2D::GetClassTypeRecord()));
    area->SetForceAngle(30.0f);
    area->SetForceMagnitude(5.0f);
    area->SetDrag(2.0f);
    point->SetDistanceScale(3.0f);
    point->SetAngularDrag(4.0f);
    // The infinities must not be clamped to the bounds. Fields set beforehand keep that value, and
    // those never set, such as the point magnitude of -10, keep their default.
    for (float bad : {kAreaPointNaN, kAreaPointInfinity, -kAreaPointInfinity})
    {
        SCOPED_TRACE(bad);
        area->SetForceAngle(bad);
        area->SetForceMagnitude(bad);
        area->SetForceVariation(bad);
        area->SetDrag(bad);
        area->SetAngularDrag(bad);
        point->SetForceMagnitude(bad);
        point->SetDistanceScale(bad);
        point->SetAngularDrag(bad);
        EXPECT_EQ(area->GetForceAngle(), 30.0f);
        EXPECT_EQ(area->GetForceMagnitude(), 5.0f);
        EXPECT_EQ(area->GetForceVariation(), 0.0f);
        EXPECT_EQ(area->GetDrag(), 2.0f);
        EXPECT_EQ(area->GetAngularDrag(), 0.0f);
        EXPECT_EQ(point->GetForceMagnitude(), -10.0f);
        EXPECT_EQ(point->GetDistanceScale(), 3.0f);
        EXPECT_EQ(point->GetAngularDrag(), 4.0f);
    }
    area->SetForceAngle(400.0f);
    // An angle is clamped and not wrapped: 400 becomes 359.9999, not 40.
    EXPECT_EQ(area->GetForceAngle(), 359.9999f);
    area->SetForceMagnitude(-2e6f);
    EXPECT_EQ(area->GetForceMagnitude(), -1000000.0f);
    area->SetDrag(-1.0f);
    EXPECT_EQ(area->GetDrag(), 0.0f);
    point->SetDistanceScale(0.0f);
    // The lower bound is above zero, so the scale can neither vanish nor turn negative.
    EXPECT_EQ(point->GetDistanceScale(), 0.0001f);
}

// The selections are planted through the setters, then the check is called directly, as no loading
// is needed to see the repair. Values too large fall back to a valid selection.
TEST_F(AreaAndPointEffector2DTest, TheConsistencyCheckRepairsValuesAndSelections)
{
    auto* area = static_cast<AreaEffector2D*>(scope->MakeObject(AreaEffector2D::GetClassTypeRecord()));
    auto* point = static_cast<PointEffector2D*>(scope->MakeObject(PointEffector2D::GetClassTypeRecord()));
    // Selections are stored as given until the check.
    area->SetForceTarget(5);
    point->SetForceSource(-1);
    point->SetForceTarget(2);
    point->SetForceMode(7);
    area->CheckConsistency();
    point->CheckConsistency();
    EXPECT_EQ(area->GetForceTarget(), 0);
    EXPECT_EQ(point->GetForceSource(), -1) << "signed: a negative selection stays";
    EXPECT_EQ(point->GetForceTarget(), 0);
    EXPECT_EQ(point->GetForceMode(), PointEffector2D::kForceModeInverseSquared);
}
